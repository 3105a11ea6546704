'use strict';
// Inlining end to end: the cascade, gathering, style attribute merging, and
// which style/link elements and at-rules survive.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const morvane = require('../..');

const doc = (head, body) => `<html><head>${head}</head><body>${body}</body></html>`;

// Each case: a name, the input, and the exact output (or the thrown message).
// `fragment` cases call inlineFragment(html, css, options).
function run(c) {
  return c.fragment
    ? morvane.inlineFragment(c.html, c.css, c.options)
    : morvane.inline(c.html, c.options);
}

function check(cases) {
  for (const c of cases) {
    if (c.throws !== undefined) {
      assert.throws(() => run(c), (err) => {
        assert.equal(err.code, 'GenericFailure', c.name);
        assert.equal(err.message, c.throws, c.name);
        return true;
      }, c.name);
    } else {
      assert.equal(run(c), c.out, c.name);
    }
  }
}

test('cascade: importance, specificity, order', () => {
  const frag = (css, html, out) => ({ name: css, fragment: true, css, html, out });
  check([
    frag('p { color: red } p { color: blue }', '<p>x</p>', '<p style="color: blue;">x</p>'),
    frag('#a { color: red } p { color: blue }', '<p id="a">x</p>', '<p id="a" style="color: red;">x</p>'),
    frag('p { color: red !important } #a { color: blue }', '<p id="a">x</p>',
      '<p id="a" style="color: red !important;">x</p>'),
    frag('p { color: blue } p { color: red ! important }', '<p>x</p>', '<p style="color: red ! important;">x</p>'),
    frag('p { color: blue !important } #a { color: red !IMPORTANT }', '<p id="a">x</p>',
      '<p id="a" style="color: blue !important;">x</p>'),
    // Written in specificity order: .x (applied last, for the second piece)
    // outweighs h1.
    frag('h1, .x { margin: 0 } h1 { padding: 0 }', '<h1 class="x">t</h1>',
      '<h1 class="x" style="padding: 0;margin: 0;">t</h1>'),
    // Split inside :not(): "a:not(.x" parses, " .y)" does not.
    frag('a:not(.x, .y) { color: red }', '<a class="x">1</a><a class="y">2</a>',
      '<a class="x">1</a><a class="y" style="color: red;">2</a>'),
    frag('a, , b { color: red }', '<a>1</a><b>2</b>', '<a style="color: red;">1</a><b style="color: red;">2</b>'),
    frag('p { Color: red } p { color: blue }', '<p>x</p>', '<p style="Color: red;color: blue;">x</p>'),
    frag('@media screen { p { color: red } } p { margin: 0 }', '<p>x</p>', '<p style="margin: 0;">x</p>'),
    frag('p { color: red }', '<p data-morvane="ignore" style="x: 1">x</p>',
      '<p data-morvane="ignore" style="x: 1">x</p>'),
    frag('p { color: red }', '<p data-morvane="IGNORE">x</p>', '<p data-morvane="IGNORE" style="color: red;">x</p>'),
  ]);
});

