'use strict';
// Deterministic synthetic inputs for the benchmarks.
//
// emailDocument({ elements, rules }) — an email-like document of about
// `elements` elements (counted as the parser will build them: the implied
// <tbody> of every table and the <html>/<head>/<body> skeleton included) and
// exactly `rules` style rules in one <style> element. Only the stylesheet
// depends on `rules`: for one element count the body is byte for byte the
// same whatever the rule count, so the floor changes only by the size of the
// style text, and for one rule count the stylesheet is the same at every
// element count.
//
//   Body. A 100%-wide wrapper table holds 600px section tables; each section
//   holds rows of five kinds: a heading and text row (<h2>, <p> with
//   <strong>, <a>, <span>, <br>), a button row (a centred <a>), a two-column
//   row (a nested table with an <img> cell and a text cell), a list row (<ul>
//   of <li>), a spacer row. Every fourth section wraps its rows in one more
//   nested table, so the deepest text sits about 16 elements down, as in
//   real templates. Elements carry email attributes (align, width,
//   cellpadding, role, href, src, alt) and 0-3 classes drawn from a fixed
//   vocabulary of 300 names (btn-0, text-4, ...), skewed so that a few
//   classes are on many elements and most on few; about 3% carry an id
//   m0, m1, ... in document order. Text is short and ASCII, with the odd
//   entity (&amp;, &nbsp;). About 40 bytes per element.
//
//   Stylesheet. Rule i's shape is drawn from a weighted table: single class
//   `.c` (28%), `tag.c` (12%), descendant chains `.a .b td`, `.a p`,
//   `table.a td span` (12%), child `.a > td`, `tr > td.c`,
//   `table.a > tbody > tr > td` (8%), never-inlined pseudo rules `.c:hover`,
//   `a.c:focus`, `a:visited`, `.c::before` (10%), structural pseudo-classes
//   `td:first-child`, `li:nth-child(2n+1)`, `tr:last-child td` (3%),
//   attribute selectors `[align=center]`, `a[href^="https"]`, `img[alt]`,
//   `td[width="50%"]` (7%), ids `#m12`, `#m40 a` (5%, ids below 200), type
//   selectors `p`, `ul li`, `body` (5%), selector lists `h2, .c`, `.a, .b`
//   (5%), compounds `.a.b`, `td.a.b` (5%). Rule 0 is `*` (when rules >= 10).
//   Rules draw classes less skewed than elements do, so a few rules match
//   many elements and most match few. Each rule has 1-4 declarations of
//   common email properties; about 8% are `!important`. About 4% of the
//   rules sit alone in an `@media (max-width: 600px)` block (counted as
//   rules, never inlined).
//
// styleMapDocument({ elements, declarations }) — `elements` empty <p></p>
// under one `*` rule with `declarations` declarations: every element gets
// every declaration, the worst case for per-element style maps.
//
// frameworkDocument() — a framework-sized stylesheet (about 2,000 rules of
// the usual utility-class shapes) and an email-like document of about
// 10,000 elements that uses its classes.

// mulberry32: a small, fast, well-mixed 32-bit generator; fixed seeds keep
// every document identical from run to run and machine to machine.
function random(seed) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const CLASS_COUNT = 300;
const CLASS_STEMS = ['btn', 'text', 'bg', 'col', 'row', 'pad', 'mt', 'mb', 'font', 'align', 'hero', 'card',
  'footer', 'header', 'link', 'title', 'cell', 'spacer', 'logo', 'divider'];
const className = (i) => `${CLASS_STEMS[i % CLASS_STEMS.length]}-${Math.floor(i / CLASS_STEMS.length)}`;
const WORDS = ['lorem', 'ipsum', 'dolor', 'sit', 'amet', 'sale', 'order', 'your', 'new', 'today', 'free',
  'ship', 'offer', 'view', 'login', 'news', 'team', 'update', 'more', 'week'];

const BODY_SEED = 0x6d6f7276;
const CSS_SEED = 0x63737331;
const MAX_RULE_ID = 200;
const BROAD_RULES = 12;

