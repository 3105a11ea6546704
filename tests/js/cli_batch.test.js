'use strict';
// The command line with several files: inlined side by side on the thread
// pool, each written under its own name into --out-dir.
const test = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const morvane = require('../..');

const cli = path.join(__dirname, '..', '..', 'bin', 'morvane.js');
const corpus = path.join(__dirname, '..', '..', '..', 'shared', 'corpus', 'emails');
const run = (args, options = {}) => spawnSync(process.execPath, [cli, ...args], { encoding: 'utf8', ...options });

function scratch(t) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'morvane-batch-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  const write = (name, text) => {
    const file = path.join(dir, name);
    fs.mkdirSync(path.dirname(file), { recursive: true });
    fs.writeFileSync(file, text);
    return file;
  };
  return { dir, write };
}

const sortedLines = (text) => text.split('\n').filter(Boolean).sort();

test('a batch writes each result under its name and reports each failure with its file', (t) => {
  const { dir, write } = scratch(t);
  write('in/a.css', 'p { color: red }');
  const good = [
    write('in/a.html', '<link rel="stylesheet" href="a.css"><p>a'),
    write('in/deeper/b.html', '<style>p { color: blue }</style><p>b'),
    write('in/c.html', '<p>c'),
  ];
  const missing = write('in/missing.html', '<link rel="stylesheet" href="gone.css"><p>m');
  const unparsable = write('in/bad.html', '<style>p { color: red }</style><p style="color red">x');
  const absent = path.join(dir, 'in', 'absent.html');
  const out = path.join(dir, 'out', 'nested');

  const r = run([...good, missing, unparsable, absent, '--out-dir', out]);
  assert.equal(r.status, 1, r.stderr);
  assert.equal(r.stdout, '');
  // Not a terminal: the failures and nothing else.
  assert.deepEqual(sortedLines(r.stderr), [
    `morvane: ${absent}: ENOENT: no such file or directory, open '${absent}'`,
    `morvane: ${unparsable}: Unexpected token: Ident("red")`,
    `morvane: ${missing}: Missing stylesheet file: ${dir}/in/gone.css`,
  ].sort());
  assert.deepEqual(fs.readdirSync(out).sort(), ['a.html', 'b.html', 'c.html']);
  // Each result is what the same file alone prints.
  for (const file of good) {
    const alone = run([file]);
    assert.equal(alone.status, 0, alone.stderr);
    assert.equal(fs.readFileSync(path.join(out, path.basename(file)), 'utf8'), alone.stdout, file);
  }
  assert.equal(fs.readFileSync(path.join(out, 'a.html'), 'utf8'),
    '<html><head></head><body><p style="color: red;">a</p></body></html>');
});

test('all 28 corpus emails in one batch, each the same as the synchronous call', (t) => {
  const { dir } = scratch(t);
  const files = fs.readdirSync(corpus).filter((n) => n.endsWith('.html')).map((n) => path.join(corpus, n));
  assert.equal(files.length, 28);
  const r = run(['--no-remote', '--keep-at-rules', ...files, '--out-dir', dir]);
  assert.deepEqual({ status: r.status, stdout: r.stdout, stderr: r.stderr }, { status: 0, stdout: '', stderr: '' });
  for (const file of files) {
    const expected = morvane.inline(fs.readFileSync(file, 'utf8'), { loadRemoteStylesheets: false, keepAtRules: true });
    assert.equal(fs.readFileSync(path.join(dir, path.basename(file)), 'utf8'), expected, file);
  }
});

test('fragments in a batch share one --css; one file with --out-dir goes there, not to stdout', (t) => {
  const { dir, write } = scratch(t);
  const css = write('f.css', 'p { margin: 0 }');
  const files = [write('x/one.html', '<p>1</p>'), write('y/two.html', '<p>2</p>')];
  const r = run(['--fragment', '--css', css, '--minify-css', ...files, '--out-dir', path.join(dir, 'out')]);
  assert.equal(r.status, 0, r.stderr);
  assert.equal(fs.readFileSync(path.join(dir, 'out', 'one.html'), 'utf8'), '<p style="margin:0">1</p>');
  assert.equal(fs.readFileSync(path.join(dir, 'out', 'two.html'), 'utf8'), '<p style="margin:0">2</p>');

  const single = run([files[0], '--out-dir', path.join(dir, 'single')]);
  assert.deepEqual({ status: single.status, stdout: single.stdout }, { status: 0, stdout: '' });
  assert.equal(fs.readFileSync(path.join(dir, 'single', 'one.html'), 'utf8'),
    '<html><head></head><body><p>1</p></body></html>');
});

test('a result that cannot be written fails that file only', (t) => {
  const { dir, write } = scratch(t);
  const files = [write('in/ok.html', '<p>ok'), write('in/taken.html', '<p>t')];
  fs.mkdirSync(path.join(dir, 'out', 'taken.html'), { recursive: true });
  const r = run([...files, '--out-dir', path.join(dir, 'out')]);
  assert.equal(r.status, 1);
  assert.match(r.stderr, new RegExp(`^morvane: ${files[1]}: EISDIR: illegal operation on a directory.*\\n$`));
  assert.ok(fs.existsSync(path.join(dir, 'out', 'ok.html')));
});

test('batch usage errors', (t) => {
  const { write } = scratch(t);
  const a = write('a/page.html', '<p>a');
  const b = write('b/page.html', '<p>b');
  const c = write('c.html', '<p>c');
  const cases = [
    [[a, c], 'several input files need --out-dir DIR'],
    [[a, '-', '--out-dir', 'out'], '--out-dir takes files, not standard input'],
    [['--out-dir', 'out'], '--out-dir takes files, not standard input'],
    [[a, c, b, '--out-dir', 'out'], `"${a}" and "${b}" would both be written to page.html`],
  ];
  for (const [args, message] of cases) {
    const r = run(args);
    assert.deepEqual({ status: r.status, stdout: r.stdout, stderr: r.stderr },
      { status: 2, stdout: '', stderr: `morvane: ${message}\nTry "morvane --help".\n` }, args.join(' '));
  }
});

const hasScript = spawnSync('script', ['--version']).status === 0;

test('a progress line on a terminal', { skip: !hasScript && 'needs script(1) for a terminal' }, (t) => {
  const { dir, write } = scratch(t);
  const files = [write('in/p1.html', '<p>1'), write('in/p2.html', '<p>2'), path.join(dir, 'none.html')];
  const quote = (s) => `'${s.replaceAll("'", "'\\''")}'`;
  const command = [process.execPath, cli, ...files, '--out-dir', path.join(dir, 'out')].map(quote).join(' ');
  // script(1) gives the command a terminal; its output is the terminal's.
  const r = spawnSync('script', ['-qfec', command, '/dev/null'], { encoding: 'utf8' });
  assert.equal(r.status, 1, r.stdout);
  const screen = r.stdout.replaceAll('\r\n', '\n');
  assert.match(screen, /morvane: .*none\.html: ENOENT/);
  assert.ok(screen.endsWith('\r\x1b[Kmorvane: 3/3 files, 1 failed\n'), JSON.stringify(screen));
});
