#!/usr/bin/env node
'use strict';
// Compares the output of two builds of the add-on, byte for byte: every
// corpus email and example under several option sets (the email options
// among them), as a document and as a fragment, the synthetic benchmark
// documents, the input of every html5lib tokenizer and tree-construction
// test, and the asynchronous calls on the corpus. For a change that must
// not change any output.
//
//   node tools/compare_builds.js OLD.node NEW.node
//
// Prints one line per difference (the case, the option set and the first
// differing offset) and a count; exits with 1 when anything differs.

const fs = require('node:fs');
const path = require('node:path');

const [oldPath, newPath] = process.argv.slice(2);
if (!oldPath || !newPath) {
  console.error('usage: node tools/compare_builds.js OLD.node NEW.node');
  process.exit(2);
}
const builds = [require(path.resolve(oldPath)), require(path.resolve(newPath))];

const SHARED = path.join(__dirname, '..', '..', 'shared');
const CORPUS = path.join(SHARED, 'corpus', 'emails');
const HTML5LIB = path.join(SHARED, 'conformance', 'html5lib');
const EXAMPLES = path.join(__dirname, '..', 'examples');

const OPTION_SETS = {
  inline: { loadRemoteStylesheets: false },
  floor: { loadRemoteStylesheets: false, inlineStyleTags: false },
  keepAll: { loadRemoteStylesheets: false, keepStyleTags: true, keepLinkTags: true, keepAtRules: true, minifyCss: true },
  atRulesOnly: { loadRemoteStylesheets: false, inlineStyleTags: false, keepAtRules: true },
  extraCss: {
    loadRemoteStylesheets: false,
    extraCss: 'p, td { color: red; padding: 0 } .button a { font-weight: bold } [class~="x"] { margin: 0 }',
  },
  noCapacity: { loadRemoteStylesheets: false, preallocateNodeCapacity: 0 },
  email: {
    loadRemoteStylesheets: false, keepPseudoRules: true, resolveCssVariables: true,
    applyTableAttributes: true, stripImportant: true,
  },
  emailKept: {
    loadRemoteStylesheets: false, keepStyleTags: true, keepAtRules: true, keepPseudoRules: true,
    applyTableAttributes: true, codeBlocks: true,
  },
};
const FRAGMENT_CSS = 'p { color: blue } a { text-decoration: none } td, th { padding: 4px }';

// One call on both builds; the outcome is the output or the error's code and
// message.
function outcome(build, call) {
  try {
    return { ok: call(build) };
  } catch (error) {
    return { error: `${error.code}: ${error.message}` };
  }
}

let compared = 0;
let differences = 0;

function compare(name, call) {
  compared++;
  const [a, b] = builds.map((build) => outcome(build, call));
  if (a.ok === b.ok && a.error === b.error) return;
  differences++;
  const x = a.ok ?? a.error;
  const y = b.ok ?? b.error;
  let at = 0;
  while (at < x.length && at < y.length && x[at] === y[at]) at++;
  console.log(`DIFFERENT ${name} at ${at}: old ${JSON.stringify(x.slice(at, at + 60))}, ` +
    `new ${JSON.stringify(y.slice(at, at + 60))}`);
}

function documentCases(name, html, optionSets = Object.keys(OPTION_SETS)) {
  for (const set of optionSets) compare(`${name} [${set}]`, (m) => m.inline(html, OPTION_SETS[set]));
  compare(`${name} [fragment]`, (m) => m.inlineFragment(html, FRAGMENT_CSS, OPTION_SETS.inline));
}

// Real documents: everything.
const corpus = fs.readdirSync(CORPUS).filter((f) => f.endsWith('.html')).sort();
for (const file of corpus) documentCases(file, fs.readFileSync(path.join(CORPUS, file), 'utf8'));
for (const file of fs.readdirSync(EXAMPLES).filter((f) => f.endsWith('.html')).sort())
  documentCases(`examples/${file}`, fs.readFileSync(path.join(EXAMPLES, file), 'utf8'));

// The benchmark documents.
const { emailDocument, styleMapDocument, frameworkDocument } = require('../bench/synthetic');
for (const [elements, rules] of [[1000, 10], [10000, 100], [30000, 1000]])
  documentCases(`synthetic-${elements}x${rules}`, emailDocument({ elements, rules }).html, ['inline', 'floor', 'keepAll']);
documentCases('framework', frameworkDocument().html, ['inline', 'floor']);
documentCases('stylemap-2000x20', styleMapDocument({ elements: 2000, declarations: 20 }).html, ['inline']);

