'use strict';
// The options email developers reach for: keepPseudoRules,
// resolveCssVariables, applyTableAttributes, stripImportant and codeBlocks.
// Each case is an input and the exact output; every option is off by
// default, and with all of them off the output is what it always was.
const test = require('node:test');
const assert = require('node:assert/strict');
const morvane = require('../..');

const doc = (head, body) => `<html><head>${head}</head><body>${body}</body></html>`;
const style = (css) => `<style>${css}</style>`;

function run(c) {
  const options = { loadRemoteStylesheets: false, ...c.options };
  return c.css !== undefined ? morvane.inlineFragment(c.html, c.css, options) : morvane.inline(c.html, options);
}

function check(cases) {
  for (const c of cases) {
    assert.equal(run(c), c.out, `${c.name}\ninput: ${c.html}${c.css !== undefined ? `\ncss: ${c.css}` : ''}\n` +
      `options: ${JSON.stringify(c.options)}`);
  }
}

test('keepPseudoRules', () => {
  const keep = { keepPseudoRules: true };
  const both = { keepPseudoRules: true, keepAtRules: true };
  check([
    { name: 'state rules are kept, inlinable ones inlined',
      html: doc(style('a:hover { color: red } a { color: blue } .b:focus{outline:0}'), '<a href="#">x</a>'),
      options: keep,
      out: doc('<style>a:hover { color: red } .b:focus{outline:0} </style>', '<a href="#" style="color: blue;">x</a>') },
    { name: 'a mixed selector list keeps only the selectors that are never inlined',
      html: doc(style('a, a:hover, .x::after { color: red }'), '<a>x</a>'), options: keep,
      out: doc('<style>a:hover, .x::after{ color: red } </style>', '<a style="color: red;">x</a>') },
    { name: 'pseudo-elements, single-colon and vendor forms',
      html: doc(style('p::before{content:"»"} p:after{content:""} input::-webkit-input-placeholder{color:grey}'),
        '<p>x</p>'),
      options: keep,
      out: doc('<style>p::before{content:"»"} p:after{content:""} input::-webkit-input-placeholder{color:grey} </style>',
        '<p>x</p>') },
    { name: 'states the dialect does not know are kept too; merely invalid selectors are not',
      html: doc(style('a:focus-visible{x:1} a:unknown{x:2} a:hover:unknown{x:3} :is(a):hover{x:4} a:not(:hover){x:5}'),
        '<a>x</a>'),
      options: keep, out: doc('<style>a:focus-visible{x:1} </style>', '<a style="x: 5;">x</a>') },
    { name: 'without keepAtRules, a @media full of :hover rules is still dropped',
      html: doc(style('@media (max-width: 600px) { a:hover { color: green } } a:hover { color: red }'), '<a>x</a>'),
      options: keep, out: doc('<style>a:hover { color: red } </style>', '<a>x</a>') },
    { name: 'with keepAtRules, kept rules keep their source order',
      html: doc(style('a:hover { color: red } @media (max-width: 600px) { a:hover { color: green } } p::before{x:1}'),
        '<a>x</a>'),
      options: both,
      out: doc('<style>a:hover { color: red } @media (max-width: 600px) { a:hover { color: green } } p::before{x:1} </style>',
        '<a>x</a>') },
    { name: 'every source counts; kept text never closes the style element',
      html: doc('', '<a>x</a>'), options: { ...keep, extraCss: 'a:hover::after { content: "</style><b>" }' },
      out: doc('<style>a:hover::after { content: "<\\/style><b>" } </style>', '<a>x</a>') },
    { name: 'nothing inlined, the kept rules still kept',
      html: doc(style('a:hover{x:1} a{y:2} @media print{a{z:3}}'), '<a>x</a>'),
      options: { ...both, inlineStyleTags: false },
      out: doc('<style>a:hover{x:1} @media print{a{z:3}} </style>', '<a>x</a>') },
    { name: 'no pseudo rule, no style element',
      html: doc(style('a { color: red }'), '<a>x</a>'), options: keep, out: doc('', '<a style="color: red;">x</a>') },
    { name: 'a fragment has no head to keep them in',
      html: '<a>x</a>', css: 'a:hover { color: red } a { color: blue }', options: keep,
      out: '<a style="color: blue;">x</a>' },
  ]);
});

