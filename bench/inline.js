'use strict';
// Full inlining against the floor (parse and serialize only: no style text
// is inlined) on the corpus emails and on a synthetic document with a
// framework-sized stylesheet. Run: node bench/inline.js [--quick] [filter]
//
// Per document: median time per call, input throughput, and the ratio of
// full inlining to the floor measured in the same run.

const fs = require('node:fs');
const path = require('node:path');
const morvane = require('..');

const args = process.argv.slice(2);
const quick = args.includes('--quick');
const filter = args.find((a) => !a.startsWith('--'));
const MIN_TIME_MS = quick ? 150 : 600;
const MIN_RUNS = quick ? 5 : 15;

const FULL = { loadRemoteStylesheets: false };
const FLOOR = { loadRemoteStylesheets: false, inlineStyleTags: false };

// Median milliseconds per call of fn, after a short warm-up.
function measure(fn) {
  for (let i = 0; i < 3; i++) fn();
  const times = [];
  const start = process.hrtime.bigint();
  while (times.length < MIN_RUNS || Number(process.hrtime.bigint() - start) / 1e6 < MIN_TIME_MS) {
    const t0 = process.hrtime.bigint();
    fn();
    times.push(Number(process.hrtime.bigint() - t0) / 1e6);
  }
  times.sort((a, b) => a - b);
  return times[times.length >> 1];
}

// A framework-sized stylesheet (about 2,000 rules of the usual shapes) and
// an email-like document of about 10,000 elements that uses its classes.
function synthetic() {
  const colors = ['primary', 'secondary', 'success', 'danger', 'warning', 'info', 'light', 'dark'];
  const rules = [];
  for (const c of colors) {
    rules.push(`.btn-${c} { color: #fff; background-color: #123456; border-color: #123456 }`);
    rules.push(`.btn-${c}:hover { background-color: #0f2a44 }`);
    rules.push(`.text-${c} { color: #345678 !important }`);
    rules.push(`.bg-${c} { background-color: #abcdef !important }`);
    rules.push(`.alert-${c} { color: #111; background-color: #eee; border-color: #ddd }`);
    rules.push(`.alert-${c} .alert-link { color: #222 }`);
    rules.push(`.table-${c}, .table-${c} > th, .table-${c} > td { background-color: #f0f0f0 }`);
  }
  for (let i = 1; i <= 12; i++) {
    for (const bp of ['', 'sm-', 'md-', 'lg-', 'xl-']) {
      rules.push(`.col-${bp}${i} { flex: 0 0 ${(i / 12 * 100).toFixed(4)}%; max-width: ${(i / 12 * 100).toFixed(4)}% }`);
      rules.push(`.offset-${bp}${i} { margin-left: ${(i / 12 * 100).toFixed(4)}% }`);
      rules.push(`.order-${bp}${i} { order: ${i} }`);
    }
  }
  const sides = { t: 'top', b: 'bottom', l: 'left', r: 'right' };
  for (let n = 0; n <= 5; n++) {
    for (const [p, prop] of [['m', 'margin'], ['p', 'padding']]) {
      rules.push(`.${p}-${n} { ${prop}: ${n * 4}px !important }`);
      for (const [s, side] of Object.entries(sides)) rules.push(`.${p}${s}-${n} { ${prop}-${side}: ${n * 4}px !important }`);
      rules.push(`.${p}x-${n} { ${prop}-left: ${n * 4}px !important; ${prop}-right: ${n * 4}px !important }`);
      rules.push(`.${p}y-${n} { ${prop}-top: ${n * 4}px !important; ${prop}-bottom: ${n * 4}px !important }`);
    }
  }
  rules.push('table td.x { padding: 0 }', 'a:hover { text-decoration: underline }', 'li:nth-child(2n+1) { color: #333 }',
    '[type=text] { border: 1px solid #ccc }', 'body { margin: 0 }', 'h1, h2, h3 { font-weight: 500; line-height: 1.2 }',
    'p { margin-top: 0; margin-bottom: 1rem }', 'a { color: #007bff; text-decoration: none }');
  for (let i = 0; rules.length < 2000; i++) {
    rules.push(`.c${i} { color: #${(i * 2654435761 % 0xffffff).toString(16).padStart(6, '0')}; padding: ${i % 9}px }`);
    rules.push(`.col-md-6 > .card .title-${i} { font-size: ${10 + (i % 12)}px }`);
    rules.push(`.section-${i % 50} td.cell-${i} a { color: #444 }`);
  }
  rules.push('@media (max-width: 600px) { .container { width: 100% !important } }');
  const css = rules.join('\n');

  const cells = [];
  let elements = 0;
  for (let i = 0; elements < 10000; i++) {
    const c = colors[i % colors.length];
    cells.push(`<tr><td class="cell-${i} p-${i % 6} text-${c}" style="border: 0"><a href="#" class="btn-${c} c${i % 700}">Link ${i}</a>` +
      `<p class="col-md-${1 + (i % 12)} mt-${i % 6}">Text &amp; more <span class="c${i % 900}">${i}</span></p></td></tr>`);
    elements += 5;
    if (i % 40 === 39) {
      cells.push(`</table><table class="section-${i % 50} table-${c}">`);
      elements += 1;
    }
  }
  const html = `<!DOCTYPE html><html><head><style>${css}</style></head><body><div class="col-md-6">` +
    `<div class="card"><table class="section-0">${cells.join('')}</table></div></div></body></html>`;
  return { html, css };
}

function report(name, html) {
  let full;
  try {
    full = measure(() => morvane.inline(html, FULL));
  } catch (err) {
    console.log(`${name.padEnd(34)} error: ${err.message}`);
    return null;
  }
  const floor = measure(() => morvane.inline(html, FLOOR));
  const bytes = Buffer.byteLength(html);
  const ratio = full / floor;
  console.log(`${name.padEnd(34)} ${(bytes / 1024).toFixed(1).padStart(8)} KiB ` +
    `${full.toFixed(3).padStart(9)} ms ${(bytes / 1e6 / (full / 1e3)).toFixed(1).padStart(7)} MB/s ` +
    `${floor.toFixed(3).padStart(9)} ms ${ratio.toFixed(2).padStart(6)}x`);
  return ratio;
}

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[s.length >> 1] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

console.log(`${'document'.padEnd(34)} ${'size'.padStart(12)} ${'full'.padStart(12)} ${'thru'.padStart(12)} ` +
  `${'floor'.padStart(12)} ${'ratio'.padStart(7)}`);
const corpusDir = path.join(__dirname, '..', '..', 'shared', 'corpus', 'emails');
const ratios = [];
for (const file of fs.readdirSync(corpusDir).filter((f) => f.endsWith('.html')).sort()) {
  if (filter && !file.includes(filter)) continue;
  const r = report(file, fs.readFileSync(path.join(corpusDir, file), 'utf8'));
  if (r !== null) ratios.push(r);
}
if (ratios.length) console.log(`corpus median ratio to the floor: ${median(ratios).toFixed(2)}x over ${ratios.length} emails (target <= 2x)`);
if (!filter || 'synthetic-framework'.includes(filter)) {
  const { html, css } = synthetic();
  const rules = css.split('\n').length;
  report(`synthetic-framework (${rules} rules)`, html);
}
