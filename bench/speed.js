#!/usr/bin/env node
'use strict';
// Speed and memory of inline() against its floor and against parse5, side by
// side in one run.
//
//   node bench/speed.js [--quick] [filter]
//   node bench/speed.js --call CASE MODE [COUNT]   (one case, for profilers)
//   node bench/speed.js --emit CASE FILE           (writes a case's HTML)
//
// Modes, each timed on the same input within the same rounds:
//   inline  inline(html, { loadRemoteStylesheets: false })
//   floor   the same with inlineStyleTags: false: parse and serialize only
//   parse5  parse5's serialize(parse(html)), the round trip of a JS parser
//
// Printed, in order:
//   1. Every corpus email (../shared/corpus/emails) and the framework case:
//      median ms per call for each mode, inline/floor, parse5/floor, MB/s
//      (10^6 input bytes per second), and the geometric means over the corpus.
//   2. The synthetic email at 1k, 10k, 100k and 300k elements with 1,000
//      rules, in the same columns.
//   3. A scaling table, 1k/10k/100k/300k elements x 10/100/1,000 rules:
//      inline and floor ms, their ratio, floor MB/s, and time per byte
//      relative to 10k elements at the same rule count (1.00 = linear).
//   4. Peak memory of one call, each in a fresh child process: peak resident
//      memory during the call minus the resident memory just before it (the
//      module loaded and warmed by a tiny call, the input built, garbage
//      collected), as a multiple of the input, with the page faults of the
//      call; per size at 100 rules, the 150k-element/100-rule case, and
//      200,000 <p></p> under one `*` rule with 50 declarations, per element x
//      declaration pair and as a multiple of the output.
//   5. A summary against the performance targets, as a Markdown table.
// A filter runs only section 1, for the documents whose name contains it.
// --quick runs a short smoke version: few rounds, 1k and 10k elements only,
// the style-map case with 20,000 elements.
//
// Cases (for a filter, --call and --emit): a corpus file name, `framework`,
// `synthetic-<elements>x<rules>`, `stylemap-<elements>x<declarations>`, and
// `corpus` (--call only: every email in turn).
//
// The synthetic email (bench/synthetic.js has the details) is deterministic:
// a fixed-seed generator builds nested email tables (wrapper, 600px
// sections, rows of text, buttons, two-column image/text tables, lists,
// spacers) of the requested element count, about 40 bytes per element, with
// classes drawn from a 300-name vocabulary (a few on many elements, most on
// few) and ids on about 3% of the elements; and a stylesheet of exactly the
// requested rule count whose shapes are drawn from a weighted table: single
// class, tag.class, descendant chains (`.a .b td`), child (`>`), `:hover`
// and other never-inlined pseudo rules, structural pseudo-classes,
// attribute selectors, ids, type selectors, selector lists, compound
// classes, one `*` rule, 1-4 declarations each with `!important` sprinkled,
// and a few rules inside `@media`. For one element count the body is the
// same at every rule count.
//
// Timing: a warm-up, then rounds in which every mode runs one batch of calls
// (about 20 ms of them, at least one call), in an order that rotates each
// round, so that a burst of load from elsewhere falls on all modes alike.
// The figure per mode is the median over the rounds of the time per call of
// its batch. A call slower than a second makes its first call count as a
// sample. On a shared machine absolute times drift with the load; the ratios
// within one run are the figures to compare.

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const morvane = require('..');
const { emailDocument, styleMapDocument, frameworkDocument } = require('./synthetic');

const INLINE = { loadRemoteStylesheets: false };
const FLOOR = { loadRemoteStylesheets: false, inlineStyleTags: false };
const CORPUS_DIR = path.join(__dirname, '..', '..', 'shared', 'corpus', 'emails');

const ELEMENT_SIZES = [1000, 10000, 100000, 300000];
const RULE_COUNTS = [10, 100, 1000];
const MEMORY_CASE = { elements: 150000, rules: 100 };
const STYLEMAP_CASE = { elements: 200000, declarations: 50 };

const TARGETS = {
  corpusRatio: 1.3, // inline / floor, geometric mean, at most
  corpusVsParse5: 15, // parse5 / floor, geometric mean, at least
  ratio10k: 2, // inline / floor at 10k x 1,000, at most
  ratio100k: 3, // at 100k x 1,000
  floorMBps: 80, // at every size, at least
  perByteDrift: 0.2, // floor time per byte, 10k -> 300k, at most this far from 10k
  floorMemory: 5, // peak added memory / input, 150k x 100
  inlineMemory: 8,
  bytesPerPair: 24, // stylemap case
  stylemapPeak: 3, // peak added memory / output
};