test('stripImportant', () => {
  const strip = { stripImportant: true };
  const responsive = { stripImportant: true, keepAtRules: true };
  check([
    { name: 'inlined declarations lose the marker',
      html: '<p class="col">x</p>', css: '.col { width: 300px !important; color: red }', options: strip,
      out: '<p class="col" style="width: 300px;color: red;">x</p>' },
    { name: 'every spelling a browser reads as important',
      html: '<p>x</p>', css: 'p { a: 1 ! important; b: 2 !IMPORTANT; c: 3 /* x */ !important /* y */; d: "!important" }',
      options: strip, out: '<p style="a: 1;b: 2;c: 3;d: \'!important\';">x</p>' },
    { name: 'minified',
      html: '<p>x</p>', css: 'p { width: 1px !important; color: red }', options: { ...strip, minifyCss: true },
      out: '<p style="width:1px;color:red">x</p>' },
    { name: 'the responsive column: the kept media rule can still widen it',
      html: doc(style('.col { width: 300px !important } @media (max-width: 600px) { .col { width: 100% !important } }'),
        '<table><tr><td class="col">x</td></tr></table>'),
      options: responsive,
      out: doc('<style>@media (max-width: 600px) { .col { width: 100% !important } } </style>',
        '<table><tbody><tr><td class="col" style="width: 300px;">x</td></tr></tbody></table>') },
    { name: 'a declaration already in the attribute keeps its marker; important on both sides',
      html: '<p style="color: blue !important; margin: 0">x</p>',
      css: 'p { color: red !important; margin: 1px !important; padding: 2px !important }', options: strip,
      out: '<p style="padding: 2px;color: blue !important;margin: 1px">x</p>' },
    { name: 'a recorded value the inliner took as plain loses its marker in a merge too',
      html: '<p style="margin: 0">x</p>', css: 'p { color: red !IMPORTANT }', options: strip,
      out: '<p style="color: red;margin: 0">x</p>' },
    { name: 'off: the marker stays',
      html: '<p>x</p>', css: 'p { width: 1px !important }', out: '<p style="width: 1px !important;">x</p>' },
  ]);
});

