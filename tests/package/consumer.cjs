'use strict';
// Runs in a project that installed the morvane tarball: requires the package
// by name and inlines each example email against its reviewed output.
// Prints a JSON report; a mismatch names the email and where it differs.
// Usage: node consumer.cjs EXAMPLES_DIR '[["name.html", {options}], ...]'
const fs = require('node:fs');
const path = require('node:path');
const morvane = require('morvane');

function firstDifference(actual, expected) {
  let i = 0;
  while (i < actual.length && actual[i] === expected[i]) i++;
  return `at ${i}: got ${JSON.stringify(actual.slice(i, i + 60))}, want ${JSON.stringify(expected.slice(i, i + 60))}`;
}

const [dir, table] = [process.argv[2], JSON.parse(process.argv[3])];
const mismatches = [];
for (const [name, options] of table) {
  const out = morvane.inline(fs.readFileSync(path.join(dir, name), 'utf8'), options);
  const expected = fs.readFileSync(path.join(dir, name.replace(/\.html$/, '.expected.html')), 'utf8');
  if (out !== expected) mismatches.push(`${name} ${firstDifference(out, expected)}`);
}
console.log(JSON.stringify({
  version: morvane.version(),
  addon: Object.keys(require.cache).find((file) => file.endsWith('.node')),
  exports: Object.keys(morvane).filter((name) => morvane[name] !== undefined).sort(),
  inlined: table.length,
  mismatches,
}));