// ---------------------------------------------------------------- cases

function corpusFiles() {
  return fs.readdirSync(CORPUS_DIR).filter((f) => f.endsWith('.html')).sort();
}

// The HTML of a named case.
function caseHtml(name) {
  let m;
  if (name === 'framework') return frameworkDocument().html;
  if ((m = /^synthetic-(\d+)x(\d+)$/.exec(name))) return emailDocument({ elements: +m[1], rules: +m[2] }).html;
  if ((m = /^stylemap-(\d+)x(\d+)$/.exec(name))) return styleMapDocument({ elements: +m[1], declarations: +m[2] }).html;
  const file = path.join(CORPUS_DIR, name);
  if (fs.existsSync(file)) return fs.readFileSync(file, 'utf8');
  throw new Error(`unknown case ${name}: a corpus file name, framework, synthetic-ExR or stylemap-ExD`);
}

async function modeFunctions() {
  const { parse, serialize } = await import('parse5');
  return {
    inline: (html) => morvane.inline(html, INLINE),
    floor: (html) => morvane.inline(html, FLOOR),
    parse5: (html) => serialize(parse(html)),
  };
}

// ---------------------------------------------------------------- timing

const now = () => Number(process.hrtime.bigint()) / 1e6;
let sink = 0;

// Median ms per call of each entry ({ key, html, fn }), timed side by side.
function timeTogether(entries, budget) {
  const samples = new Map(entries.map((e) => [e.key, []]));
  const output = new Map();
  const batch = new Map();
  let slowest = 0;
  // Warm-up: a first call, then enough calls to fill one batch, which also
  // sizes the batches so that fast calls are timed over many repetitions.
  for (const { key, html, fn } of entries) {
    const t0 = now();
    const out = fn(html);
    const first = now() - t0;
    output.set(key, Buffer.byteLength(out));
    sink += out.length;
    slowest = Math.max(slowest, first);
    samples.get(key).push(first);
    const t1 = now();
    let n = 0;
    while (now() - t1 < budget.batchMs && first < budget.batchMs) {
      sink += fn(html).length;
      n++;
    }
    const each = n ? (now() - t1) / n : first;
    batch.set(key, Math.max(1, Math.round(budget.batchMs / each)));
  }
  // The warm-up is dropped unless a call took more than a second: then there
  // is nothing left to warm and the first call is worth keeping.
  let rounds = 1;
  if (slowest <= 1000) {
    for (const list of samples.values()) list.length = 0;
    rounds = 0;
  }
  const measureStart = now();
  for (;;) {
    for (let i = 0; i < entries.length; i++) {
      const { key, html, fn } = entries[(i + rounds) % entries.length];
      const n = batch.get(key);
      const t0 = now();
      for (let k = 0; k < n; k++) sink += fn(html).length;
      samples.get(key).push((now() - t0) / n);
    }
    rounds++;
    const elapsed = now() - measureStart;
    if (rounds >= budget.minRounds && elapsed >= budget.minMs) break;
    if (rounds >= 3 && elapsed >= budget.maxMs) break;
  }
  const ms = {};
  for (const [key, list] of samples) ms[key] = median(list);
  return { ms, output: Object.fromEntries(output) };
}

// The modes side by side on one document.
function sideBySide(html, modes, fns, budget) {
  return timeTogether(modes.map((mode) => ({ key: mode, html, fn: fns[mode] })), budget);
}

function median(values) {
  const s = [...values].sort((a, b) => a - b);
  const mid = s.length >> 1;
  return s.length % 2 ? s[mid] : (s[mid - 1] + s[mid]) / 2;
}
const geomean = (xs) => Math.exp(xs.reduce((sum, x) => sum + Math.log(x), 0) / xs.length);
const mbps = (bytes, ms) => bytes / 1e6 / (ms / 1e3);

// ---------------------------------------------------------------- printing

