'use strict';
// Every error the binding reports: the exact `code` and `message`. One table
// serves the synchronous functions, which throw, and the asynchronous ones,
// which must reject with the same error and never throw.
const test = require('node:test');
const assert = require('node:assert/strict');
const morvane = require('../..');

const html = '<p>x</p>';
const str = (description) => `Failed to convert JavaScript value \`${description}\` into a string`;
const bool = 'Failed to convert napi value into a boolean';
const u32 = (type) => `Failed to convert napi value ${type} into an unsigned 32-bit integer`;
const signal = 'Failed to convert napi value into an AbortSignal on Options.signal';

// [name, function, arguments, code, message]; `fragment` cases call
// inlineFragment / inlineFragmentAsync, the others inline / inlineAsync.
const doc = 'document';
const frag = 'fragment';
const cases = [
  ['number html', doc, [42], 'StringExpected', str('Number 42')],
  ['boolean html', doc, [true], 'StringExpected', str('Boolean true')],
  ['object html', doc, [{ a: 1, b: [2, 'x'] }], 'StringExpected', str('Object {"a":1,"b":[2,"x"]}')],
  ['array html', doc, [[1, null]], 'StringExpected', str('Object [1,null]')],
  ['named function html', doc, [function render() {}], 'StringExpected', str('function render(..) ')],
  ['anonymous function html', doc, [(() => () => 0)()], 'StringExpected', str('function anonymous(..) ')],
  ['missing html', doc, [], 'StringExpected', str('Undefined')],
  ['null html', doc, [null], 'StringExpected', str('Null')],
  ['symbol html', doc, [Symbol('s')], 'StringExpected', str('Symbol')],
  ['bigint html', doc, [10n], 'StringExpected', str('Unknown')],
  ['missing css', frag, [html], 'StringExpected', str('Undefined')],
  ['number css', frag, [html, 1.5], 'StringExpected', str('Number 1.5')],
  ['html checked before css', frag, [1, 2], 'StringExpected', str('Number 1')],
  ...['inlineStyleTags', 'keepStyleTags', 'keepLinkTags', 'keepAtRules', 'minifyCss', 'loadRemoteStylesheets',
    'keepPseudoRules', 'resolveCssVariables', 'applyTableAttributes', 'stripImportant']
    .flatMap((field) => [
      [`${field} null`, doc, [html, { [field]: null }], 'BooleanExpected', `${bool} on Options.${field}`],
      [`${field} number`, doc, [html, { [field]: 1 }], 'BooleanExpected', `${bool} on Options.${field}`],
    ]),
  ['baseUrl null', doc, [html, { baseUrl: null }], 'StringExpected', `${str('Null')} on Options.baseUrl`],
  ['extraCss number', doc, [html, { extraCss: 5 }], 'StringExpected', `${str('Number 5')} on Options.extraCss`],
  ['preallocateNodeCapacity string', doc, [html, { preallocateNodeCapacity: '12' }], 'NumberExpected',
    `${u32('String')} on Options.preallocateNodeCapacity`],
  ['preallocateNodeCapacity null', doc, [html, { preallocateNodeCapacity: null }], 'NumberExpected',
    `${u32('Null')} on Options.preallocateNodeCapacity`],
  ['cache null', doc, [html, { cache: null }], 'ObjectExpected',
    'Failed to convert napi value Null into a StylesheetCache object on Options.cache'],
  ['cyclic html', doc, [(() => { const o = {}; o.self = o; return o; })()], 'StringExpected', str('Object')],
  ['cache without size', doc, [html, { cache: {} }], 'InvalidArg', 'Missing field `size` on Options.cache'],
  ['cache size undefined', doc, [html, { cache: { size: undefined } }], 'InvalidArg',
    'Missing field `size` on Options.cache'],
  ['cache size string', doc, [html, { cache: { size: '3' } }], 'NumberExpected',
    `${u32('String')} on StylesheetCache.size on Options.cache`],
  ['cache size object', doc, [html, { cache: { size: {} } }], 'NumberExpected',
    `${u32('Object')} on StylesheetCache.size on Options.cache`],
  ['cache size 0', doc, [html, { cache: { size: 0 } }], 'GenericFailure',
    'Cache size must be an integer greater than zero'],
  ['cache size 0.5', doc, [html, { cache: { size: 0.5 } }], 'GenericFailure',
    'Cache size must be an integer greater than zero'],
  ['cache size 2**32', doc, [html, { cache: { size: 2 ** 32 } }], 'GenericFailure',
    'Cache size must be an integer greater than zero'],
  ['relative baseUrl', doc, [html, { baseUrl: 'not a url' }], 'InvalidArg', 'relative URL without a base: not a url'],
  ...[['string', '{{', 'String'], ['number', 1, 'Number'], ['null', null, 'Null'], ['object', { start: '{{', end: '}}' }, 'Object']]
    .map(([what, value, type]) => [`codeBlocks ${what}`, doc, [html, { codeBlocks: value }], 'ArrayExpected',
      `Failed to convert napi value ${type} into true or an array of code block markers on Options.codeBlocks`]),
  ['codeBlocks element a string', doc, [html, { codeBlocks: [{ start: 'a', end: 'b' }, '{{'] }], 'ObjectExpected',
    'Failed to convert napi value String into a CodeBlock object on Options.codeBlocks[1]'],
  ['codeBlocks element null', doc, [html, { codeBlocks: [null] }], 'ObjectExpected',
    'Failed to convert napi value Null into a CodeBlock object on Options.codeBlocks[0]'],
  ['codeBlocks hole', doc, [html, { codeBlocks: new Array(1) }], 'ObjectExpected',
    'Failed to convert napi value Undefined into a CodeBlock object on Options.codeBlocks[0]'],
  ['code block without start', doc, [html, { codeBlocks: [{ end: '}}' }] }], 'InvalidArg',
    'Missing field `start` on Options.codeBlocks[0]'],
  ['code block without end', doc, [html, { codeBlocks: [{ start: '{{', end: undefined }] }], 'InvalidArg',
    'Missing field `end` on Options.codeBlocks[0]'],
  ['code block start a number', doc, [html, { codeBlocks: [{ start: 1, end: '}}' }] }], 'StringExpected',
    `${str('Number 1')} on CodeBlock.start on Options.codeBlocks[0]`],
  ['code block end null', doc, [html, { codeBlocks: [{ start: '{{', end: null }] }], 'StringExpected',
    `${str('Null')} on CodeBlock.end on Options.codeBlocks[0]`],
  ['code block start empty', doc, [html, { codeBlocks: [{ start: '', end: '}}' }] }], 'InvalidArg',
    'Code block markers must not be empty on CodeBlock.start on Options.codeBlocks[0]'],
  ['code block end empty', frag, [html, '', { codeBlocks: [{ start: '{{', end: '}}' }, { start: '<%', end: '' }] }],
    'InvalidArg', 'Code block markers must not be empty on CodeBlock.end on Options.codeBlocks[1]'],
  ['too many code blocks', doc, [html, { codeBlocks: new Array(65).fill({ start: '{{', end: '}}' }) }], 'InvalidArg',
    'At most 64 code block markers are allowed on Options.codeBlocks'],
  ['codeBlocks read after the other options', doc, [html, { codeBlocks: 1, stripImportant: 'x' }], 'BooleanExpected',
    `${bool} on Options.stripImportant`],
  ['first bad field wins', doc, [html, { minifyCss: 1, inlineStyleTags: 'yes' }], 'BooleanExpected',
    `${bool} on Options.inlineStyleTags`],
  ['baseUrl before cache', doc, [html, { cache: { size: 0 }, baseUrl: 'x' }], 'InvalidArg',
    'relative URL without a base: x'],
  ['fragment options', frag, [html, '', { keepAtRules: 'no' }], 'BooleanExpected', `${bool} on Options.keepAtRules`],
  ['missing stylesheet file', doc, ['<link rel="stylesheet" href="/nonexistent/morvane-missing.css">'],
    'GenericFailure', 'Missing stylesheet file: /nonexistent/morvane-missing.css'],
  ['unparsable style attribute', doc, ['<style>p{color:red}</style><p style="color red">x</p>'],
    'GenericFailure', 'Unexpected token: Ident("red")'],
];