test('gathering: sources and their order', (t) => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'morvane-e2e-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  fs.writeFileSync(path.join(dir, 'a.css'), 'p { color: blue }');
  fs.writeFileSync(path.join(dir, 'b.css'), 'p { color: green }');
  const link = (name) => `<link rel="stylesheet" href="${path.join(dir, name)}">`;
  const missing = path.join(dir, 'missing.css');
  check([
    { name: 'linked sheets come after style texts wherever they stand',
      html: doc(`${link('a.css')}<style>p { color: red }</style>`, '<p>x</p>'),
      out: doc('', '<p style="color: blue;">x</p>') },
    { name: 'linked sheets are loaded in href order, not document order',
      html: doc(`${link('b.css')}${link('a.css')}`, '<p>x</p>'),
      out: doc('', '<p style="color: green;">x</p>') },
    { name: 'no loading when remote stylesheets are off',
      html: doc(`<link rel="stylesheet" href="${missing}">`, '<p>x</p>'),
      options: { loadRemoteStylesheets: false }, out: doc('', '<p>x</p>') },
    { name: 'a missing linked file fails the call',
      html: doc(`${link('a.css')}<link rel="stylesheet" href="${missing}">`, '<p>x</p>'),
      throws: `Missing stylesheet file: ${missing}` },
    { name: 'style texts off: extra CSS still applies',
      html: doc('<style>p { color: red }</style>', '<p>x</p>'),
      options: { inlineStyleTags: false, extraCss: 'p { margin: 0 }' },
      out: doc('', '<p style="margin: 0;">x</p>') },
    { name: 'style texts off but at-rules kept: nothing is inlined from any source',
      html: doc('<style>@media print { p { x: 1 } } p { color: red }</style>', '<p>x</p>'),
      options: { inlineStyleTags: false, keepAtRules: true, extraCss: 'p { margin: 0 } @font-face { a: b }' },
      out: doc('<style>@media print { p { x: 1 } } @font-face { a: b } </style>', '<p>x</p>') },
    { name: 'fragment: its style elements, then extra CSS, then the given CSS',
      fragment: true, html: '<style>p { color: red; a: 1 }</style><p>x</p>', css: 'p { color: blue }',
      options: { extraCss: 'p { color: green; b: 2 }' }, out: '<p style="color: blue;a: 1;b: 2;">x</p>' },
    { name: 'no CSS at all', html: '<p>x', out: doc('', '<p>x</p>') },
  ]);
});

test('merging with existing style attributes', () => {
  const frag = (name, css, html, out, options) => ({ name, fragment: true, css, html, out, options });
  const fails = (name, css, html, message) => ({ name, fragment: true, css, html, throws: message });
  check([
    frag('existing wins', 'p { color: red }', '<p style="color: blue">x</p>', '<p style="color: blue">x</p>'),
    frag('important replaces', 'p { color: red !important }', '<p style="color: blue">x</p>',
      '<p style="color: red">x</p>'),
    frag('only the first duplicate is replaced', 'p { color: red !important }',
      '<p style="color: blue; color: green">x</p>', '<p style="color: red;color: green">x</p>'),
    frag('added declarations come first', 'p { border: 1px; margin: 2px }', '<p style="margin: 0">x</p>',
      '<p style="border: 1px;margin: 0">x</p>'),
    frag('names compare exactly', 'p { color: red }', '<p style="COLOR: blue">x</p>',
      '<p style="color: red;COLOR: blue">x</p>'),
    frag('a longer name is no match', 'p { margin: 1px }', '<p style="margin-top: 0">x</p>',
      '<p style="margin: 1px;margin-top: 0">x</p>'),
    frag('minified, replaced', 'p { color: red !important }', '<p style="color: blue">x</p>',
      '<p style="color:red">x</p>', { minifyCss: true }),
    frag('minified, added', 'p { border: 1px }', '<p style="color: blue">x</p>',
      '<p style="border:1px;color:blue">x</p>', { minifyCss: true }),
    frag('minified new attribute', 'p { color: red; font-size: 12px }', '<p>x</p>',
      '<p style="color:red;font-size:12px">x</p>', { minifyCss: true }),
    frag('empty existing attribute', 'p { a: 1; b: 2 }', '<p style="">x</p>', '<p style="a: 1;b: 2">x</p>'),
    frag('a bare !important has an empty value', 'p { color: !important }', '<p style="x: 1">x</p>',
      '<p style="color: ;x: 1">x</p>'),
    frag('double quotes become apostrophes', 'p { font-family: "A B", serif }', '<p style=\'content: "q"\'>x</p>',
      '<p style="font-family: \'A B\', serif;content: \'q\'">x</p>'),
    frag('other characters are not escaped', 'p { background: url(a.png?x=1&y=2) }', '<p>x</p>',
      '<p style="background: url(a.png?x=1&y=2);">x</p>'),
    frag('unstyled elements keep their attribute as written', 'p { color: red }', '<i style="color red">x</i>',
      '<i style="color red">x</i>'),
    // An important declaration of the attribute beats every stylesheet one.
    frag('inline important beats stylesheet important', 'p { max-width: 500px !important }',
      '<p style="max-width: 100% !important">x</p>', '<p style="max-width: 100% !important">x</p>'),
    frag('inline important beats a more specific important rule and keeps its place',
      'p { a: 1 } #i.c { max-width: 500px !important; b: 2 !important }',
      '<p id="i" class="c" style="max-width: 100% !important; color: red">x</p>',
      '<p class="c" id="i" style="a: 1;b: 2;max-width: 100% !important;color: red">x</p>'),
    frag('inline important beats stylesheet non-important', 'p { color: red }',
      '<p style="color: blue !important">x</p>', '<p style="color: blue !important">x</p>'),
    frag('stylesheet important beats inline non-important', 'p { color: red !important }',
      '<p style="color: blue; margin: 0 !important">x</p>', '<p style="color: red;margin: 0 !important">x</p>'),
    frag('the flag as browsers read it', 'p { color: red !important; margin: 1px !important }',
      '<p style="color: blue ! IMPORTANT; margin: 0 !important /* m */">x</p>',
      '<p style="color: blue ! IMPORTANT;margin: 0 !important /* m */">x</p>'),
    frag('minified, inline important kept', 'p { color: red !important; border: 0 !important }',
      '<p style="color: blue !important">x</p>', '<p style="border:0;color:blue !important">x</p>',
      { minifyCss: true }),
    fails('no colon', 'p { color: blue }', '<p style="color red">x</p>', 'Unexpected token: Ident("red")'),
    fails('an at-rule', 'p { color: blue }', '<p style="@media x {}">x</p>', 'Invalid @ rule: media'),
    fails('earlier declarations do not save it', 'p { color: blue }', '<p style="a: 1; b">x</p>', 'End of input'),
  ]);
});

