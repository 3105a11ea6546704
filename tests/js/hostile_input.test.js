'use strict';
// Input built to break the inliner: each case gives its exact output or a
// coded error, in bounded time and memory, and the process goes on.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const parse5 = require('parse5');
const { inline, inlineFragment } = require('../..');

const root = path.join(__dirname, '..', '..');
const local = { loadRemoteStylesheets: false };
const doc = (body, head = '') => `<html><head>${head}</head><body>${body}</body></html>`;

test('one CSS source cannot swallow the next', (t) => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'morvane-sources-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  fs.writeFileSync(path.join(dir, 'a.css'), '.a { color: red');
  fs.writeFileSync(path.join(dir, 'b.css'), '.a { margin: 0 }');
  const links = ['a.css', 'b.css'].map((f) => `<link rel=stylesheet href="${path.join(dir, f)}">`).join('');

  const cases = [
    ['an unterminated block in a style element',
      () => inline('<style>p { color: red</style><p class=a>x</p>', { ...local, extraCss: '.a { margin: 0 }' }),
      doc('<p class="a" style="color: red;margin: 0;">x</p>')],
    ['an unterminated comment in a style element',
      () => inline('<style>/* x</style><p class=a>x</p>', { ...local, extraCss: '.a { margin: 0 }' }),
      doc('<p class="a" style="margin: 0;">x</p>')],
    ['an unterminated comment in extraCss',
      () => inlineFragment('<p class=a>x</p>', '.a { margin: 0 }', { ...local, extraCss: '/*' }),
      '<p class="a" style="margin: 0;">x</p>'],
    ['an unterminated string, closed where its source ends',
      () => inline('<style>p { font-family: "a</style><p class=a>x</p>', { ...local, extraCss: '.a { margin: 0 }' }),
      doc('<p class="a" style="font-family: \'a\';margin: 0;">x</p>')],
    ['an unterminated at-rule with at-rules kept',
      () => inline('<style>@media x { p { color: red</style><p class=a>x</p>',
        { ...local, keepAtRules: true, extraCss: '.a { margin: 0 } @media y { b {} }' }),
      doc('<p class="a" style="margin: 0;">x</p>', '<style>@media x { p { color: red\n} @media y { b {} } </style>')],
    ['an unterminated linked stylesheet', () => inline(`${links}<p class=a>x</p>`),
      doc('<p class="a" style="color: red;margin: 0;">x</p>')],
  ];
  for (const [name, run, expected] of cases) assert.equal(run(), expected, name);
});

// The value description between the backquotes of a StringExpected message.
function description(run) {
  let thrown;
  assert.throws(run, (error) => {
    thrown = error;
    return true;
  });
  assert.equal(thrown.code, 'StringExpected', thrown.message);
  const match = /^Failed to convert JavaScript value `(.*)` into a string( on Options\.\w+)?$/s.exec(thrown.message);
  assert.ok(match, thrown.message);
  return match[1];
}

test('binary data and values without a JSON form are described briefly', () => {
  const big = Buffer.alloc(120 * 1024 * 1024);
  const cyclic = {};
  cyclic.self = cyclic;
  const cases = [
    ['a 120 MiB Buffer', () => inline(big), 'Object Buffer(125829120)'],
    ['a typed array', () => inline(new Float64Array(3)), 'Object Float64Array(3)'],
    ['a Uint8Array that is no Buffer', () => inline(new Uint8Array(2)), 'Object Uint8Array(2)'],
    ['an ArrayBuffer', () => inline(new ArrayBuffer(16)), 'Object ArrayBuffer(16)'],
    ['a DataView', () => inline(new DataView(new ArrayBuffer(8))), 'Object DataView(8)'],
    ['binary data inside an object', () => inline({ data: big, n: 1 }), 'Object {"data":Buffer(125829120),"n":1}'],
    ['a cyclic object', () => inline(cyclic), 'Object'],
    ['an object holding a BigInt', () => inline({ n: 10n }), 'Object'],
    ['a getter that throws', () => inline({ get x() { throw new Error('boom'); } }), 'Object'],
    ['a cyclic css argument', () => inlineFragment('<p>', cyclic), 'Object'],
    ['a cyclic extraCss option', () => inline('<p>', { extraCss: cyclic }), 'Object'],
  ];
  for (const [name, run, expected] of cases) assert.equal(description(run), expected, name);
});