// Only the asynchronous functions read `signal`; the synchronous ones do
// not look at it, so for them these are valid calls.
const signalCases = [
  ['signal number', doc, [html, { signal: 1 }], 'InvalidArg', signal],
  ['signal null', doc, [html, { signal: null }], 'InvalidArg', signal],
  ['signal plain object', doc, [html, { signal: { aborted: false, addEventListener() {} } }], 'InvalidArg', signal],
  ['signal event target', frag, [html, '', { signal: new EventTarget() }], 'InvalidArg', signal],
  ['signal controller', doc, [html, { signal: new AbortController() }], 'InvalidArg', signal],
  ['other fields before signal', doc, [html, { signal: 1, extraCss: 2 }], 'StringExpected',
    `${str('Number 2')} on Options.extraCss`],
  ['signal read before the options are checked', doc, [html, { signal: 'x', baseUrl: 'x' }], 'InvalidArg', signal],
];

const sync = { [doc]: morvane.inline, [frag]: morvane.inlineFragment };
const async = { [doc]: morvane.inlineAsync, [frag]: morvane.inlineFragmentAsync };

const matches = (code, message) => (error) => {
  assert.ok(error instanceof Error, `not an Error: ${error}`);
  assert.deepEqual({ code: error.code, message: error.message }, { code, message });
  return true;
};

