'use strict';
// Each example email inlines to exactly its reviewed output,
// examples/<name>.expected.html. After a deliberate change in output,
// regenerate with `MORVANE_UPDATE_EXAMPLES=1 node --test tests/js/e2e_examples.test.js`
// and review the diff.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const morvane = require('../..');

const dir = path.join(__dirname, '..', '..', 'examples');
const EXAMPLES = {
  'newsletter.html': { loadRemoteStylesheets: false, keepAtRules: true },
  'receipt.html': { loadRemoteStylesheets: false },
  'password-reset.html': { loadRemoteStylesheets: false, keepAtRules: true, minifyCss: true },
};

for (const [name, options] of Object.entries(EXAMPLES)) {
  test(`examples/${name}`, () => {
    const out = morvane.inline(fs.readFileSync(path.join(dir, name), 'utf8'), options);
    const expectedFile = path.join(dir, name.replace(/\.html$/, '.expected.html'));
    if (process.env.MORVANE_UPDATE_EXAMPLES) fs.writeFileSync(expectedFile, out);
    assert.equal(out, fs.readFileSync(expectedFile, 'utf8'));
  });
}
