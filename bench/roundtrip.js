'use strict';
// Round trip speed: morvane's inline() (parse, gather CSS, apply, serialize)
// against parse5's parse() + serialize() on the same inputs, in one run.
// Prints MB/s (10^6 bytes per second of input) for each, the ratio, and the
// synthetic document at two sizes to show that time grows linearly.
//
//   node bench/roundtrip.js [--runs N]

const fs = require('node:fs');
const path = require('node:path');
const { performance } = require('node:perf_hooks');
const { inline } = require('..');

const corpusDir = path.join(__dirname, '..', '..', 'shared', 'corpus', 'emails');
const runsArg = process.argv.indexOf('--runs');
const RUNS = runsArg > 0 ? Number(process.argv[runsArg + 1]) : 11;

function synthetic(bytes) {
  const head = '<!DOCTYPE html><html><head><meta charset="utf-8"><title>Synthetic</title><style>' +
    'body { margin: 0 } .row { width: 100% } .cell { padding: 8px; color: #333 }' +
    ' p.note { font-size: 13px; line-height: 1.4 } a { color: #06c } @media (max-width: 600px) { .cell { padding: 4px } }' +
    '</style></head><body>';
  const parts = [head];
  let size = head.length;
  for (let i = 0; size < bytes; i++) {
    const block =
      `<table class="row" role="presentation" cellpadding="0" cellspacing="0"><tr><td class="cell" align="left">` +
      `Item ${i} &amp; more \u2014 <a href="https://example.com/p/${i}?x=1&amp;y=2" target="_blank">link ${i}</a><br>` +
      `<img src="https://example.com/i/${i}.png" alt="image ${i}" width="64" height="64"></td></tr></table>\n` +
      `<p class="note" id="n${i}">Lorem ipsum dolor sit amet, consectetur adipiscing elit &lt;${i}&gt;&nbsp;` +
      `sed do eiusmod tempor incididunt ut labore et dolore magna aliqua.</p>\n<!-- block ${i} -->\n`;
    parts.push(block);
    size += Buffer.byteLength(block);
  }
  parts.push('</body></html>');
  return parts.join('');
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
}

// Median MB/s of `fn` over all `inputs` per run, after one warm-up run.
function measure(fn, inputs, runs) {
  const bytes = inputs.reduce((sum, s) => sum + Buffer.byteLength(s), 0);
  let sink = 0;
  for (const input of inputs) sink += fn(input).length;
  const rates = [];
  for (let r = 0; r < runs; r++) {
    const start = performance.now();
    for (const input of inputs) sink += fn(input).length;
    const seconds = (performance.now() - start) / 1000;
    rates.push(bytes / 1e6 / seconds);
  }
  if (sink === 0) throw new Error('empty output');
  return median(rates);
}

async function main() {
  const { parse, serialize } = await import('parse5');
  const ours = (html) => inline(html, { loadRemoteStylesheets: false });
  const peer = (html) => serialize(parse(html));

  const files = fs.readdirSync(corpusDir).filter((f) => f.endsWith('.html')).sort();
  const emails = files.map((f) => fs.readFileSync(path.join(corpusDir, f), 'utf8'));
  const rows = [];
  const add = (name, inputs, runs) => {
    const a = measure(ours, inputs, runs);
    const b = measure(peer, inputs, runs);
    const bytes = inputs.reduce((sum, s) => sum + Buffer.byteLength(s), 0);
    rows.push({ input: name, 'size (KB)': (bytes / 1024).toFixed(0), 'morvane MB/s': a.toFixed(1),
      'parse5 MB/s': b.toFixed(1), ratio: (a / b).toFixed(2) });
  };

  add(`corpus (${emails.length} emails)`, emails, RUNS * 3);
  for (let i = 0; i < files.length; i++) add(`  ${files[i]}`, [emails[i]], RUNS * 3);
  add('synthetic 1 MB', [synthetic(1 << 20)], RUNS);
  add('synthetic 10 MB', [synthetic(10 << 20)], RUNS);
  console.table(rows);
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
