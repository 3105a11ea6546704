'use strict';
// The inlined email renders like the original: headless Chromium computes
// the style of every body element of both, at each width, and no property
// may differ. Skipped, with a notice, where Chromium cannot start.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const morvane = require('../..');
const { launchBrowser, compareRenderings, renderSame, formatReport } = require('./compare.js');

// Each run inlines every example with these options; add options (or runs)
// here as the inliner gains them. The second adds what changes the markup
// further: the attributes derived for older clients and resolved variables.
const RUNS = [
  { keepAtRules: true, stripImportant: true, keepPseudoRules: true },
  { keepAtRules: true, stripImportant: true, keepPseudoRules: true, applyTableAttributes: true,
    resolveCssVariables: true },
];

const EXAMPLES = path.join(__dirname, '..', '..', 'examples');

let browser = null;
let skipReason = '';

test.before(async () => {
  try {
    browser = await launchBrowser();
  } catch (err) {
    skipReason = `rendering check skipped: ${err.message}`;
    console.log(skipReason);
  }
});

test.after(async () => {
  if (browser) await browser.close();
});

const inline = (html, options) => morvane.inline(html, { ...options, loadRemoteStylesheets: false });

test('examples render the same before and after inlining', async (t) => {
  if (!browser) return t.skip(skipReason);
  const names = fs.readdirSync(EXAMPLES).filter((f) => f.endsWith('.html') && !f.endsWith('.expected.html')).sort();
  assert.ok(names.length > 0, `no examples in ${EXAMPLES}`);
  for (const options of RUNS) {
    const results = [];
    for (const name of names) {
      const original = fs.readFileSync(path.join(EXAMPLES, name), 'utf8');
      results.push({ name, byWidth: await compareRenderings(browser.context, original, inline(original, options)) });
    }
    const report = formatReport(results);
    const failing = results.filter((r) => !renderSame(r.byWidth)).map((r) => r.name);
    assert.deepEqual(failing, [], `options ${JSON.stringify(options)}:\n${report}`);
    for (const r of results) assert.ok(r.byWidth.every((w) => w.compared > 1), `${r.name}: nothing compared`);
  }
});

// Documents whose rendering a plausible inliner fault changes. Each pairs
// the original with such a faulty output; the comparison must see the fault,
// and the real output must render like the original.
const XHTML_TRANSITIONAL = '<!DOCTYPE html PUBLIC "-//W3C//DTD XHTML 1.0 Transitional//EN" ' +
  '"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd">';
const QUIRKS = '<!DOCTYPE html PUBLIC "-//W3C//DTD HTML 4.01 Transitional//EN">';
const imageCell = '<html><head></head><body><table cellpadding="0" cellspacing="0"><tbody><tr><td>' +
  '<img src="a.png" width="50" height="50"></td></tr></tbody></table></body></html>';
const FAULTS = [
  { name: 'an XHTML 1.0 Transitional doctype rewritten: the gap under the image comes back',
    original: XHTML_TRANSITIONAL + imageCell, faulty: `<!DOCTYPE html>${imageCell}`, property: 'height' },
  { name: 'a quirks-mode doctype rewritten: the body no longer fills the viewport',
    original: `${QUIRKS}${imageCell}`, faulty: `<!DOCTYPE html>${imageCell}`, property: 'height' },
  { name: 'an inline !important overridden by a stylesheet !important',
    original: '<html><head><style>p { max-width: 500px !important }</style></head>' +
      '<body><p style="max-width: 100% !important">x</p></body></html>',
    faulty: '<html><head></head><body><p style="max-width: 500px">x</p></body></html>', property: 'max-width' },
  // Kept media rules need the inlined declarations without !important; only
  // the runs that keep at-rules can render it the same.
  { name: 'an inlined !important that a kept media rule can no longer override',
    original: '<html><head><style>.col { width: 300px !important } ' +
      '@media (max-width: 600px) { .col { width: 100% !important } }</style></head>' +
      '<body><table><tr><td class="col">x</td></tr></table></body></html>',
    faulty: '<html><head><style>@media (max-width: 600px) { .col { width: 100% !important } } </style></head>' +
      '<body><table><tbody><tr><td class="col" style="width: 300px !important;">x</td></tr></tbody></table></body></html>',
    property: 'width', widths: [375], runs: RUNS },
  // align on a table places the table, unlike text-align, which aligns its
  // content: an attribute derived from text-align would move the table.
  { name: 'a table aligned from its text-align',
    original: '<html><head><style>table { text-align: center; width: 300px } td { text-align: right }</style></head>' +
      '<body><table><tr><td>x</td></tr></table></body></html>',
    faulty: '<html><head></head><body><table align="center" style="text-align: center;width: 300px;"><tbody><tr>' +
      '<td align="right" style="text-align: right;">x</td></tr></tbody></table></body></html>',
    property: 'margin-left' },
];

test('the comparison sees rendering faults; the inliner makes none of them', async (t) => {
  if (!browser) return t.skip(skipReason);
  for (const c of FAULTS) {
    const faulty = await compareRenderings(browser.context, c.original, c.faulty);
    const seen = faulty.filter((w) => !c.widths || c.widths.includes(w.width));
    assert.ok(seen.length > 0 && seen.every((w) => w.properties.has(c.property)),
      `${c.name}: ${c.property} should differ\n${formatReport([{ name: 'faulty', byWidth: faulty }])}`);
    for (const options of c.runs ?? [{}, ...RUNS]) {
      const out = inline(c.original, options);
      const real = await compareRenderings(browser.context, c.original, out);
      assert.ok(renderSame(real), `${c.name}, options ${JSON.stringify(options)}:\n${out}\n` +
        formatReport([{ name: 'inlined', byWidth: real }]));
    }
  }
});
