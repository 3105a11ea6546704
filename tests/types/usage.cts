// Type-checked with `tsc --strict` (tests/types/tsconfig.json); never run.
// The same package as a CommonJS caller sees it.
import morvane = require('morvane');

const options: morvane.Options = { keepAtRules: true, cache: { size: 2 } };
const out: string = morvane.inline('<p>x</p>', options) + morvane.inlineFragment('<p>x</p>', 'p{}');
const current: string = morvane.version();
// @ts-expect-error no such export
morvane.inlineEverything('<p>x</p>');

export = { out, current };