// Prints rows (arrays of cells) under a header; the first column is left
// aligned, the others right aligned.
function printTable(header, rows) {
  const all = [header, ...rows].map((r) => r.map(String));
  const widths = header.map((_, i) => Math.max(...all.map((r) => (r[i] ?? '').length)));
  for (const r of all) console.log(r.map((c, i) => (i === 0 ? c.padEnd(widths[i]) : c.padStart(widths[i]))).join('  '));
  console.log();
}
const f1 = (x) => x.toFixed(1);
const f2 = (x) => x.toFixed(2);
const ms = (x) => (x >= 100 ? x.toFixed(0) : x >= 10 ? x.toFixed(1) : x.toFixed(3));
const kib = (bytes) => (bytes / 1024).toFixed(1);
const mib = (bytes) => (bytes / 1048576).toFixed(bytes < 10 * 1048576 ? 2 : 1);
const sizeName = (n) => (n >= 1000 ? `${n / 1000}k` : String(n));

function documentRow(name, bytes, t) {
  return [name, kib(bytes), ms(t.inline), ms(t.floor), ms(t.parse5), f2(t.inline / t.floor) + 'x',
    f1(t.parse5 / t.floor) + 'x', f1(mbps(bytes, t.inline)), f1(mbps(bytes, t.floor)), f1(mbps(bytes, t.parse5))];
}
const DOCUMENT_HEADER = ['document', 'KiB', 'inline ms', 'floor ms', 'parse5 ms', 'inline/floor', 'parse5/floor',
  'inline MB/s', 'floor MB/s', 'parse5 MB/s'];

// ---------------------------------------------------------------- sections

function corpusSection(fns, budget, filter) {
  console.log('1. Corpus emails and the framework case (median ms per call)\n');
  const rows = [];
  const ratios = [];
  const vsParse5 = [];
  const rates = { inline: [], floor: [], parse5: [] };
  const total = { bytes: 0, inline: 0, floor: 0, parse5: 0 };
  const names = [...corpusFiles(), 'framework'].filter((n) => !filter || n.includes(filter));
  for (const name of names) {
    const html = caseHtml(name);
    const bytes = Buffer.byteLength(html);
    let t;
    try {
      t = sideBySide(html, ['inline', 'floor', 'parse5'], fns, budget).ms;
    } catch (err) {
      rows.push([name, kib(bytes), `error: ${err.message}`]);
      continue;
    }
    rows.push(documentRow(name, bytes, t));
    if (name === 'framework') continue;
    ratios.push(t.inline / t.floor);
    vsParse5.push(t.parse5 / t.floor);
    for (const mode of Object.keys(rates)) {
      rates[mode].push(mbps(bytes, t[mode]));
      total[mode] += t[mode];
    }
    total.bytes += bytes;
  }
  if (ratios.length) {
    rows.push(['geometric mean (corpus)', '', '', '', '', f2(geomean(ratios)) + 'x', f1(geomean(vsParse5)) + 'x',
      f1(geomean(rates.inline)), f1(geomean(rates.floor)), f1(geomean(rates.parse5))]);
    rows.push(['all emails, one call each', kib(total.bytes), ms(total.inline), ms(total.floor), ms(total.parse5),
      f2(total.inline / total.floor) + 'x', f1(total.parse5 / total.floor) + 'x', f1(mbps(total.bytes, total.inline)),
      f1(mbps(total.bytes, total.floor)), f1(mbps(total.bytes, total.parse5))]);
    rows.push(['median (corpus)', '', '', '', '', f2(median(ratios)) + 'x', f1(median(vsParse5)) + 'x',
      f1(median(rates.inline)), f1(median(rates.floor)), f1(median(rates.parse5))]);
  }
  printTable(DOCUMENT_HEADER, rows);
  return ratios.length ? { ratio: geomean(ratios), vsParse5: geomean(vsParse5), emails: ratios.length } : null;
}

