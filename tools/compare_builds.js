#!/usr/bin/env node
'use strict';
// Compares the output of two builds of the add-on, byte for byte, on the
// corpus emails, the examples and the synthetic benchmark documents, under
// several option sets; errors count as output (their code and message).
//
//   node tools/compare_builds.js REFERENCE.node [CANDIDATE.node]
//
// CANDIDATE defaults to this checkout's build/morvane.node. Prints one line
// per difference and a count; exits 1 when anything differs.

const fs = require('node:fs');
const path = require('node:path');
const { emailDocument, frameworkDocument } = require('../bench/synthetic');

const root = path.join(__dirname, '..');
const [reference, candidate = path.join(root, 'build', 'morvane.node')] = process.argv.slice(2);
if (!reference) {
  console.error('usage: node tools/compare_builds.js REFERENCE.node [CANDIDATE.node]');
  process.exit(2);
}
const a = require(path.resolve(reference));
const b = require(path.resolve(candidate));

const OPTION_SETS = [
  { loadRemoteStylesheets: false },
  { loadRemoteStylesheets: false, minifyCss: true },
  { loadRemoteStylesheets: false, keepStyleTags: true, keepAtRules: true },
  { loadRemoteStylesheets: false, inlineStyleTags: false, extraCss: 'td { padding: 1px } .x, p { color: red !important }' },
  { loadRemoteStylesheets: false, keepPseudoRules: true, resolveCssVariables: true, stripImportant: true },
  { loadRemoteStylesheets: false, applyTableAttributes: true, minifyCss: true },
];

function documents() {
  const docs = [];
  const corpus = path.join(root, '..', 'shared', 'corpus', 'emails');
  for (const name of fs.readdirSync(corpus).sort()) {
    if (name.endsWith('.html')) docs.push([name, fs.readFileSync(path.join(corpus, name), 'utf8')]);
  }
  const examples = path.join(root, 'examples');
  for (const name of fs.readdirSync(examples).sort()) {
    if (name.endsWith('.html') && !name.includes('.expected.')) {
      docs.push([`examples/${name}`, fs.readFileSync(path.join(examples, name), 'utf8')]);
    }
  }
  for (const [elements, rules] of [[1000, 10], [1000, 1000], [10000, 100], [10000, 1000]]) {
    docs.push([`synthetic-${elements}x${rules}`, emailDocument({ elements, rules }).html]);
  }
  docs.push(['framework', frameworkDocument().html]);
  return docs;
}

function run(addon, html, options) {
  try {
    return addon.inline(html, options);
  } catch (err) {
    return `error ${err.code}: ${err.message}`;
  }
}

function firstDifference(x, y) {
  let i = 0;
  while (i < x.length && i < y.length && x[i] === y[i]) ++i;
  return i;
}

let compared = 0;
let differing = 0;
for (const [name, html] of documents()) {
  for (const options of OPTION_SETS) {
    const want = run(a, html, options);
    const got = run(b, html, options);
    ++compared;
    if (want === got) continue;
    ++differing;
    const at = firstDifference(want, got);
    console.log(`${name} ${JSON.stringify(options)}: differs at ${at}\n` +
      `  reference: ${JSON.stringify(want.slice(Math.max(0, at - 40), at + 80))}\n` +
      `  candidate: ${JSON.stringify(got.slice(Math.max(0, at - 40), at + 80))}`);
  }
}
console.log(`${compared} outputs compared, ${differing} differ`);
process.exit(differing === 0 ? 0 : 1);
