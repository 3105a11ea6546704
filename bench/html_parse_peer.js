#!/usr/bin/env node
// The peer figures for bench_html_parse: parse5's document parser over the
// same inputs, printed in the same "<name>\t<bytes>\t<MB/s>" lines.
//
//   node bench/html_parse_peer.js [--seconds S] [--synthetic FILE] [--file FILE]...
'use strict';

const fs = require('node:fs');
const path = require('node:path');

function measure(parse, html, seconds) {
  parse(html); // warm-up
  const bytes = Buffer.byteLength(html, 'utf8');
  let iterations = 0;
  const start = process.hrtime.bigint();
  let elapsed = 0;
  do {
    parse(html);
    iterations++;
    elapsed = Number(process.hrtime.bigint() - start) / 1e9;
  } while (elapsed < seconds || iterations < 3);
  return (bytes * iterations) / elapsed / 1e6;
}

async function main() {
  const { parse } = await import('parse5');
  let seconds = 0.3;
  let synthetic = null;
  const files = [];
  const args = process.argv.slice(2);
  for (let i = 0; i < args.length; i++) {
    if (args[i] === '--seconds') seconds = Number(args[++i]);
    else if (args[i] === '--synthetic') synthetic = args[++i];
    else if (args[i] === '--file') files.push(args[++i]);
  }
  if (files.length === 0) {
    const dir = path.join(__dirname, '..', '..', 'shared', 'corpus', 'emails');
    for (const name of fs.readdirSync(dir).sort()) {
      if (name.endsWith('.html') || name.endsWith('.htm')) files.push(path.join(dir, name));
    }
  }
  // Let the JIT settle on every input before anything is timed.
  const texts = files.map((file) => fs.readFileSync(file, 'utf8'));
  for (let round = 0; round < 5; round++) for (const html of texts) parse(html);
  const rates = [];
  for (const file of files) {
    // The file is read as UTF-8 text, as a caller of either parser holds it.
    const html = fs.readFileSync(file, 'utf8');
    const rate = measure(parse, html, seconds);
    rates.push(rate);
    console.log(`${path.basename(file)}\t${Buffer.byteLength(html)}\t${rate.toFixed(1)}`);
  }
  if (rates.length) {
    const sorted = [...rates].sort((a, b) => a - b);
    const n = sorted.length;
    const median = n % 2 ? sorted[(n - 1) / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
    console.log(`median\t-\t${median.toFixed(1)}`);
  }
  if (synthetic) {
    const html = fs.readFileSync(synthetic, 'utf8');
    const before = process.memoryUsage().rss;
    console.log(`synthetic-10MB\t${Buffer.byteLength(html)}\t${measure(parse, html, seconds).toFixed(1)}`);
    console.log(`rss-after-10MB-MB\t-\t${(Math.max(before, process.memoryUsage().rss) / 1048576).toFixed(1)}`);
  }
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