function syntheticSections(fns, budget, sizes) {
  // Every document times inline and floor side by side (the 1,000-rule
  // documents parse5 too), for the ratios.
  const grid = new Map();
  const documents = [];
  for (const elements of sizes) {
    for (const rules of RULE_COUNTS) {
      const doc = emailDocument({ elements, rules });
      const key = `${elements}x${rules}`;
      const modes = rules === 1000 ? ['inline', 'floor', 'parse5'] : ['inline', 'floor'];
      const { ms: t, output } = sideBySide(doc.html, modes, fns, budget);
      grid.set(key, { elements: doc.elements, rules, bytes: Buffer.byteLength(doc.html), t, output: output.inline });
      documents.push({ key, html: doc.html, fn: fns.floor });
    }
  }
  // Then the floors of all documents side by side, so that time per byte is
  // compared across sizes under the same load.
  const floors = timeTogether(documents, budget).ms;
  for (const [key, g] of grid) g.floor = floors[key];

  console.log('2. Synthetic email, 1,000 rules (median ms per call)\n');
  const rows = sizes.map((e) => {
    const g = grid.get(`${e}x1000`);
    return documentRow(`synthetic-${e}x1000`, g.bytes, g.t);
  });
  printTable(DOCUMENT_HEADER, rows);

  console.log('3. Scaling (median ms per call). inline/floor: side by side per document; floor MB/s and time per\n' +
    'byte (t/B, relative to 10k elements at the same rule count, 1.00 = linear): all floors side by side\n');
  const scaling = [];
  for (const rules of RULE_COUNTS) {
    const base = grid.get(`10000x${rules}`);
    for (const elements of sizes) {
      const g = grid.get(`${elements}x${rules}`);
      const perByte = (t, t0) => (base ? f2((t / g.bytes) / (t0 / base.bytes)) : '-');
      scaling.push([sizeName(elements), rules, g.elements, kib(g.bytes), ms(g.t.inline), ms(g.t.floor),
        f2(g.t.inline / g.t.floor) + 'x', f1(mbps(g.bytes, g.floor)), perByte(g.floor, base && base.floor),
        perByte(g.t.inline, base && base.t.inline), f2(g.output / g.bytes)]);
    }
  }
  printTable(['elements', 'rules', 'count', 'KiB', 'inline ms', 'floor ms', 'inline/floor', 'floor MB/s',
    'floor t/B', 'inline t/B', 'out/in'], scaling);
  return grid;
}

// Runs one call in a fresh process and returns what it measured.
function memoryChild(spec, mode) {
  const child = spawnSync(process.execPath, ['--expose-gc', __filename, '--memory-child', JSON.stringify(spec), mode],
    { encoding: 'utf8', maxBuffer: 1 << 20 });
  if (child.status !== 0) throw new Error(`memory child failed: ${child.stderr || child.signal}`);
  return JSON.parse(child.stdout);
}

function memorySection(sizes, stylemapElements) {
  console.log('4. Peak memory of one call, fresh process (peak RSS during the call minus RSS before it)\n');
  const rows = [];
  const results = {};
  const cases = [
    ...sizes.map((elements) => ({ kind: 'synthetic', elements, rules: 100 })),
    { kind: 'synthetic', ...MEMORY_CASE },
  ];
  let exact = true;
  for (const spec of cases) {
    for (const mode of ['floor', 'inline']) {
      const r = memoryChild(spec, mode);
      exact &&= r.peakReset;
      const key = `synthetic-${spec.elements}x${spec.rules}`;
      results[`${key}:${mode}`] = r;
      rows.push([key, mode, mib(r.input), mib(r.output), ms(r.callMs), mib(r.added), f1(r.added / r.input) + 'x',
        r.faults, '', '']);
    }
  }
  const spec = { kind: 'stylemap', elements: stylemapElements, declarations: STYLEMAP_CASE.declarations };
  for (const mode of ['floor', 'inline']) {
    const r = memoryChild(spec, mode);
    exact &&= r.peakReset;
    const key = `stylemap-${spec.elements}x${spec.declarations}`;
    results[`stylemap:${mode}`] = { ...r, pairs: spec.elements * spec.declarations };
    rows.push([key, mode, mib(r.input), mib(r.output), ms(r.callMs), mib(r.added), f1(r.added / r.input) + 'x',
      r.faults, ...(mode === 'inline' ? [f1(r.added / (spec.elements * spec.declarations)), f2(r.added / r.output) + 'x'] : ['', ''])]);
  }
  printTable(['case', 'mode', 'in MiB', 'out MiB', 'call ms', 'added MiB', 'x input', 'page faults', 'B/pair',
    'x output'], rows);
  if (!exact) console.log('(the peak could not be reset before the call: figures are upper bounds)\n');
  return results;
}