function emailBody(elements) {
  const next = random(BODY_SEED);
  const pick = (list) => list[Math.floor(next() * list.length)];
  const words = (min, max) => {
    const n = min + Math.floor(next() * (max - min + 1));
    const out = [];
    for (let i = 0; i < n; i++) out.push(pick(WORDS));
    return out.join(' ');
  };
  // Squaring skews towards the low indices: a few classes are everywhere.
  const skewedClass = () => className(Math.floor(next() * next() * CLASS_COUNT));
  let ids = 0;
  let count = 0;
  // The attributes of one start tag: `fixed` plus random classes and id.
  const attrs = (fixed = '') => {
    count++;
    let out = fixed;
    const r = next();
    const n = r < 0.35 ? 0 : r < 0.75 ? 1 : r < 0.95 ? 2 : 3;
    if (n) {
      const names = [];
      for (let i = 0; i < n; i++) names.push(skewedClass());
      out += ` class="${names.join(' ')}"`;
    }
    if (next() < 0.03) out += ` id="m${ids++}"`;
    return out;
  };
  // A table start tag counts its implied <tbody> too.
  const table = (fixed) => {
    count++;
    return `<table${attrs(fixed)}>`;
  };
  const TABLE = ' role="presentation" cellpadding="0" cellspacing="0" border="0"';

  const rows = [
    () => `<tr${attrs()}><td${attrs(' align="left"')}><h2${attrs()}>${words(2, 4)}</h2>` +
      `<p${attrs()}>${words(3, 9)} <strong${attrs()}>${words(1, 2)}</strong> ${words(2, 5)} &amp; ` +
      `<a${attrs(` href="https://example.com/a/${count}"`)}>${words(1, 3)}</a> <span${attrs()}>${words(1, 3)}` +
      `</span><br${attrs()}>${words(2, 5)}</p></td></tr>`,
    () => `<tr${attrs()}><td${attrs(' align="center"')}><a${attrs(` href="https://example.com/b/${count}"`)}>` +
      `${words(1, 2)}</a></td></tr>`,
    () => `<tr${attrs()}><td${attrs()}>${table(` width="100%"${TABLE}`)}<tr${attrs()}>` +
      `<td${attrs(' width="50%" valign="top"')}><img${attrs(` src="https://example.com/i/${count}.png" alt="${pick(WORDS)}" width="280"`)}></td>` +
      `<td${attrs(' width="50%" valign="top"')}><p${attrs()}>${words(3, 8)}</p></td></tr></table></td></tr>`,
    () => `<tr${attrs()}><td${attrs()}><ul${attrs()}><li${attrs()}>${words(2, 4)}</li><li${attrs()}>${words(2, 4)}` +
      `</li><li${attrs()}>${words(2, 4)}</li></ul></td></tr>`,
    () => `<tr${attrs()}><td${attrs(' height="16"')}>&nbsp;</td></tr>`,
  ];
  const ROW_WEIGHTS = [0.35, 0.15, 0.25, 0.1, 0.15];
  const row = () => {
    let r = next();
    for (let k = 0; k < rows.length; k++) {
      if (r < ROW_WEIGHTS[k]) return rows[k]();
      r -= ROW_WEIGHTS[k];
    }
    return rows[0]();
  };

  const parts = [];
  // <html>, <head>, <meta>, <meta>, <title>, <style> and <body>.
  count = 7;
  parts.push(table(` width="100%"${TABLE}`), `<tr${attrs()}><td${attrs(' align="center"')}>`);
  for (let section = 0; count < elements; section++) {
    parts.push(table(` width="600"${TABLE}`));
    const deep = section % 4 === 3;
    if (deep) parts.push(`<tr${attrs()}><td${attrs()}>`, table(` width="100%"${TABLE}`));
    const n = 3 + Math.floor(next() * 6);
    for (let i = 0; i < n && count < elements; i++) parts.push(row());
    if (deep) parts.push('</table></td></tr>');
    parts.push('</table>');
  }
  parts.push('</td></tr></table>');
  return { body: parts.join(''), elements: count };
}

const PROPERTIES = [
  ['color', ['#333333', '#ffffff', '#1a73e8', '#555', 'inherit']],
  ['background-color', ['#f4f4f4', '#ffffff', '#1a73e8', 'transparent']],
  ['font-size', ['12px', '14px', '16px', '22px']],
  ['font-family', ['Arial, Helvetica, sans-serif', "'Segoe UI', Roboto, sans-serif", 'Georgia, serif']],
  ['line-height', ['1.4', '20px', '24px']],
  ['padding', ['0', '8px', '10px 20px', '16px 24px 16px 24px']],
  ['margin', ['0', '0 auto', '0 0 16px 0']],
  ['text-align', ['left', 'center', 'right']],
  ['border', ['0', '1px solid #dddddd', 'none']],
  ['width', ['100%', '600px', 'auto']],
  ['font-weight', ['bold', 'normal', '600']],
  ['text-decoration', ['none', 'underline']],
  ['display', ['block', 'inline-block', 'none']],
  ['mso-line-height-rule', ['exactly']],
];
const TAGS = ['td', 'p', 'a', 'span', 'table', 'h2', 'li', 'img', 'tr', 'strong'];