test('resolveCssVariables', () => {
  const resolve = { resolveCssVariables: true };
  check([
    { name: 'from :root, inherited down the tree',
      html: doc(style(':root { --brand: #f60; --pad: 8px } .b { color: var(--brand); padding: var(--pad) 2px }'),
        '<div><p class="b">x</p></div>'),
      options: resolve,
      out: '<html style="--brand: #f60;--pad: 8px;"><head></head><body><div><p class="b" style="color: #f60;padding: 8px 2px;">x</p></div></body></html>' },
    { name: 'the nearest declaration wins; fallbacks, nested',
      html: '<div class="o"><div class="i"><p>x</p></div></div>',
      css: '.o { --c: red } .i { --c: blue } p { color: var(--c); margin: var(--m, var(--n, 4px)) }',
      options: resolve,
      out: '<div class="o" style="--c: red;"><div class="i" style="--c: blue;"><p style="color: blue;margin: 4px;">x</p></div></div>' },
    { name: 'declared in the style attribute, of the element or an ancestor',
      html: '<div style="--c: green"><p style="--d: 1px">x</p><i style="--c: teal">y</i></div>',
      css: 'p, i { color: var(--c); border-width: var(--d) }', options: resolve,
      out: '<div style="--c: green"><p style="color: green;border-width: 1px;--d: 1px">x</p>' +
        '<i style="color: teal;border-width: var(--d);--c: teal">y</i></div>' },
    { name: 'the attribute wins over a rule, unless only the rule is important',
      html: '<p style="--a: attr; --b: attr">x</p>',
      css: 'p { --a: rule; --b: rule !important; content: var(--a) var(--b) }', options: resolve,
      out: '<p style="content: attr rule;--a: attr;--b: rule">x</p>' },
    { name: 'a custom property resolves its references where it is declared',
      html: '<div class="o"><p>x</p></div>',
      css: '.o { --size: 10px; --border: var(--size) solid } p { --size: 99px; border: var(--border) }',
      options: resolve,
      out: '<div class="o" style="--size: 10px;--border: var(--size) solid;"><p style="--size: 99px;border: 10px solid;">x</p></div>' },
    { name: 'unresolvable references and cycles are left as written; a cycle is invalid, so a fallback applies',
      html: '<p>x</p>', css: 'p { --a: var(--b); --b: var(--a); color: var(--a); margin: var(--zz); padding: var(--a, 1px) }',
      options: resolve,
      out: '<p style="--a: var(--b);--b: var(--a);color: var(--a);margin: var(--zz);padding: 1px;">x</p>' },
    { name: 'a self-reference is a cycle: its fallback is used where one is given',
      html: '<div style="--a: 1px"><p>x</p></div>', css: 'p { --a: var(--a); margin: var(--a, 2px) }', options: resolve,
      out: '<div style="--a: 1px"><p style="--a: var(--a);margin: 2px;">x</p></div>' },
    { name: 'parsed as CSS: strings, comments, escapes, letter case',
      html: '<p>x</p>',
      css: 'p { --c: red; content: "var(--c)"; color: VAR( /* c */ --c ); border-color: var(--\\63) }', options: resolve,
      out: '<p style="--c: red;content: \'var(--c)\';color: red;border-color: red;">x</p>' },
    { name: 'exponential growth stops at the size cap',
      html: '<p>x</p>',
      css: `p { ${Array.from({ length: 30 }, (_, i) => `--v${i}: var(--v${i + 1}) var(--v${i + 1});`).join(' ')} --v30: ab; width: var(--v0); height: var(--v27) }`,
      options: resolve,
      out: (() => {
        const decls = Array.from({ length: 30 }, (_, i) => `--v${i}: var(--v${i + 1}) var(--v${i + 1});`).join('');
        return `<p style="${decls}--v30: ab;width: var(--v0);height: ab ab ab ab ab ab ab ab;">x</p>`;
      })() },
    { name: 'off: references stay',
      html: '<p>x</p>', css: 'p { --c: red; color: var(--c) }', out: '<p style="--c: red;color: var(--c);">x</p>' },
  ]);
});