// Every parser path the conformance suites reach.
function treeConstructionInputs(file) {
  const inputs = [];
  const lines = fs.readFileSync(file, 'utf8').split('\n');
  for (let i = 0; i < lines.length; i++) {
    if (lines[i] !== '#data') continue;
    const data = [];
    for (i++; i < lines.length && !/^#(errors|document|document-fragment|script-off|script-on)/.test(lines[i]); i++)
      data.push(lines[i]);
    inputs.push(data.join('\n'));
  }
  return inputs;
}
const treeDir = path.join(HTML5LIB, 'tree-construction');
for (const file of fs.readdirSync(treeDir).filter((f) => f.endsWith('.dat')).sort()) {
  treeConstructionInputs(path.join(treeDir, file)).forEach((html, i) => {
    const styled = `<style>p, b, td, svg, .x, #y { color: red }</style>${html}`;
    compare(`${file}#${i} [floor]`, (m) => m.inline(html, OPTION_SETS.floor));
    compare(`${file}#${i} [styled]`, (m) => m.inline(styled, OPTION_SETS.inline));
    compare(`${file}#${i} [fragment]`, (m) => m.inlineFragment(html, FRAGMENT_CSS, OPTION_SETS.inline));
  });
}
const tokenizerDir = path.join(HTML5LIB, 'tokenizer');
for (const file of fs.readdirSync(tokenizerDir).filter((f) => f.endsWith('.test')).sort()) {
  const suite = JSON.parse(fs.readFileSync(path.join(tokenizerDir, file), 'utf8'));
  (suite.tests ?? []).forEach((test, i) => {
    const html = test.doubleEscaped ? JSON.parse(`"${test.input.replace(/"/g, '\\"')}"`) : test.input;
    compare(`${file}#${i} [floor]`, (m) => m.inline(html, OPTION_SETS.floor));
    compare(`${file}#${i} [fragment]`, (m) => m.inlineFragment(html, FRAGMENT_CSS, OPTION_SETS.floor));
  });
}

// Text at the edges of the string conversions.
const edges = {
  'lone surrogates': '<p title="\uD800x">\uDC00 \uD83D\uDE00 \uD83D</p>',
  'latin-1': '<p class="caf\u00E9">\u00A0\u00FF\u00E9 &copy; &nbsp;</p>',
  'beyond latin-1': '<p>\u0100 \u2019 \uFFFD \u{1F600}</p>',
  'nul and cr': '<p a="\0\r\n">x\0y\r\nz\rw</p><!--\0\r-->',
  'bom': '\uFEFF<p>x</p>',
  'empty': '',
};
for (const [name, html] of Object.entries(edges)) documentCases(name, html, ['inline', 'floor', 'email']);
const templated = '<style>.x { color: var(--c, red) !important } :root { --c: blue } a:hover { color: red }' +
  ' td { text-align: center; vertical-align: top }</style><table style="width: 600px; background: #fff">' +
  '<tr><td class="x" title="{{ title }}">{{ name }}{% if a %}<b>{{ a | upper }}</b>{% endif %}</td></tr>' +
  '</table><img src="{{ src }}" style="width: 20px; float: left"><a href="#">x</a>';
documentCases('template code', templated, ['inline', 'email', 'emailKept']);
documentCases('template code in styles', templated.replace('title="{{ title }}"', 'style="{{ style }}"'), ['emailKept']);

// The asynchronous calls, whose texts cross to and from the pool threads.
async function compareAsync(name, call) {
  compared++;
  const settle = (build) => call(build).then((ok) => ({ ok }), (error) => ({ error: `${error.code}: ${error.message}` }));
  const [a, b] = await Promise.all(builds.map(settle));
  if (a.ok === b.ok && a.error === b.error) return;
  differences++;
  console.log(`DIFFERENT ${name} (async)`);
}

(async () => {
  const texts = [...corpus.map((file) => [file, fs.readFileSync(path.join(CORPUS, file), 'utf8')]), ...Object.entries(edges)];
  for (const [name, html] of texts) {
    for (const set of ['inline', 'floor', 'email'])
      await compareAsync(`${name} [${set}]`, (m) => m.inlineAsync(html, OPTION_SETS[set]));
    await compareAsync(`${name} [fragment]`, (m) => m.inlineFragmentAsync(html, FRAGMENT_CSS, OPTION_SETS.inline));
  }
  console.log(`${compared} outputs compared, ${differences} different`);
  process.exit(differences === 0 ? 0 : 1);
})();
