#!/usr/bin/env node
'use strict';
// What the email options cost: inline() on every corpus email with no new
// option, with each of keepPseudoRules, resolveCssVariables,
// applyTableAttributes, stripImportant and codeBlocks alone, and with all of
// them, side by side in one run.
//
//   node bench/email_options.js [--quick] [filter]
//
// Printed: per email, the median ms per call with no new option and each
// mode's time relative to it; then the geometric means over the corpus.
// Rounds rotate the modes, so a burst of load from elsewhere falls on all
// of them alike; on a shared machine the ratios are the figures to compare.

const fs = require('node:fs');
const path = require('node:path');
const morvane = require('..');

const CORPUS_DIR = path.join(__dirname, '..', '..', 'shared', 'corpus', 'emails');
const BASE = { loadRemoteStylesheets: false, keepAtRules: true };
const MODES = {
  none: {},
  pseudo: { keepPseudoRules: true },
  vars: { resolveCssVariables: true },
  table: { applyTableAttributes: true },
  strip: { stripImportant: true },
  code: { codeBlocks: true },
  all: { keepPseudoRules: true, resolveCssVariables: true, applyTableAttributes: true, stripImportant: true,
    codeBlocks: true },
};

const args = process.argv.slice(2);
const quick = args.includes('--quick');
const filter = args.find((a) => !a.startsWith('--'));
const BATCH_MS = quick ? 5 : 20;
const ROUNDS = quick ? 3 : 15;

const now = () => Number(process.hrtime.bigint()) / 1e6;
let sink = 0;

function median(values) {
  const s = [...values].sort((a, b) => a - b);
  const mid = s.length >> 1;
  return s.length % 2 ? s[mid] : (s[mid - 1] + s[mid]) / 2;
}
const geomean = (xs) => Math.exp(xs.reduce((sum, x) => sum + Math.log(x), 0) / xs.length);

// Median ms per call of each mode on one email.
function time(html) {
  const names = Object.keys(MODES);
  const fns = names.map((name) => {
    const options = { ...BASE, ...MODES[name] };
    return () => morvane.inline(html, options);
  });
  // Warm-up, which also sizes each mode's batch.
  const batch = fns.map((fn) => {
    const t0 = now();
    let n = 0;
    do {
      sink += fn().length;
      n++;
    } while (now() - t0 < BATCH_MS);
    return n;
  });
  const samples = names.map(() => []);
  for (let round = 0; round < ROUNDS; round++) {
    for (let k = 0; k < names.length; k++) {
      const i = (k + round) % names.length;
      const t0 = now();
      for (let n = 0; n < batch[i]; n++) sink += fns[i]().length;
      samples[i].push((now() - t0) / batch[i]);
    }
  }
  return Object.fromEntries(names.map((name, i) => [name, median(samples[i])]));
}

function main() {
  const files = fs.readdirSync(CORPUS_DIR).filter((f) => f.endsWith('.html') && (!filter || f.includes(filter))).sort();
  const names = Object.keys(MODES);
  const header = ['email', 'none ms', ...names.slice(1).map((n) => `${n}/none`)];
  const rows = [];
  const ratios = names.slice(1).map(() => []);
  for (const file of files) {
    const ms = time(fs.readFileSync(path.join(CORPUS_DIR, file), 'utf8'));
    rows.push([file.replace(/\.html$/, ''), ms.none.toFixed(3),
      ...names.slice(1).map((n, i) => {
        ratios[i].push(ms[n] / ms.none);
        return (ms[n] / ms.none).toFixed(2);
      })]);
  }
  rows.push(['geometric mean', '', ...ratios.map((r) => geomean(r).toFixed(2))]);
  const all = [header, ...rows];
  const widths = header.map((_, i) => Math.max(...all.map((r) => r[i].length)));
  console.log(`options in every mode: ${JSON.stringify(BASE)}`);
  for (const r of all) console.log(r.map((c, i) => (i === 0 ? c.padEnd(widths[i]) : c.padStart(widths[i]))).join('  '));
  if (sink === 0) console.log();
}

main();
