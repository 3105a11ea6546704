// The ES module side of consumer.cjs: the default import and the named
// imports of the package, as the types describe them.
import fs from 'node:fs';
import path from 'node:path';
import morvane, { inline, inlineAsync, inlineFragment, inlineFragmentAsync, version } from 'morvane';
import * as namespace from 'morvane';

const [dir, table] = [process.argv[2], JSON.parse(process.argv[3])];
const mismatches = [];
for (const [name, options] of table) {
  const out = inline(fs.readFileSync(path.join(dir, name), 'utf8'), options);
  const expected = fs.readFileSync(path.join(dir, name.replace(/\.html$/, '.expected.html')), 'utf8');
  if (out !== expected) mismatches.push(name);
}
const named = { inline, inlineAsync, inlineFragment, inlineFragmentAsync, version };
console.log(JSON.stringify({
  version: version(),
  fragment: inlineFragment('<p>x</p>', 'p { color: red }'),
  sameAsDefault: Object.entries(named).filter(([key, value]) => morvane[key] === value).map(([key]) => key).sort(),
  namespace: Object.keys(namespace).sort(),
  inlined: table.length,
  mismatches,
}));
