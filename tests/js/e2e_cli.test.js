'use strict';
// The command-line tool, run as a child process.
const test = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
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
    fs.writeFileSync(path.join(dir, name), text);
    return path.join(dir, name);
  };
  const page = file('page.html', '<style>@media print { p { a: b } } p { color: red }</style><p style="x: 1">hi');
  const extra = file('extra.css', 'p { margin: 0 }');
  const linked = file('linked.html', '<link rel="stylesheet" href="nope.css"><p>hi');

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
    { args: [page, page], status: 2, err: /^morvane: only one input file/ },
    { args: [path.join(dir, 'absent.html')], status: 1, err: /^morvane: ENOENT/ },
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
    '--preallocate', '--fragment', '--css', '--version']) {
    assert.ok(help.stdout.includes(flag), `--help mentions ${flag}`);
  }
});