function emailStylesheet(rules) {
  const next = random(CSS_SEED);
  const pick = (list) => list[Math.floor(next() * list.length)];
  const cls = () => className(Math.floor(next() * CLASS_COUNT));
  const id = () => `m${Math.floor(next() * MAX_RULE_ID)}`;
  // Rules that match by type, attribute or position alone reach most
  // elements. A real sheet has a few dozen of them whatever its size (it
  // grows by class rules), so past BROAD_RULES they are scoped by a class.
  let broad = 0;
  const scoped = (text) => (broad++ < BROAD_RULES ? text : `.${cls()} ${text}`);
  const shapes = [
    [0.28, () => `.${cls()}`],
    [0.12, () => `${pick(TAGS)}.${cls()}`],
    [0.12, () => pick([`.${cls()} .${cls()} td`, `.${cls()} p`, `table.${cls()} td span`, `.${cls()} .${cls()} a`])],
    [0.08, () => pick([`.${cls()} > td`, `tr > td.${cls()}`, `table.${cls()} > tbody > tr > td`, `ul > li.${cls()}`])],
    [0.10, () => pick([`.${cls()}:hover`, `a.${cls()}:focus`, 'a:visited', `.${cls()}::before`, `.${cls()}:active`])],
    [0.03, () => scoped(pick(['td:first-child', 'li:nth-child(2n+1)', 'tr:last-child td', `p.${cls()}:first-child`]))],
    [0.07, () => scoped(pick(['[align=center]', 'a[href^="https"]', 'img[alt]', 'td[width="50%"]', 'table[role=presentation]']))],
    [0.05, () => pick([`#${id()}`, `#${id()} a`, `td#${id()}`])],
    [0.05, () => scoped(pick(['p', 'td', 'a', 'h2', 'img', 'ul li', 'body', 'table td']))],
    [0.05, () => pick([`h2, .${cls()}`, `.${cls()}, .${cls()}`, `a.${cls()}, span.${cls()}, strong`])],
    [0.05, () => pick([`.${cls()}.${cls()}`, `td.${cls()}.${cls()}`])],
  ];
  const selector = () => {
    let r = next();
    for (const [weight, make] of shapes) {
      if (r < weight) return make();
      r -= weight;
    }
    return `.${cls()}`;
  };
  const block = () => {
    const r = next();
    const n = r < 0.35 ? 1 : r < 0.7 ? 2 : r < 0.9 ? 3 : 4;
    const out = [];
    for (let i = 0; i < n; i++) {
      const [name, values] = pick(PROPERTIES);
      out.push(`${name}: ${pick(values)}${next() < 0.08 ? ' !important' : ''}`);
    }
    return `{ ${out.join('; ')} }`;
  };
  const out = [];
  for (let i = 0; i < rules; i++) {
    if (i === 0 && rules >= 10) {
      out.push('* { box-sizing: border-box }');
      continue;
    }
    const rule = `${selector()} ${block()}`;
    out.push(next() < 0.04 ? `@media (max-width: 600px) { ${rule} }` : rule);
  }
  return out.join('\n');
}

function emailDocument({ elements, rules }) {
  const { body, elements: count } = emailBody(elements);
  const css = emailStylesheet(rules);
  const html = '<!DOCTYPE html><html lang="en"><head><meta charset="utf-8">' +
    '<meta name="viewport" content="width=device-width, initial-scale=1"><title>Newsletter</title>' +
    `<style>\n${css}\n</style></head><body>${body}</body></html>`;
  return { html, elements: count, rules };
}

function styleMapDocument({ elements, declarations }) {
  const list = [];
  for (let i = 1; i <= declarations; i++) list.push(`a${i}: ${i}`);
  const html = `<!DOCTYPE html><html><head><style>* { ${list.join('; ')} }</style></head><body>` +
    '<p></p>'.repeat(elements) + '</body></html>';
  return { html, elements, declarations };
}

// The framework case the full-inlining benchmark has always run, unchanged,
// so figures stay comparable with earlier runs.
function frameworkDocument() {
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
  return { html, rules: rules.length };
}

module.exports = { emailDocument, styleMapDocument, frameworkDocument };
