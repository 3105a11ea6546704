'use strict';
// Throughput on the thread pool: the 28 corpus emails inlined 100 times
// each, one after another with inline() and with 4, 8, pool-size and four
// times pool-size inlineAsync() calls in flight. Run: node bench/threads.js
// [--quick]
//
// Every mode runs several times, the modes taking turns, and the median
// of each is reported, so that a burst of load from other processes does
// not land on one mode only. The concurrent runs should reach at least
// 0.7 x (pool threads in use, up to the cores) x the sequential throughput;
// other processes on the machine lower what is reachable, so the load
// average is printed with the figures.

const os = require('node:os');

// The pool is sized on first use; before that, this process may choose.
const cores = os.availableParallelism();
if (process.env.UV_THREADPOOL_SIZE === undefined) process.env.UV_THREADPOOL_SIZE = String(cores);
const poolSize = Math.min(Math.max(Number.parseInt(process.env.UV_THREADPOOL_SIZE, 10) || 1, 1), 1024);

const fs = require('node:fs');
const path = require('node:path');
const morvane = require('..');

const quick = process.argv.includes('--quick');
const ROUNDS = quick ? 20 : 100;
const REPEATS = quick ? 3 : 5;
const OPTIONS = { loadRemoteStylesheets: false };

const corpus = path.join(__dirname, '..', '..', 'shared', 'corpus', 'emails');
const emails = fs.readdirSync(corpus).filter((n) => n.endsWith('.html')).sort()
  .map((n) => fs.readFileSync(path.join(corpus, n), 'utf8'));
const jobs = [];
for (let r = 0; r < ROUNDS; r++) jobs.push(...emails);
const bytes = jobs.reduce((sum, html) => sum + Buffer.byteLength(html), 0);

const now = () => Number(process.hrtime.bigint()) / 1e6;

async function sequential() {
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

const median = (values) => [...values].sort((a, b) => a - b)[values.length >> 1];

async function main() {
  // Warm-up: the pool's threads start, the allocator's heaps grow.
  for (const html of emails) morvane.inline(html, OPTIONS);
  await Promise.all(emails.map((html) => morvane.inlineAsync(html, OPTIONS)));

  const modes = [{ name: 'inline, sequential', inFlight: 1, threads: 1, run: sequential, times: [] }];
  for (const inFlight of [...new Set([4, 8, poolSize])].sort((a, b) => a - b)) {
    modes.push({ name: 'inlineAsync', inFlight, threads: Math.min(inFlight, poolSize, cores),
      run: () => concurrent(inFlight), times: [] });
  }
  // More calls than threads: no thread waits for the next call to arrive.
  modes.push({ name: 'inlineAsync, pool kept busy', inFlight: 4 * poolSize, threads: Math.min(poolSize, cores),
    run: () => concurrent(4 * poolSize), times: [] });
  const loadBefore = os.loadavg()[0];
  for (let i = 0; i < REPEATS; i++) {
    for (const mode of modes) mode.times.push(await mode.run());
  }
  const loadAfter = os.loadavg()[0];

  console.log(`${jobs.length} calls per run (${emails.length} emails x ${ROUNDS}), ` +
    `${(bytes / 1e6).toFixed(1)} MB of HTML; median of ${REPEATS} runs per mode`);
  console.log(`cores ${cores}, pool threads ${poolSize}, load average ${loadBefore.toFixed(1)} before, ` +
    `${loadAfter.toFixed(1)} after`);
  console.log('');
  console.log('| mode | in flight | time ms | calls/s | MB/s | speed-up | target | |');
  console.log('|---|---:|---:|---:|---:|---:|---:|---|');
  const base = median(modes[0].times);
  for (const mode of modes) {
    const ms = median(mode.times);
    const speedUp = base / ms;
    const target = 0.7 * mode.threads;
    const verdict = mode.threads === 1 ? '' : speedUp >= target ? 'ok' : 'below target';
    console.log(`| ${mode.name} | ${mode.inFlight} | ${ms.toFixed(0)} | ${(jobs.length / (ms / 1000)).toFixed(0)} | ` +
      `${(bytes / 1e6 / (ms / 1000)).toFixed(0)} | ${speedUp.toFixed(2)}x | ` +
      `${mode.threads === 1 ? '' : `${target.toFixed(1)}x`} | ${verdict} |`);
  }
  const { rss, external } = process.memoryUsage();
  console.log('');
  console.log(`peak RSS ${(process.resourceUsage().maxRSS / 1024).toFixed(0)} MB; at the end RSS ` +
    `${(rss / 2 ** 20).toFixed(0)} MB, engine external memory ${(external / 2 ** 20).toFixed(0)} MB`);
}

main();