test('ordinary values keep their JSON form, cut to 200 characters', () => {
  const deep = [];
  for (let i = 0, a = deep; i < 100000; ++i, a = a[0]) a.push([]);
  const longName = function () {};
  Object.defineProperty(longName, 'name', { value: 'n'.repeat(1e6) });
  const value = { a: undefined, b: [undefined, () => 1], c: NaN, d: 'q"\\\n\u0001\ud800😀', e: new Date(0) };
  assert.equal(description(() => inline(value)), `Object ${JSON.stringify(value)}`);

  const cut = (text) => `${text.slice(0, 199)}…`;
  const long = { s: 'x'.repeat(1e7) };
  const cases = [
    ['a long string inside', () => inline(long), cut(`Object {"s":"${'x'.repeat(300)}`)],
    ['a long array', () => inline(Array.from({ length: 1e5 }, (_, i) => i)),
      cut(`Object ${JSON.stringify(Array.from({ length: 100 }, (_, i) => i))}`)],
    ['a huge sparse array', () => inline(new Array(2 ** 32 - 1)), cut(`Object [${'null,'.repeat(50)}`)],
    ['deeply nested arrays', () => inline(deep), cut(`Object ${'['.repeat(300)}`)],
    ['many members that write nothing', () => inline(Object.fromEntries(Array.from({ length: 1e5 }, (_, i) => [i]))),
      cut('Object {')],
    ['a long function name', () => inline(longName), cut(`function ${'n'.repeat(300)}`)],
  ];
  for (const [name, run, expected] of cases) {
    const got = description(run);
    assert.equal(got, expected, name);
    assert.ok(got.length <= 200, `${name}: ${got.length} characters`);
  }
});

test('a null cache is a coded option error', () => {
  assert.throws(() => inline('<p>', { cache: null }), {
    code: 'ObjectExpected',
    message: 'Failed to convert napi value Null into a StylesheetCache object on Options.cache',
  });
});

test('inlined values keep their meaning inside the attribute', () => {
  const css = 'p { font-family: \'c"d\', "e\'f", serif; content: "\\"" }';
  const out = inlineFragment('<p>x</p>', css);
  assert.equal(out, '<p style="font-family: \'c&quot;d\', \'e\\\'f\', serif;content: \'\\&quot;\';">x</p>');
  // Read back as a browser reads the attribute: the same strings.
  const p = parse5.parseFragment(out).childNodes[0];
  assert.equal(p.attrs.find((a) => a.name === 'style').value,
    'font-family: \'c"d\', \'e\\\'f\', serif;content: \'\\"\';');
});

test('U+0000 in CSS text is written as U+FFFD', () => {
  const css = '.a { content: "\0"; co\0lor: x\0y } @media \0 { .a { b: \0 } }';
  assert.equal(inline('<p class=a>x</p>', { ...local, keepAtRules: true, extraCss: css }),
    doc('<p class="a" style="content: \'\uFFFD\';co\uFFFDlor: x\uFFFDy;">x</p>',
      '<style>@media \uFFFD { .a { b: \uFFFD } } </style>'));
});

// The child runs out of memory inside the inliner: 1,000,000 elements under
// one rule of 50 declarations need several GiB, far more than the address
// space left to it. It must catch the error and go on inlining, on the
// calling thread and on the thread pool alike.
const childScript = `
  const { inline, inlineAsync } = require(${JSON.stringify(root)});
  process.stdout.write('started\\n');
  const declarations = Array.from({ length: 50 }, (_, i) => 'p' + i + ': v' + i).join('; ');
  const html = '<p></p>'.repeat(1000000);
  const options = { loadRemoteStylesheets: false, extraCss: '* { ' + declarations + ' }' };
  try {
    inline(html, options);
    console.log('no error');
  } catch (error) {
    console.log(error instanceof Error, error.code, error.message);
  }
  inlineAsync(html, options).then(() => console.log('no error'),
    (error) => console.log(error instanceof Error, error.code, error.message))
    .then(() => console.log(inline('<p>x</p>', { extraCss: 'p { color: red }' })));
`;

test('running out of memory throws "out of memory" and the process goes on', () => {
  // Node reserves much address space at start; the smallest limit it starts
  // under is taken.
  for (const gib of [1, 2, 4]) {
    const limit = gib * 1024 * 1024;  // KiB
    const child = spawnSync('sh', ['-c', `ulimit -v ${limit} && exec "$0" -e "$1"`, process.execPath, childScript],
      { encoding: 'utf8' });
    if (!child.stdout.startsWith('started')) continue;
    assert.deepEqual({ status: child.status, signal: child.signal, stdout: child.stdout }, {
      status: 0,
      signal: null,
      stdout: `started\n${'true GenericFailure out of memory\n'.repeat(2)}${doc('<p style="color: red;">x</p>')}\n`,
    }, child.stderr);
    return;
  }
  assert.fail('Node did not start under any of the address-space limits tried');
});
