'use strict';
// The command-line tool, run as a child process.
const test = require('node:test');
const assert = require('node:assert/strict');
const { spawn, spawnSync } = require('node:child_process');
const { once } = require('node:events');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const cli = path.join(__dirname, '..', '..', 'bin', 'morvane.js');
const run = (args, input) => spawnSync(process.execPath, [cli, ...args], { input, encoding: 'utf8' });
const doc = (head, body) => `<html><head>${head}</head><body>${body}</body></html>`;

test('command line', (t) => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'morvane-cli-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  const file = (name, text) => {
    fs.mkdirSync(path.dirname(path.join(dir, name)), { recursive: true });
    fs.writeFileSync(path.join(dir, name), text);
    return path.join(dir, name);
  };
  const page = file('page.html', '<style>@media print { p { a: b } } p { color: red }</style><p style="x: 1">hi');
  const extra = file('extra.css', 'p { margin: 0 }');
  const linked = file('linked.html', '<link rel="stylesheet" href="nope.css"><p>hi');
  file('css/teal.css', 'p { color: teal }');
  const styled = file('styled.html', '<link rel="stylesheet" href="css/teal.css"><p>hi');
  const email = file('email.html', '<style>:root{--w:300px} a:hover{color:red} td{width:var(--w) !important} ' +
    '@media (max-width:600px){td{width:100% !important}}</style><table><tr><td {{attrs}}>[[x]]</td></tr></table>');

  const cases = [
    { args: [page], out: doc('', '<p style="color: red;x: 1">hi</p>') },
    { args: [], stdin: '<style>p{color:red}</style><p>hi', out: doc('', '<p style="color: red;">hi</p>') },
    { args: ['-'], stdin: '<p>hi', out: doc('', '<p>hi</p>') },
    { args: ['--minify-css', '--extra-css', extra, page], out: doc('', '<p style="color:red;margin:0;x:1">hi</p>') },
    { args: ['--keep-at-rules', '--no-inline-style-tags', page],
      out: doc('<style>@media print { p { a: b } } </style>', '<p style="x: 1">hi</p>') },
    { args: ['--keep-style-tags', '--inline-style-tags', page],
      out: doc('<style>@media print { p { a: b } } p { color: red }</style>', '<p style="color: red;x: 1">hi</p>') },
    { args: ['--no-remote', '--keep-link-tags', '--cache-size=4', '--preallocate', '0', linked],
      out: doc('<link rel="stylesheet" href="nope.css">', '<p>hi</p>') },
    { args: ['--base-url', `file://${dir}/`, linked], status: 1,
      err: `morvane: Missing stylesheet file: ${dir}/nope.css\n` },
    { args: ['--fragment', '--css', extra], stdin: '<p>hi</p>', out: '<p style="margin: 0;">hi</p>' },
    { args: ['--base-url', 'not a url', page], status: 1, err: 'morvane: relative URL without a base: not a url\n' },
    { args: ['--cache-size', '0', page], status: 1, err: 'morvane: Cache size must be an integer greater than zero\n' },
    { args: ['--version'], out: `${require('../../package.json').version}\n` },
    { args: ['--fragment'], status: 2, err: /^morvane: --fragment needs --css FILE\n/ },
    { args: ['--bogus'], status: 2, err: /^morvane: unknown option --bogus\n/ },
    { args: ['--cache-size', 'many'], status: 2, err: /^morvane: --cache-size needs a whole number/ },
    // Counts are unsigned 32-bit: nothing that would wrap or truncate.
    ...['4294967296', '99999999999999999999', '-1', '2.5', '1e3', '0x10', ''].flatMap((n) => [
      { args: ['--cache-size', n, page], status: 2,
        err: `morvane: --cache-size needs a whole number from 0 to 4294967295, got "${n}"\nTry "morvane --help".\n` },
      { args: [`--preallocate=${n}`, page], status: 2, err: /^morvane: --preallocate needs a whole number from 0 to/ },
    ]),
    { args: ['--preallocate', '4294967295', page], out: doc('', '<p style="color: red;x: 1">hi</p>') },
    { args: [page, page], status: 2, err: /^morvane: several input files need --out-dir DIR\n/ },
    // Without --base-url, links resolve against the input file's folder, not
    // the working directory; standard input keeps the working directory.
    { args: [linked], status: 1, err: `morvane: Missing stylesheet file: ${dir}/nope.css\n` },
    { args: [], stdin: '<link rel="stylesheet" href="nope.css"><p>hi', status: 1,
      err: 'morvane: Missing stylesheet file: nope.css\n' },
    { args: [styled], out: doc('', '<p style="color: teal;">hi</p>') },
    { args: [path.join(dir, 'absent.html')], status: 1, err: /^morvane: ENOENT/ },
    { args: ['--keep-at-rules', '--strip-important', '--keep-pseudo-rules', '--resolve-css-variables',
      '--apply-table-attributes', '--code-blocks', '--code-block', '[[', ']]', email],
      out: '<html style="--w: 300px;"><head><style>a:hover{color:red} @media (max-width:600px){td{width:100% !important}} ' +
        '</style></head><body><table><tbody><tr><td {{attrs}} width="300" style="width: 300px;">[[x]]</td></tr></tbody>' +
        '</table></body></html>' },
    { args: ['--code-block', '{{'], status: 2, err: /^morvane: --code-block needs a start and an end marker\n/ },
    { args: ['--code-block', '', '}}', email], status: 2, err: /^morvane: --code-block markers must not be empty\n/ },
  ];
  for (const c of cases) {
    const r = run(c.args, c.stdin);
    const label = `morvane ${c.args.join(' ')}`;
    assert.equal(r.status, c.status ?? 0, `${label}: ${r.stderr}`);
    if (c.out !== undefined) assert.equal(r.stdout, c.out, label);
    if (typeof c.err === 'string') assert.equal(r.stderr, c.err, label);
    else if (c.err) assert.match(r.stderr, c.err, label);
    if (c.status) assert.equal(r.stdout, '', label);
  }

  const help = run(['--help']);
  assert.equal(help.status, 0);
  for (const flag of ['--inline-style-tags', '--no-inline-style-tags', '--keep-style-tags', '--keep-link-tags',
    '--keep-at-rules', '--minify-css', '--base-url', '--no-remote', '--cache-size', '--extra-css',
    '--preallocate', '--fragment', '--css', '--out-dir', '--version', '--keep-pseudo-rules',
    '--resolve-css-variables', '--apply-table-attributes', '--strip-important', '--code-blocks', '--code-block']) {
    assert.ok(help.stdout.includes(flag), `--help mentions ${flag}`);
  }
  assert.match(help.stdout, /--keep-at-rules[^\n]*\n[^-]*--strip-important, the choice for responsive\s+emails/);
});

