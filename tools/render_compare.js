#!/usr/bin/env node
'use strict';
// Renders each corpus email before and after inlining in headless Chromium
// and prints, per email, the body elements compared, how many differ in
// computed style at each width, and the properties that differ with an
// example element.
//
//   node tools/render_compare.js [--options JSON] [--module PATH] [NAME...]
//
// --options  inline options as JSON, e.g. '{"keepAtRules":true}';
//            loadRemoteStylesheets is always false (there is no network)
// --module   another build of the add-on (a morvane.node file or a package
//            directory), to compare builds side by side
// NAME       only the emails whose file name contains one of these
//
// Chromium is found on PATH or through the CHROMIUM_PATH setting. The exit
// status is 0 when the table could be made, whatever it shows.

const fs = require('node:fs');
const path = require('node:path');
const { launchBrowser, compareRenderings, formatReport } = require('../tests/render/compare.js');

const CORPUS = path.join(__dirname, '..', '..', 'shared', 'corpus', 'emails');
const CONCURRENCY = 4;

function parseArgs(argv) {
  const args = { options: {}, module: path.join(__dirname, '..'), filters: [] };
  for (let i = 0; i < argv.length; i++) {
    const a = argv[i];
    if (a === '--options' || a === '--module') {
      if (i + 1 >= argv.length) throw new Error(`${a} needs a value`);
      const value = argv[++i];
      if (a === '--module') {
        args.module = path.resolve(value);
      } else {
        args.options = JSON.parse(value);
        if (typeof args.options !== 'object' || args.options === null) throw new Error('--options must be a JSON object');
      }
    } else if (a === '--help' || a === '-h') {
      args.help = true;
    } else if (a.startsWith('--')) {
      throw new Error(`unknown argument ${a}`);
    } else {
      args.filters.push(a);
    }
  }
  return args;
}

async function main() {
  let args;
  try {
    args = parseArgs(process.argv.slice(2));
  } catch (err) {
    console.error(`render_compare: ${err.message}`);
    process.exit(2);
  }
  if (args.help) {
    console.log('usage: node tools/render_compare.js [--options JSON] [--module PATH] [NAME...]');
    return;
  }
  const morvane = require(args.module);
  const options = { ...args.options, loadRemoteStylesheets: false };
  const files = fs.readdirSync(CORPUS).filter((f) => f.endsWith('.html') &&
    (args.filters.length === 0 || args.filters.some((s) => f.includes(s)))).sort();
  if (files.length === 0) {
    console.error(`render_compare: no emails in ${CORPUS}${args.filters.length ? ' match' : ''}`);
    process.exit(2);
  }

  const browser = await launchBrowser();
  const results = new Array(files.length);
  let next = 0;
  // A few emails at a time: each page renders in its own process.
  const worker = async () => {
    while (next < files.length) {
      const i = next++;
      const name = files[i];
      const original = fs.readFileSync(path.join(CORPUS, name), 'utf8');
      let inlined;
      try {
        inlined = morvane.inline(original, options);
      } catch (err) {
        results[i] = { name, error: `inline failed: ${err.code}: ${err.message}` };
        continue;
      }
      results[i] = { name, byWidth: await compareRenderings(browser.context, original, inlined) };
    }
  };
  try {
    await Promise.all(Array.from({ length: CONCURRENCY }, worker));
  } finally {
    await browser.close();
  }
  console.log(`options: ${JSON.stringify(options)}`);
  console.log(formatReport(results));
}

main().catch((err) => {
  console.error(`render_compare: ${err.message}`);
  process.exit(1);
});