test('the doctype is written back with its identifiers', () => {
  const body = doc('', '');
  const cases = [
    ['<!DOCTYPE html>', '<!DOCTYPE html>'],
    ['<!doctype HTML>', '<!DOCTYPE html>'],
    ['<!DOCTYPE html PUBLIC "-//W3C//DTD XHTML 1.0 Transitional//EN" "http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd">',
      '<!DOCTYPE html PUBLIC "-//W3C//DTD XHTML 1.0 Transitional//EN" "http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd">'],
    // Quirks mode by its public identifier alone: nothing may be added.
    ['<!DOCTYPE HTML PUBLIC "-//W3C//DTD HTML 4.01 Transitional//EN">',
      '<!DOCTYPE html PUBLIC "-//W3C//DTD HTML 4.01 Transitional//EN">'],
    ['<!DOCTYPE html SYSTEM "about:legacy-compat">', '<!DOCTYPE html SYSTEM "about:legacy-compat">'],
    ["<!doctype html public '-//W3C//DTD HTML 4.01//EN'\n\t'http://www.w3.org/TR/html4/strict.dtd'>",
      '<!DOCTYPE html PUBLIC "-//W3C//DTD HTML 4.01//EN" "http://www.w3.org/TR/html4/strict.dtd">'],
    // Empty identifiers count as absent, as in the DOM.
    ['<!DOCTYPE html PUBLIC "" "">', '<!DOCTYPE html>'],
    ['<!DOCTYPE html PUBLIC "" "s.dtd">', '<!DOCTYPE html SYSTEM "s.dtd">'],
    ['<!DOCTYPE html PUBLIC \'say "x"\'>', '<!DOCTYPE html PUBLIC \'say "x"\'>'],
  ];
  for (const [html, doctype] of cases) {
    assert.equal(morvane.inline(html), doctype + body, html);
    assert.equal(morvane.inline(html, { minifyCss: true, keepAtRules: true }), doctype + body, html);
  }
});