function summarySection(corpus, grid, memory, quick) {
  const rows = [];
  const verdict = (ok) => (ok === null ? 'n/a' : ok ? 'met' : 'not met');
  const missing = quick ? 'not run (--quick)' : 'not run';
  if (corpus) {
    rows.push([`corpus (${corpus.emails} emails), \`inline\` vs floor, geometric mean`, `${f2(corpus.ratio)}x the floor`,
      `<= ${TARGETS.corpusRatio}x`, verdict(corpus.ratio <= TARGETS.corpusRatio)]);
    rows.push(['corpus, floor vs parse5 parse+serialize', `${f1(corpus.vsParse5)}x faster`,
      `>= ${TARGETS.corpusVsParse5}x faster`, verdict(corpus.vsParse5 >= TARGETS.corpusVsParse5)]);
  }
  for (const [elements, target] of [[10000, TARGETS.ratio10k], [100000, TARGETS.ratio100k]]) {
    const g = grid && grid.get(`${elements}x1000`);
    const label = `synthetic ${elements.toLocaleString('en')} elements x 1,000 rules`;
    if (!g) {
      rows.push([label, missing, `<= ${target}x the floor`, 'n/a']);
      continue;
    }
    const ratio = g.t.inline / g.t.floor;
    const time = g.t.inline >= 1000 ? `${(g.t.inline / 1000).toFixed(2)} s` : `${ms(g.t.inline)} ms`;
    rows.push([label, `${time}, ${f1(ratio)}x the floor`, `<= ${target}x the floor`, verdict(ratio <= target)]);
  }
  const floorSizes = [10000, 100000, 300000];
  if (grid && floorSizes.every((e) => grid.has(`${e}x10`))) {
    // The slowest rule count at each size, and the range of time per byte
    // relative to 10k over all rule counts.
    const rates = floorSizes.map((e) => Math.min(...RULE_COUNTS.map((r) => {
      const g = grid.get(`${e}x${r}`);
      return mbps(g.bytes, g.floor);
    })));
    const perByte = [];
    for (const r of RULE_COUNTS) {
      const base = grid.get(`10000x${r}`);
      for (const e of floorSizes) {
        const g = grid.get(`${e}x${r}`);
        perByte.push((g.floor / g.bytes) / (base.floor / base.bytes));
      }
    }
    const low = Math.min(...perByte);
    const high = Math.max(...perByte);
    rows.push(['floor on synthetic documents, 10k -> 100k -> 300k elements',
      `${rates.map((x) => x.toFixed(0)).join(' -> ')} MB/s of input; time per byte ${f2(low)}-${f2(high)}x that at 10k`,
      `>= ${TARGETS.floorMBps} MB/s at every size, time per byte within ${TARGETS.perByteDrift * 100} % from 10k to 300k`,
      verdict(rates.every((x) => x >= TARGETS.floorMBps) && low >= 1 - TARGETS.perByteDrift && high <= 1 + TARGETS.perByteDrift)]);
  } else {
    rows.push(['floor on synthetic documents, 10k -> 100k -> 300k elements', missing,
      `>= ${TARGETS.floorMBps} MB/s at every size, time per byte within ${TARGETS.perByteDrift * 100} %`, 'n/a']);
  }
  const key = `synthetic-${MEMORY_CASE.elements}x${MEMORY_CASE.rules}`;
  const floorMem = memory && memory[`${key}:floor`];
  const inlineMem = memory && memory[`${key}:inline`];
  if (floorMem && inlineMem) {
    const fx = floorMem.added / floorMem.input;
    const ix = inlineMem.added / inlineMem.input;
    rows.push([`peak added memory, one call on a ${mib(floorMem.input)} MiB synthetic document (150k elements, 100 rules), fresh process`,
      `floor ${mib(floorMem.added)} MiB (${f1(fx)}x input), \`inline\` ${mib(inlineMem.added)} MiB (${f1(ix)}x input)`,
      `floor <= ${TARGETS.floorMemory}x input, \`inline\` <= ${TARGETS.inlineMemory}x input`,
      verdict(fx <= TARGETS.floorMemory && ix <= TARGETS.inlineMemory)]);
  }
  const sm = memory && memory['stylemap:inline'];
  if (sm) {
    const perPair = sm.added / sm.pairs;
    const peak = sm.added / sm.output;
    rows.push([`style maps: ${(sm.pairs / STYLEMAP_CASE.declarations).toLocaleString('en')} \`<p></p>\` (${mib(sm.input)} MiB) under one \`*\` rule with ${STYLEMAP_CASE.declarations} declarations`,
      `${mib(sm.added)} MiB added (${f1(perPair)} bytes per element x declaration pair; ${f2(peak)}x the ${mib(sm.output)} MiB output)`,
      `<= ${TARGETS.bytesPerPair} bytes per pair, peak <= ${TARGETS.stylemapPeak}x the output`,
      verdict(perPair <= TARGETS.bytesPerPair && peak <= TARGETS.stylemapPeak)]);
  }
  console.log('5. Summary against the targets\n');
  console.log('| work | measured now | target | |');
  console.log('|---|---|---|---|');
  for (const r of rows) console.log(`| ${r.join(' | ')} |`);
  console.log();
}