test('applyTableAttributes', () => {
  const table = { applyTableAttributes: true };
  check([
    { name: 'width, height, bgcolor, align and valign from the final style',
      html: '<table><tr><td>x</td></tr></table><img src="a.png">',
      css: 'table { width: 600px; background-color: #FFF; margin: 0 auto } td { width: 50%; height: 20px; ' +
        'text-align: center; vertical-align: top; background: #eee } img { width: 100px; height: auto; float: right }',
      options: table,
      out: '<table width="600" bgcolor="#FFFFFF" align="center" style="width: 600px;background-color: #FFF;margin: 0 auto;">' +
        '<tbody><tr><td width="50%" height="20" bgcolor="#eeeeee" align="center" valign="top" ' +
        'style="width: 50%;height: 20px;text-align: center;vertical-align: top;background: #eee;">x</td></tr></tbody></table>' +
        '<img src="a.png" width="100" align="right" style="width: 100px;height: auto;float: right;">' },
    { name: 'attributes already present are never changed; the new ones go just before style',
      html: '<table style="margin: 0" width="100%" data-x="1"><tr><td bgcolor="red">x</td></tr></table>',
      css: 'table { width: 600px; height: 10px } td { background-color: blue; text-align: left }', options: table,
      out: '<table height="10" style="width: 600px;height: 10px;margin: 0" width="100%" data-x="1"><tbody><tr>' +
        '<td bgcolor="red" align="left" style="background-color: blue;text-align: left;">x</td></tr></tbody></table>' },
    { name: 'em, auto, calc(), var(), translucent colours add nothing; !important counts without its marker',
      html: '<table><tr><td>x</td></tr></table>',
      css: 'table { width: 20em; height: calc(1px + 1px); background-color: rgba(0,0,0,.5) } ' +
        'td { width: var(--w); height: auto; background-color: #abc !important }',
      options: table,
      out: '<table style="width: 20em;height: calc(1px + 1px);background-color: rgba(0,0,0,.5);"><tbody><tr>' +
        '<td bgcolor="#aabbcc" style="width: var(--w);height: auto;background-color: #abc !important;">x</td></tr></tbody></table>' },
    { name: 'merged with the style attribute: the attribute\'s own declarations count',
      html: '<table><tr><td style="width: 80px; text-align: right">x</td></tr></table>',
      css: 'td { width: 10px; text-align: left !important }', options: table,
      out: '<table><tbody><tr><td width="80" align="left" style="width: 80px;text-align: left">x</td></tr></tbody></table>' },
    { name: 'an element styled only by its own attribute',
      html: '<table style="width: 300px"><tr><td style="background-color: red">x</td></tr></table>', css: '',
      options: table,
      out: '<table width="300" style="width: 300px"><tbody><tr><td bgcolor="red" style="background-color: red">x</td></tr></tbody></table>' },
    { name: 'text-align does not align a table; body takes bgcolor only',
      html: '<table><tr><td>x</td></tr></table>', css: 'table { text-align: center; float: left }', options: table,
      out: '<table align="left" style="text-align: center;float: left;"><tbody><tr><td>x</td></tr></tbody></table>' },
    { name: 'body',
      html: doc(style('body { background-color: #f4f4f4; width: 100% }'), ''), options: table,
      out: '<html><head></head><body bgcolor="#f4f4f4" style="background-color: #f4f4f4;width: 100%;"></body></html>' },
    { name: 'resolved variables count',
      html: '<table><tr><td>x</td></tr></table>', css: ':root{--w:120px} td { width: var(--w) } tr { --w: 90px }',
      options: { ...table, resolveCssVariables: true },
      out: '<table style="--w: 120px;"><tbody><tr style="--w: 90px;"><td width="90" style="width: 90px;">x</td></tr></tbody></table>' },
    { name: 'ignored elements are left alone',
      html: '<table data-morvane="ignore" style="width: 5px"><tr><td>x</td></tr></table>', css: 'table { width: 600px }',
      options: table,
      out: '<table data-morvane="ignore" style="width: 5px"><tbody><tr><td>x</td></tr></tbody></table>' },
  ]);
});

test('codeBlocks', () => {
  const code = { codeBlocks: true };
  check([
    { name: 'in text, in a table loop, in a head',
      html: '<head><title>{{title}}</title>{{> styles}}</head><table>{{#each rows}}<tr><td>{{name}} &amp; co</td></tr>{{/each}}</table>',
      options: code,
      out: '<html><head><title>{{title}}</title>{{> styles}}</head><body><table>{{#each rows}}<tbody><tr>' +
        '<td>{{name}} &amp; co</td></tr>{{/each}}</tbody></table></body></html>' },
    { name: 'where an attribute name would be, and in attribute values with quotes and markup',
      html: '<td {{attrs}}></td><a href="{{ url "x" }}" {{{raw}}} data-{{k}}=1 title=\'{{a > b}}\'>x</a>',
      css: '', options: code,
      out: '<a href="{{ url "x" }}" {{{raw}}} data-{{k}}="1" title="{{a > b}}">x</a>' },
    { name: 'inside style attributes: merged around the template code',
      html: '<p style="color: {{c}}; {{#if b}}font-weight: bold;{{/if}}">x</p>', css: 'p { margin: 0; color: red }',
      options: code, out: '<p style="margin: 0;color: {{c}};{{#if b}}font-weight: bold;{{/if}}">x</p>' },
    { name: 'inside <style>: values inlined with the block, blocks between rules swallow nothing',
      html: doc(style('{{#if dark}} .x { color: {{fg}}; {{extra}} background: url({{img}}) } {{/if}} .y { margin: 0 }'),
        '<p class="x y">x</p>'),
      options: code,
      out: doc('', '<p class="x y" style="color: {{fg}};background: url({{img}});margin: 0;">x</p>') },
    { name: 'EJS, and kept style elements written back as they were',
      html: doc(style('p { color: <%= c %> }'), '<% if (a < b) { %><p>x</p><% } %>'),
      options: { ...code, keepStyleTags: true },
      out: doc(style('p { color: <%= c %> }'), '<% if (a < b) { %><p style="color: <%= c %>;">x</p><% } %>') },
    { name: 'unterminated: the block runs to the end of the input',
      html: '<p>{{x</p><i>y</i>', css: '', options: code, out: '<p>{{x</p><i>y</i></p>' },
    { name: 'other markers',
      html: '<p class="[[c]]">[[ if a < b ]]</p>', css: '.x{}', options: { codeBlocks: [{ start: '[[', end: ']]' }] },
      out: '<p class="[[c]]">[[ if a < b ]]</p>' },
    { name: 'comments, raw text and textarea',
      html: '<!-- {{a}} --><script>var x = "{{b}}";</script><textarea>{{c}}</textarea>', css: '', options: code,
      out: '<!-- {{a}} --><script>var x = "{{b}}";</script><textarea>{{c}}</textarea>' },
  ]);
  // Template code in a style attribute is passed over; anything else that
  // does not parse still fails the call.
  assert.throws(() => morvane.inlineFragment('<p style="{{x}}; color red">x</p>', 'p { margin: 0 }', code),
    { code: 'GenericFailure', message: 'Unexpected token: Ident("red")' });
  // false and [] mean none: parsed as markup, as without the option.
  const markup = '<p {{a}} title="{{ "x" }}" style="{{s}}">{{b}}</p>';
  for (const none of [false, []]) {
    assert.equal(morvane.inlineFragment(markup, '', { codeBlocks: none }), morvane.inlineFragment(markup, ''));
  }
  assert.equal(morvane.inlineFragment('<p {{a}}>x</p>', ''), '<p {{a}}="">x</p>');
});