test('kept style and link elements, kept at-rules', () => {
  const noRemote = { loadRemoteStylesheets: false };
  check([
    { name: 'defaults drop style and stylesheet links, keep other links',
      html: doc('<link rel="icon" href="i.png"><link rel="stylesheet" href="x.css"><style>p { color: red }</style>',
        '<link rel="stylesheet" href="y.css"><p>x</p>'),
      options: noRemote, out: doc('<link rel="icon" href="i.png">', '<p style="color: red;">x</p>') },
    { name: 'keepStyleTags keeps every style element unchanged, in body too',
      html: doc('<style>p { color: red }</style>', '<p>x</p><style>i > b { margin: 0 }</style>'),
      options: { keepStyleTags: true },
      out: doc('<style>p { color: red }</style>', '<p style="color: red;">x</p><style>i > b { margin: 0 }</style>') },
    { name: 'data-morvane="keep" keeps one style element',
      html: doc('<style data-morvane="keep">p { color: red }</style><style data-morvane="KEEP">p { a: 1 }</style>', '<p>x</p>'),
      out: doc('<style data-morvane="keep">p { color: red }</style>', '<p style="color: red;a: 1;">x</p>') },
    { name: 'an ignored style element is neither used nor kept',
      html: doc('<style data-morvane="ignore">p { color: red }</style>', '<p>x</p>'), out: doc('', '<p>x</p>') },
    { name: 'style text not inlined is still dropped',
      html: doc('<style>p { color: red }</style>', '<p>x</p>'), options: { inlineStyleTags: false },
      out: doc('', '<p>x</p>') },
    { name: 'keepLinkTags keeps stylesheet links that were never loaded',
      html: doc('<link rel="stylesheet" href="x.css">', ''), options: { ...noRemote, keepLinkTags: true },
      out: doc('<link rel="stylesheet" href="x.css">', '') },
    { name: 'kept at-rules open the head; style rules still apply',
      html: doc('<meta charset="utf-8"><style>@media print { a { color: red } } b { color: blue }</style>', '<b>x</b>'),
      options: { keepAtRules: true },
      out: doc('<style>@media print { a { color: red } } </style><meta charset="utf-8">', '<b style="color: blue;">x</b>') },
    { name: 'no at-rule, no inserted style element',
      html: doc('<style>b { color: blue }</style>', '<b>x</b>'), options: { keepAtRules: true },
      out: doc('', '<b style="color: blue;">x</b>') },
    { name: 'at-rules kept and style elements kept: written twice',
      html: doc('<style>@media print{a{b:c}}</style>', ''), options: { keepAtRules: true, keepStyleTags: true },
      out: doc('<style>@media print{a{b:c}} </style><style>@media print{a{b:c}}</style>', '') },
    { name: 'a document without a head tag still gets them',
      html: '<style>@font-face{font-family:F}</style><p>x', options: { keepAtRules: true },
      out: doc('<style>@font-face{font-family:F} </style>', '<p>x</p>') },
    { name: 'kept CSS cannot close the inserted style element early',
      html: doc('', '<p>x</p>'),
      options: { keepAtRules: true, extraCss: '@media x { a::after { content: "</style><b>" } } @media y { b { c: "</STYLE " } }' },
      out: doc('<style>@media x { a::after { content: "<\\/style><b>" } } @media y { b { c: "<\\/STYLE " } } </style>', '<p>x</p>') },
    { name: 'fragments get no inserted style element and no html wrapper', fragment: true,
      html: '<p>x</p>', css: '@media print { p { a: b } } p { c: d }', options: { keepAtRules: true },
      out: '<p style="c: d;">x</p>' },
    // Only HTML style elements are CSS sources, but the filter goes by the
    // local name alone.
    { name: 'SVG style elements are filtered too',
      html: doc('', '<svg><style>rect { fill: red }</style><rect></rect></svg>'),
      out: doc('', '<svg><rect></rect></svg>') },
  ]);
});