// ---------------------------------------------------------------- child and driver modes

// /proc/self/status in bytes: current and peak resident memory.
function residentMemory() {
  try {
    const status = fs.readFileSync('/proc/self/status', 'utf8');
    const kib = (field) => Number(new RegExp(`${field}:\\s+(\\d+)`).exec(status)[1]) * 1024;
    return { rss: kib('VmRSS'), peak: kib('VmHWM') };
  } catch {
    return { rss: process.memoryUsage().rss, peak: process.resourceUsage().maxRSS * 1024 };
  }
}

// Makes the current resident memory the peak, so that the peak read after
// the call belongs to the call alone (Linux: writing 5 to clear_refs).
function resetPeak() {
  try {
    fs.writeFileSync('/proc/self/clear_refs', '5');
    return true;
  } catch {
    return false;
  }
}

function runMemoryChild(spec, mode) {
  const html = spec.kind === 'stylemap' ? styleMapDocument(spec).html : emailDocument(spec).html;
  const options = mode === 'inline' ? INLINE : FLOOR;
  morvane.inline('<p>warm</p>', options);
  global.gc();
  global.gc();
  const peakReset = resetPeak();
  const before = residentMemory();
  const faults = process.resourceUsage().minorPageFault;
  const t0 = now();
  const out = morvane.inline(html, options);
  const callMs = now() - t0;
  const after = residentMemory();
  const result = {
    input: Buffer.byteLength(html),
    output: Buffer.byteLength(out),
    before: before.rss,
    added: Math.max(0, after.peak - (peakReset ? before.rss : Math.max(before.rss, before.peak))),
    faults: process.resourceUsage().minorPageFault - faults,
    callMs,
    peakReset,
  };
  process.stdout.write(JSON.stringify(result));
}

async function runCalls(name, mode, count) {
  const fns = await modeFunctions();
  const fn = fns[mode];
  if (!fn) throw new Error(`unknown mode ${mode}: inline, floor or parse5`);
  const inputs = name === 'corpus' ? corpusFiles().map(caseHtml) : [caseHtml(name)];
  const t0 = now();
  for (let i = 0; i < count; i++) for (const html of inputs) sink += fn(html).length;
  console.error(`${name} ${mode}: ${count} x ${inputs.length} calls in ${(now() - t0).toFixed(1)} ms`);
}

// ---------------------------------------------------------------- main

async function main() {
  const args = process.argv.slice(2);
  if (args[0] === '--memory-child') return runMemoryChild(JSON.parse(args[1]), args[2]);
  if (args[0] === '--call') return runCalls(args[1], args[2], Number(args[3] ?? 1));
  if (args[0] === '--emit') return fs.writeFileSync(args[2], caseHtml(args[1]));

  const quick = args.includes('--quick');
  const filter = args.find((a) => !a.startsWith('--'));
  const budget = quick ? { minRounds: 3, minMs: 100, maxMs: 1000, batchMs: 5 } : { minRounds: 11, minMs: 1000, maxMs: 8000, batchMs: 20 };
  const fns = await modeFunctions();
  const load = () => os.loadavg().map((x) => x.toFixed(2)).join(' ');
  console.log(`morvane ${morvane.version()}, node ${process.version}, ${os.cpus().length} CPUs; ` +
    `load average ${load()}${quick ? '; --quick' : ''}\n`);

  const corpus = corpusSection(fns, budget, filter);
  if (filter) return;
  const sizes = quick ? ELEMENT_SIZES.slice(0, 2) : ELEMENT_SIZES;
  const grid = syntheticSections(fns, budget, sizes);
  const memory = memorySection(quick ? sizes.slice(0, 2) : sizes, quick ? 20000 : STYLEMAP_CASE.elements);
  summarySection(corpus, grid, memory, quick);
  console.log(`load average at the end ${load()}`);
  if (sink === 0) throw new Error('no output');
}

main().catch((err) => {
  console.error(err);
  process.exit(1);
});
