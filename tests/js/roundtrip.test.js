'use strict';
// What the serializer writes back, seen through the public API. The inputs
// hold no CSS that matches anything, so the output is the re-serialised tree.
const test = require('node:test');
const assert = require('node:assert/strict');
const { inline, inlineFragment } = require('../..');

const doc = (head, body) => `<html><head>${head}</head><body>${body}</body></html>`;
const noFetch = { loadRemoteStylesheets: false };
const mixed = 'abcdefghijklmnop\u00e9abcdefghij\u2019abcdefghijk\u{1F600}xyz\u200c'.repeat(5);

const cases = [
  ['defaults', () => inline('<p>x</p>'), doc('', '<p>x</p>')],
  ['null options', () => inline('<p>x</p>', null), doc('', '<p>x</p>')],
  ['undefined field', () => inline('<p>x</p>', { inlineStyleTags: undefined }), doc('', '<p>x</p>')],
  ['primitive options read as empty', () => [42, true, 'x'].map((o) => inline('<p>x</p>', o)),
    [doc('', '<p>x</p>'), doc('', '<p>x</p>'), doc('', '<p>x</p>')]],
  ['fragment', () => inlineFragment('<p>x</p>', ''), '<p>x</p>'],
  ['fragment html wrapper dropped', () => inlineFragment('<html lang="en"><body><p>x</p></body></html>', ''),
    '<p>x</p>'],
  ['text escaping', () => inlineFragment('<p>1 &lt; 2 &amp; 3 &gt; 0&nbsp;"\'</p>', ''),
    '<p>1 &lt; 2 &amp; 3 &gt; 0&nbsp;"\'</p>'],
  ['attribute escaping', () => inlineFragment('<p title="&quot;&amp;<>\'&nbsp;">x</p>', ''),
    '<p title="&quot;&amp;<>\'&nbsp;">x</p>'],
  ['raw text', () => inlineFragment('<script>a<b&&c</script><noscript><p>&amp;</p></noscript>', ''),
    '<script>a<b&&c</script><noscript><p>&amp;</p></noscript>'],
  ['class first', () => inlineFragment('<p id="x" class="c">a</p><p id="i" class="c" title="t" lang="l"></p>', ''),
    '<p class="c" id="x">a</p><p class="c" id="i" lang="l" title="t"></p>'],
  ['void elements', () => inlineFragment('<br><img src="a.png"><input type="text"><p></p><hr/>', ''),
    '<br><img src="a.png"><input type="text"><p></p><hr>'],
  ['svg and prefixes', () => inlineFragment(
    '<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink">' +
    '<use xlink:href="#a"/><path d="M0 0"/><text xml:lang="en">t</text></svg>', ''),
  '<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink">' +
    '<use xlink:href="#a"></use><path d="M0 0"></path><text xml:lang="en">t</text></svg>'],
  ['doctype and comments kept', () =>
    inline('<!DOCTYPE html PUBLIC "-//W3C//DTD XHTML 1.0 Strict//EN" "x.dtd"><!-- a -- b --><p>x</p>'),
  '<!DOCTYPE html PUBLIC "-//W3C//DTD XHTML 1.0 Strict//EN" "x.dtd"><!-- a -- b -->' + doc('', '<p>x</p>')],
  ['style dropped', () => inline('<style>.none { color: red }</style><p>x</p>'), doc('', '<p>x</p>')],
  ['style in body dropped', () => inlineFragment('<p>x</p><style>.none{}</style>', ''), '<p>x</p>'],
  ['style kept by keepStyleTags', () =>
    inline('<style>.none > a { color: red }</style><p>x</p>', { keepStyleTags: true }),
  doc('<style>.none > a { color: red }</style>', '<p>x</p>')],
  ['style kept by data-morvane="keep"', () =>
    inline('<style data-morvane="keep">.none{}</style><style data-morvane="KEEP">.none{}</style>'),
  doc('<style data-morvane="keep">.none{}</style>', '')],
  ['stylesheet link dropped, icon kept', () =>
    inline('<link rel="stylesheet" href="a.css"><link rel="icon" href="i.png">', noFetch),
  doc('<link rel="icon" href="i.png">', '')],
  ['stylesheet link kept by keepLinkTags', () =>
    inline('<link rel="stylesheet" href="a.css">', { ...noFetch, keepLinkTags: true }),
  doc('<link rel="stylesheet" href="a.css">', '')],
  ['lone surrogate becomes U+FFFD', () => inlineFragment('<p>\uD800</p>', ''), '<p>\uFFFD</p>'],
  ['non-ASCII text', () => inlineFragment('<p>é € 😀</p>', ''), '<p>é € 😀</p>'],
  ['long mixed text', () => inlineFragment(`<p>${mixed}</p>`, ''), `<p>${mixed}</p>`],
  ['node capacities', () => [0, 2.9, 4294967295].map((n) => inline('<p>x</p>', { preallocateNodeCapacity: n })),
    [doc('', '<p>x</p>'), doc('', '<p>x</p>'), doc('', '<p>x</p>')]],
];

for (const [name, run, expected] of cases) {
  test(name, () => assert.deepEqual(run(), expected));
}

test('deep nesting serializes', () => {
  const depth = 100000;
  const html = '<div>'.repeat(depth) + 'x';
  // Not deepEqual: a failure would print megabytes.
  assert.ok(inlineFragment(html, '') === html + '</div>'.repeat(depth));
});