test('with every new option off the output is what it was', () => {
  const html = doc(style(':root{--c:red} a:hover{color:red} td{width:600px; color: var(--c) !important}'),
    '<table><tr><td {{a}}>x</td></tr></table>');
  const off = { keepPseudoRules: false, resolveCssVariables: false, applyTableAttributes: false,
    stripImportant: false, codeBlocks: false };
  assert.equal(morvane.inline(html, off), morvane.inline(html));
  assert.equal(morvane.inline(html),
    '<html style="--c: red;"><head></head><body><table><tbody><tr><td {{a}}="" style="width: 600px;color: var(--c) !important;">' +
    'x</td></tr></tbody></table></body></html>');
});

test('input built against the email options stays bounded', () => {
  // One rule with many never-inlinable selectors: kept whole, once.
  const selectors = Array.from({ length: 20000 }, (_, i) => `.c${i}:hover`).join(', ');
  const kept = morvane.inline(doc(style(`${selectors} { color: red }`), ''), { keepPseudoRules: true });
  assert.equal(kept, doc(`<style>${selectors} { color: red } </style>`, ''));
  const mixed = Array.from({ length: 20000 }, (_, i) => `.c${i}, .c${i}:hover`).join(', ');
  const keptMixed = morvane.inline(doc(style(`${mixed} { color: red }`), ''), { keepPseudoRules: true });
  assert.equal(keptMixed, doc(`<style>${Array.from({ length: 20000 }, (_, i) => `.c${i}:hover`).join(', ')}` +
    '{ color: red } </style>', ''));

  // Template code everywhere: every block comes back, nothing else is added.
  const blocks = '{{x}}<% y %>'.repeat(50000);
  assert.equal(morvane.inlineFragment(`<p title="${blocks}" ${blocks}>${blocks}</p>`, '', { codeBlocks: true }),
    `<p title="${blocks}" ${blocks}>${blocks}</p>`);

  // Values that double from generation to generation, under two names so
  // that no generation refers to itself: the value-size cap ends the
  // growth, and the deepest reference is left as written.
  const depth = 200;
  let html = '<p>x</p>';
  for (let i = depth; i > 0; i--) {
    const [own, parent] = i % 2 ? ['--a', '--b'] : ['--b', '--a'];
    html = `<div style="${own}: var(${parent}, ab) var(${parent}, ab)">${html}</div>`;
  }
  const out = morvane.inlineFragment(html, 'p { width: var(--a); height: var(--zz, 1px) }', { resolveCssVariables: true });
  assert.match(out, /<p style="width: var\(--a\);height: 1px;">x<\/p>/);
  assert.ok(out.length < html.length + 100, `output grew to ${out.length} bytes`);
});
