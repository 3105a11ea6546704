'use strict';
// Every error the binding throws: the exact `code` and `message`.
const test = require('node:test');
const assert = require('node:assert/strict');
const { inline, inlineFragment } = require('../..');

const html = '<p>x</p>';
const str = (description) => `Failed to convert JavaScript value \`${description}\` into a string`;
const bool = 'Failed to convert napi value into a boolean';
const u32 = (type) => `Failed to convert napi value ${type} into an unsigned 32-bit integer`;

const cases = [
  ['number html', () => inline(42), 'StringExpected', str('Number 42')],
  ['boolean html', () => inline(true), 'StringExpected', str('Boolean true')],
  ['object html', () => inline({ a: 1, b: [2, 'x'] }), 'StringExpected', str('Object {"a":1,"b":[2,"x"]}')],
  ['array html', () => inline([1, null]), 'StringExpected', str('Object [1,null]')],
  ['named function html', () => inline(function render() {}), 'StringExpected', str('function render(..) ')],
  ['anonymous function html', () => inline((() => () => 0)()), 'StringExpected', str('function anonymous(..) ')],
  ['missing html', () => inline(), 'StringExpected', str('Undefined')],
  ['null html', () => inline(null), 'StringExpected', str('Null')],
  ['symbol html', () => inline(Symbol('s')), 'StringExpected', str('Symbol')],
  ['bigint html', () => inline(10n), 'StringExpected', str('Unknown')],
  ['missing css', () => inlineFragment(html), 'StringExpected', str('Undefined')],
  ['number css', () => inlineFragment(html, 1.5), 'StringExpected', str('Number 1.5')],
  ['html checked before css', () => inlineFragment(1, 2), 'StringExpected', str('Number 1')],
  ...['inlineStyleTags', 'keepStyleTags', 'keepLinkTags', 'keepAtRules', 'minifyCss', 'loadRemoteStylesheets']
    .flatMap((field) => [
      [`${field} null`, () => inline(html, { [field]: null }), 'BooleanExpected', `${bool} on Options.${field}`],
      [`${field} number`, () => inline(html, { [field]: 1 }), 'BooleanExpected', `${bool} on Options.${field}`],
    ]),
  ['baseUrl null', () => inline(html, { baseUrl: null }), 'StringExpected', `${str('Null')} on Options.baseUrl`],
  ['extraCss number', () => inline(html, { extraCss: 5 }), 'StringExpected', `${str('Number 5')} on Options.extraCss`],
  ['preallocateNodeCapacity string', () => inline(html, { preallocateNodeCapacity: '12' }), 'NumberExpected',
    `${u32('String')} on Options.preallocateNodeCapacity`],
  ['preallocateNodeCapacity null', () => inline(html, { preallocateNodeCapacity: null }), 'NumberExpected',
    `${u32('Null')} on Options.preallocateNodeCapacity`],
  ['cache without size', () => inline(html, { cache: {} }), 'InvalidArg', 'Missing field `size` on Options.cache'],
  ['cache size undefined', () => inline(html, { cache: { size: undefined } }), 'InvalidArg',
    'Missing field `size` on Options.cache'],
  ['cache size string', () => inline(html, { cache: { size: '3' } }), 'NumberExpected',
    `${u32('String')} on StylesheetCache.size on Options.cache`],
  ['cache size object', () => inline(html, { cache: { size: {} } }), 'NumberExpected',
    `${u32('Object')} on StylesheetCache.size on Options.cache`],
  ['cache size 0', () => inline(html, { cache: { size: 0 } }), 'GenericFailure',
    'Cache size must be an integer greater than zero'],
  ['cache size 0.5', () => inline(html, { cache: { size: 0.5 } }), 'GenericFailure',
    'Cache size must be an integer greater than zero'],
  ['cache size 2**32', () => inline(html, { cache: { size: 2 ** 32 } }), 'GenericFailure',
    'Cache size must be an integer greater than zero'],
  ['relative baseUrl', () => inline(html, { baseUrl: 'not a url' }), 'InvalidArg',
    'relative URL without a base: not a url'],
  ['first bad field wins', () => inline(html, { minifyCss: 1, inlineStyleTags: 'yes' }), 'BooleanExpected',
    `${bool} on Options.inlineStyleTags`],
  ['baseUrl before cache', () => inline(html, { cache: { size: 0 }, baseUrl: 'x' }), 'InvalidArg',
    'relative URL without a base: x'],
  ['fragment options', () => inlineFragment(html, '', { keepAtRules: 'no' }), 'BooleanExpected',
    `${bool} on Options.keepAtRules`],
];

for (const [name, run, code, message] of cases) {
  test(name, () => assert.throws(run, (error) => {
    assert.ok(error instanceof Error);
    assert.deepEqual({ code: error.code, message: error.message }, { code, message });
    return true;
  }));
}

test('JavaScript exceptions raised while reading pass through unchanged', () => {
  const boom = new Error('boom');
  assert.throws(() => inline(html, { get keepLinkTags() { throw boom; } }), (e) => e === boom);
  assert.throws(() => inline(html, { cache: { get size() { throw boom; } } }), (e) => e === boom);
});

test('fields after the first bad one are not read', () => {
  let read = false;
  assert.throws(() => inline(html, { keepStyleTags: 0, get minifyCss() { read = true; return false; } }),
    { code: 'BooleanExpected' });
  assert.equal(read, false);
});

test('valid caches and capacities are accepted', () => {
  for (const size of [1, 2.7, 4294967295]) {
    assert.equal(inline(html, { cache: { size } }), '<html><head></head><body><p>x</p></body></html>');
  }
});

test('an inlining failure is a GenericFailure carrying the error text', () => {
  assert.throws(() => inline('<link rel="stylesheet" href="/nonexistent/morvane-missing.css">'), (error) => {
    assert.equal(error.code, 'GenericFailure');
    assert.match(error.message, /^Missing stylesheet file: .*morvane-missing\.css$/);
    return true;
  });
});