// Calls the asynchronous function, which must hand back a promise.
function callAsync(kind, args) {
  let promise;
  assert.doesNotThrow(() => { promise = async[kind](...args); });
  assert.ok(promise instanceof Promise);
  return promise;
}

for (const [name, kind, args, code, message] of cases) {
  test(`${name}: thrown`, () => assert.throws(() => sync[kind](...args), matches(code, message)));
  test(`${name}: rejected`, () => assert.rejects(callAsync(kind, args), matches(code, message)));
}

for (const [name, kind, args, code, message] of signalCases) {
  test(`${name}: rejected`, () => assert.rejects(callAsync(kind, args), matches(code, message)));
}

test('the synchronous functions never read the signal', () => {
  const untouchable = { get signal() { throw new Error('signal was read'); } };
  assert.equal(morvane.inline(html, untouchable), '<html><head></head><body><p>x</p></body></html>');
  assert.equal(morvane.inlineFragment(html, 'p{a:b}', { signal: 7 }), '<p style="a: b;">x</p>');
  assert.equal(morvane.inline(html, { signal: AbortSignal.abort() }), morvane.inline(html));
});

test('JavaScript exceptions raised while reading pass through unchanged', async () => {
  const boom = new Error('boom');
  const table = [
    [[html, { get keepLinkTags() { throw boom; } }], (e) => e === boom],
    [[html, { cache: { get size() { throw boom; } } }], (e) => e === boom],
  ];
  for (const [args, check] of table) {
    assert.throws(() => morvane.inline(...args), check);
    await assert.rejects(callAsync(doc, args), check);
  }
  await assert.rejects(callAsync(doc, [html, { get signal() { throw boom; } }]), (e) => e === boom);
});

test('fields after the first bad one are not read', async () => {
  let reads = 0;
  const options = { keepStyleTags: 0, get minifyCss() { reads++; return false; }, get signal() { reads++; } };
  assert.throws(() => morvane.inline(html, options), { code: 'BooleanExpected' });
  await assert.rejects(callAsync(doc, [html, options]), { code: 'BooleanExpected' });
  assert.equal(reads, 0);
});

test('each field is read once, in order, wherever it lives', () => {
  const fields = ['inlineStyleTags', 'keepStyleTags', 'keepLinkTags', 'keepAtRules', 'minifyCss', 'baseUrl',
    'loadRemoteStylesheets', 'cache', 'extraCss', 'preallocateNodeCapacity', 'keepPseudoRules',
    'resolveCssVariables', 'applyTableAttributes', 'stripImportant', 'codeBlocks'];
  const page = '<style>p{color:red}</style><p>{{ x }}</p>';
  // [values, fields read]: booleans only, other values in between, a bad value.
  const table = [
    [{}, fields],
    [{ keepStyleTags: true, loadRemoteStylesheets: false, codeBlocks: false }, fields],
    [{ baseUrl: 'https://example.com/', extraCss: 'p{margin:0}', keepPseudoRules: true,
      codeBlocks: [{ start: '{{', end: '}}' }], cache: { size: 2 }, preallocateNodeCapacity: 8 }, fields],
    [{ minifyCss: true, keepAtRules: 'yes', stripImportant: true }, fields.slice(0, 4)],
    [{ baseUrl: 'https://example.com/', minifyCss: 1 }, fields.slice(0, 5)],
  ];
  for (const [values, expected] of table) {
    const reads = [];
    const proxy = new Proxy(values, { get: (target, key) => { reads.push(key); return target[key]; } });
    const run = (options) => { try { return morvane.inline(page, options); } catch (e) { return `${e.code}: ${e.message}`; } };
    const plain = run(values);
    assert.equal(run(proxy), plain, JSON.stringify(values));
    assert.deepEqual(reads, expected, JSON.stringify(values));
    assert.equal(run(Object.create(values)), plain, `inherited ${JSON.stringify(values)}`);
  }
});

test('valid caches and capacities are accepted', async () => {
  for (const size of [1, 2.7, 4294967295]) {
    assert.equal(morvane.inline(html, { cache: { size } }), '<html><head></head><body><p>x</p></body></html>');
    assert.equal(await morvane.inlineAsync(html, { cache: { size } }), '<html><head></head><body><p>x</p></body></html>');
  }
});
