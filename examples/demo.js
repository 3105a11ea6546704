'use strict';
// `make demo`: inlines one of the example emails and prints the result.
// `node examples/demo.js receipt.html` picks another one.
const fs = require('node:fs');
const path = require('node:path');
const morvane = require('..');

const name = process.argv[2] || 'newsletter.html';
const html = fs.readFileSync(path.join(__dirname, name), 'utf8');
const out = morvane.inline(html, { keepAtRules: true, loadRemoteStylesheets: false });
console.log(`morvane ${morvane.version()}: examples/${name}, ${Buffer.byteLength(html)} bytes in, ${Buffer.byteLength(out)} bytes out\n`);
console.log(out);