test('write errors: a closed pipe ends quietly, a full disk is reported without a stack trace', async (t) => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'morvane-cli-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  // Far more than a pipe buffer, so the writer is still writing when the
  // reader goes away.
  const big = path.join(dir, 'big.html');
  fs.writeFileSync(big, '<p>hello</p>\n'.repeat(400_000));

  // The reader takes ten bytes and closes the pipe, as `| head -c 10` does.
  const child = spawn(process.execPath, [cli, big], { stdio: ['ignore', 'pipe', 'pipe'] });
  let stderr = '';
  child.stderr.on('data', (d) => (stderr += d));
  const first = await new Promise((resolve) => child.stdout.once('data', (d) => {
    child.stdout.destroy();
    resolve(String(d).slice(0, 10));
  }));
  const [code, signal] = await once(child, 'close');
  assert.deepEqual({ first, code, signal, stderr }, { first: '<html><hea', code: 0, signal: null, stderr: '' });

  const full = fs.openSync('/dev/full', 'w');
  t.after(() => fs.closeSync(full));
  const r = spawnSync(process.execPath, [cli, big], { stdio: ['ignore', full, 'pipe'], encoding: 'utf8' });
  assert.equal(r.status, 1);
  assert.equal(r.stderr, 'morvane: ENOSPC: no space left on device, write\n');
});

test('links resolve against an input folder whose name needs escaping in a file: URL', (t) => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'morvane cli ü-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  fs.writeFileSync(path.join(dir, 's.css'), 'p { color: red }');
  fs.writeFileSync(path.join(dir, 'x.html'), '<link rel="stylesheet" href="s.css"><p>x');
  const r = run([path.join(dir, 'x.html')]);
  assert.deepEqual({ status: r.status, stdout: r.stdout, stderr: r.stderr },
    { status: 0, stdout: doc('', '<p style="color: red;">x</p>'), stderr: '' });
});
