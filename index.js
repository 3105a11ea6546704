'use strict';
// The package entry: the add-on's functions. Each is assigned by name so
// that Node's detection of CommonJS exports sees them, and
// `import { inline } from 'morvane'` works as the types promise.
const addon = require('./load_addon.js').load();

exports.inline = addon.inline;
exports.inlineFragment = addon.inlineFragment;
exports.inlineAsync = addon.inlineAsync;
exports.inlineFragmentAsync = addon.inlineFragmentAsync;
exports.version = addon.version;
