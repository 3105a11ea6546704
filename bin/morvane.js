#!/usr/bin/env node
'use strict';
// Command-line front end: reads HTML from a file or standard input, writes
// the inlined HTML to standard output. Every inlining option has a flag.

const fs = require('node:fs');
const path = require('node:path');

const USAGE = `Usage: morvane [options] [file]

Inlines the CSS of an HTML document (or fragment) into style attributes.
Reads <file>, or standard input when it is absent or "-", and writes the
result to standard output.

Options:
  --inline-style-tags       inline the CSS of <style> elements (default)
  --no-inline-style-tags    do not inline the CSS of <style> elements
  --keep-style-tags         keep <style> elements in the output
  --keep-link-tags          keep stylesheet <link> elements in the output
  --keep-at-rules           keep at-rules (@media, ...) in a <style> in <head>
  --minify-css              write style attributes without optional spaces
  --base-url URL            resolve stylesheet links against URL
                            (without it, relative links are files relative
                            to the working directory)
  --no-remote               do not load linked stylesheets
  --cache-size N            cache up to N loaded stylesheets during the call
  --extra-css FILE          also apply the CSS in FILE
  --preallocate N           initial node capacity of the document
  --fragment                treat the input as an HTML fragment (needs --css)
  --css FILE                the CSS to inline into the fragment
  -h, --help                show this help
  -v, --version             show the version
`;

class UsageError extends Error {}

// Flags that switch a boolean option.
const SWITCHES = {
  '--inline-style-tags': ['inlineStyleTags', true],
  '--no-inline-style-tags': ['inlineStyleTags', false],
  '--keep-style-tags': ['keepStyleTags', true],
  '--keep-link-tags': ['keepLinkTags', true],
  '--keep-at-rules': ['keepAtRules', true],
  '--minify-css': ['minifyCss', true],
  '--no-remote': ['loadRemoteStylesheets', false],
};
const WITH_VALUE = new Set(['--base-url', '--cache-size', '--extra-css', '--preallocate', '--css']);

function parseCount(flag, text) {
  if (!/^\d+$/.test(text)) throw new UsageError(`${flag} needs a whole number, got "${text}"`);
  return Number(text);
}

function parseArgs(argv) {
  const args = { options: {}, file: undefined, fragment: false, css: undefined, extraCss: undefined };
  for (let i = 0; i < argv.length; i++) {
    let arg = argv[i];
    let value;
    const eq = arg.indexOf('=');
    if (arg.startsWith('--') && eq > 0 && WITH_VALUE.has(arg.slice(0, eq))) {
      value = arg.slice(eq + 1);
      arg = arg.slice(0, eq);
    }
    if (arg === '-h' || arg === '--help') return { help: true };
    if (arg === '-v' || arg === '--version') return { version: true };
    if (Object.hasOwn(SWITCHES, arg)) {
      const [name, on] = SWITCHES[arg];
      args.options[name] = on;
      continue;
    }
    if (arg === '--fragment') {
      args.fragment = true;
      continue;
    }
    if (WITH_VALUE.has(arg)) {
      if (value === undefined) {
        if (i + 1 >= argv.length) throw new UsageError(`${arg} needs a value`);
        value = argv[++i];
      }
      switch (arg) {
        case '--base-url': args.options.baseUrl = value; break;
        case '--cache-size': args.options.cache = { size: parseCount(arg, value) }; break;
        case '--preallocate': args.options.preallocateNodeCapacity = parseCount(arg, value); break;
        case '--extra-css': args.extraCss = value; break;
        case '--css': args.css = value; break;
      }
      continue;
    }
    if (arg.startsWith('-') && arg !== '-') throw new UsageError(`unknown option ${arg}`);
    if (args.file !== undefined) throw new UsageError(`only one input file, got "${args.file}" and "${arg}"`);
    args.file = arg;
  }
  if (args.fragment && args.css === undefined) throw new UsageError('--fragment needs --css FILE');
  if (!args.fragment && args.css !== undefined) throw new UsageError('--css only goes with --fragment');
  return args;
}

function readText(file) {
  return fs.readFileSync(file === undefined || file === '-' ? 0 : file, 'utf8');
}

function main(argv) {
  let args;
  try {
    args = parseArgs(argv);
  } catch (err) {
    if (!(err instanceof UsageError)) throw err;
    process.stderr.write(`morvane: ${err.message}\nTry "morvane --help".\n`);
    return 2;
  }
  if (args.help) {
    process.stdout.write(USAGE);
    return 0;
  }
  const morvane = require(path.join(__dirname, '..'));
  if (args.version) {
    process.stdout.write(`${morvane.version()}\n`);
    return 0;
  }
  try {
    if (args.extraCss !== undefined) args.options.extraCss = readText(args.extraCss);
    const html = readText(args.file);
    const out = args.fragment
      ? morvane.inlineFragment(html, readText(args.css), args.options)
      : morvane.inline(html, args.options);
    process.stdout.write(out);
    return 0;
  } catch (err) {
    process.stderr.write(`morvane: ${err.message}\n`);
    return 1;
  }
}

process.exitCode = main(process.argv.slice(2));
