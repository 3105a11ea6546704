'use strict';
// Throughput on the thread pool: the 28 corpus emails inlined 100 times
// each, one after another with inline() and with several inlineAsync()
// calls in flight. Run: node bench/threads.js [--quick]
//
// The concurrent runs should reach at least 0.7 x (pool threads in use, up
// to the cores) x the sequential throughput. Other processes on the machine
// lower the figures; the load average is printed with them.

const os = require('node:os');

// The pool is sized on first use; before that, this process may choose.
const cores = os.availableParallelism();
if (process.env.UV_THREADPOOL_SIZE === undefined) process.env.UV_THREADPOOL_SIZE = String(cores);
const poolSize = Math.min(Math.max(Number.parseInt(process.env.UV_THREADPOOL_SIZE, 10) || 1, 1), 1024);

const fs = require('node:fs');
const path = require('node:path');
const morvane = require('..');

const quick = process.argv.includes('--quick');
const ROUNDS = quick ? 10 : 100;
const OPTIONS = { loadRemoteStylesheets: false };

const corpus = path.join(__dirname, '..', '..', 'shared', 'corpus', 'emails');
const emails = fs.readdirSync(corpus).filter((n) => n.endsWith('.html')).sort()
  .map((n) => fs.readFileSync(path.join(corpus, n), 'utf8'));
const jobs = [];
for (let r = 0; r < ROUNDS; r++) jobs.push(...emails);
const bytes = jobs.reduce((sum, html) => sum + Buffer.byteLength(html), 0);

const now = () => Number(process.hrtime.bigint()) / 1e6;

function sequential() {
  const start = now();
  for (const html of jobs) morvane.inline(html, OPTIONS);
  return now() - start;
}

// Keeps `inFlight` calls going until every job has been started.
async function concurrent(inFlight) {
  let next = 0;
  const lane = async () => {
    while (next < jobs.length) await morvane.inlineAsync(jobs[next++], OPTIONS);
  };
  const start = now();
  await Promise.all(Array.from({ length: inFlight }, lane));
  return now() - start;
}

async function main() {
  // Warm-up: the pool's threads start, the allocator's heaps grow.
  for (const html of emails) morvane.inline(html, OPTIONS);
  await Promise.all(emails.map((html) => morvane.inlineAsync(html, OPTIONS)));

  const loadBefore = os.loadavg()[0];
  const rows = [];
  const baseMs = sequential();
  const base = jobs.length / (baseMs / 1000);
  rows.push({ mode: 'inline, sequential', inFlight: 1, ms: baseMs, threads: 1 });
  for (const inFlight of [...new Set([4, 8, poolSize])].sort((a, b) => a - b)) {
    const ms = await concurrent(inFlight);
    rows.push({ mode: 'inlineAsync', inFlight, ms, threads: Math.min(inFlight, poolSize, cores) });
  }
  const loadAfter = os.loadavg()[0];

  console.log(`${jobs.length} calls (${emails.length} emails x ${ROUNDS}), ${(bytes / 1e6).toFixed(1)} MB of HTML`);
  console.log(`cores ${cores}, pool threads ${poolSize}, load average ${loadBefore.toFixed(1)} before, ` +
    `${loadAfter.toFixed(1)} after`);
  console.log('');
  console.log('| mode | in flight | time ms | calls/s | MB/s | speed-up | target | |');
  console.log('|---|---:|---:|---:|---:|---:|---:|---|');
  for (const row of rows) {
    const rate = jobs.length / (row.ms / 1000);
    const speedUp = rate / base;
    const target = row.threads === 1 ? 1 : 0.7 * row.threads;
    const verdict = row.threads === 1 ? '' : speedUp >= target ? 'ok' : 'below target';
    console.log(`| ${row.mode} | ${row.inFlight} | ${row.ms.toFixed(0)} | ${rate.toFixed(0)} | ` +
      `${(bytes / 1e6 / (row.ms / 1000)).toFixed(0)} | ${speedUp.toFixed(2)}x | ${target.toFixed(1)}x | ${verdict} |`);
  }
}

main();
