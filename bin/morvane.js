#!/usr/bin/env node
'use strict';
// Command-line front end. One file (or standard input) is inlined and written
// to standard output; several files are inlined side by side on the thread
// pool and written into --out-dir. Every inlining option has a flag.

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { pathToFileURL } = require('node:url');

const USAGE = `Usage: morvane [options] [file]
       morvane [options] file... --out-dir DIR

Inlines the CSS of an HTML document (or fragment) into style attributes.
Reads <file>, or standard input when it is absent or "-", and writes the
result to standard output. With --out-dir, every file given is inlined (as
many at once as there are cores) and written into DIR under its own name.

Options:
  --inline-style-tags       inline the CSS of <style> elements (default)
  --no-inline-style-tags    do not inline the CSS of <style> elements
  --keep-style-tags         keep <style> elements in the output
  --keep-link-tags          keep stylesheet <link> elements in the output
  --keep-at-rules           keep at-rules (@media, ...) in a <style> in <head>;
                            with --strip-important, the choice for responsive
                            emails, whose media queries cannot be inlined
  --strip-important         write inlined declarations without !important
                            (it has decided the cascade), so that kept @media
                            rules can still override them on small screens
  --keep-pseudo-rules       keep the rules that cannot be inlined (:hover,
                            :focus, ::before, ...) in the <style> in <head>
  --resolve-css-variables   replace var(--name) in inlined values by the
                            custom property's value for the element
  --apply-table-attributes  also write width, height, bgcolor, align and
                            valign attributes on img, table, td, th and body
                            (for Outlook and older clients)
  --code-blocks             pass template code between <% and %> and between
                            {{ and }} through untouched
  --code-block START END    pass template code between START and END
                            through untouched (repeatable; with
                            --code-blocks, in addition to those)
  --minify-css              write style attributes without optional spaces
  --base-url URL            resolve stylesheet links against URL
                            (without it, relative links are files relative
                            to the input file's folder, or to the working
                            directory for standard input)
  --no-remote               do not load linked stylesheets
  --cache-size N            cache up to N loaded stylesheets during the call
  --extra-css FILE          also apply the CSS in FILE
  --preallocate N           initial node capacity of the document
  --fragment                treat the input as an HTML fragment (needs --css)
  --css FILE                the CSS to inline into the fragment
  --out-dir DIR             write each result to DIR/<file name>; needed for
                            more than one file
  -h, --help                show this help
  -v, --version             show the version

Exit status: 0 on success, 1 if any file failed, 2 for a usage error.
`;

class UsageError extends Error {}

// Flags that switch a boolean option.
const SWITCHES = {
  '--inline-style-tags': ['inlineStyleTags', true],
  '--no-inline-style-tags': ['inlineStyleTags', false],
  '--keep-style-tags': ['keepStyleTags', true],
  '--keep-link-tags': ['keepLinkTags', true],
  '--keep-at-rules': ['keepAtRules', true],
  '--strip-important': ['stripImportant', true],
  '--keep-pseudo-rules': ['keepPseudoRules', true],
  '--resolve-css-variables': ['resolveCssVariables', true],
  '--apply-table-attributes': ['applyTableAttributes', true],
  '--minify-css': ['minifyCss', true],
  '--no-remote': ['loadRemoteStylesheets', false],
};
// What --code-blocks (and the codeBlocks option's `true`) stands for.
const DEFAULT_CODE_BLOCKS = [{ start: '<%', end: '%>' }, { start: '{{', end: '}}' }];
const WITH_VALUE = new Set(['--base-url', '--cache-size', '--extra-css', '--preallocate', '--css', '--out-dir']);
const MAX_COUNT = 4294967295;

// The numeric options are unsigned 32-bit integers; the inliner would
// silently wrap anything larger.
function parseCount(flag, text) {
  if (!/^\d+$/.test(text) || Number(text) > MAX_COUNT) {
    throw new UsageError(`${flag} needs a whole number from 0 to ${MAX_COUNT}, got "${text}"`);
  }
  return Number(text);
}

function parseArgs(argv) {
  const args = {
    options: {}, files: [], fragment: false, css: undefined, extraCss: undefined, outDir: undefined,
    defaultCodeBlocks: false, codeBlocks: [],
  };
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
    if (arg === '--code-blocks') {
      args.defaultCodeBlocks = true;
      continue;
    }
    if (arg === '--code-block') {
      if (i + 2 >= argv.length) throw new UsageError('--code-block needs a start and an end marker');
      const start = argv[++i];
      const end = argv[++i];
      if (start === '' || end === '') throw new UsageError('--code-block markers must not be empty');
      args.codeBlocks.push({ start, end });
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
        case '--out-dir': args.outDir = value; break;
      }
      continue;
    }
    if (arg.startsWith('-') && arg !== '-') throw new UsageError(`unknown option ${arg}`);
    args.files.push(arg);
  }
  if (args.defaultCodeBlocks || args.codeBlocks.length > 0) {
    args.options.codeBlocks = [...(args.defaultCodeBlocks ? DEFAULT_CODE_BLOCKS : []), ...args.codeBlocks];
  }
  if (args.fragment && args.css === undefined) throw new UsageError('--fragment needs --css FILE');
  if (!args.fragment && args.css !== undefined) throw new UsageError('--css only goes with --fragment');
  if (args.outDir === undefined) {
    if (args.files.length > 1) throw new UsageError(`several input files need --out-dir DIR`);
    return args;
  }
  if (args.files.length === 0 || args.files.includes('-')) {
    throw new UsageError('--out-dir takes files, not standard input');
  }
  const seen = new Map();
  for (const file of args.files) {
    const name = path.basename(file);
    if (seen.has(name)) throw new UsageError(`"${seen.get(name)}" and "${file}" would both be written to ${name}`);
    seen.set(name, file);
  }
  return args;
}

function readText(file) {
  return fs.readFileSync(file === undefined || file === '-' ? 0 : file, 'utf8');
}

// Relative stylesheet links in a file resolve against the file's folder,
// unless --base-url says otherwise; standard input keeps the working
// directory.
function optionsFor(args, file) {
  if (args.options.baseUrl !== undefined || file === undefined || file === '-') return args.options;
  const folder = path.dirname(path.resolve(file));
  return { ...args.options, baseUrl: pathToFileURL(folder.endsWith(path.sep) ? folder : folder + path.sep).href };
}

// A closed pipe is the reader saying it has seen enough (`| head`): end
// quietly, as cat does. Any other write error is reported.
function guardStdout() {
  process.stdout.on('error', (err) => {
    if (err.code === 'EPIPE') process.exit(0);
    process.stderr.write(`morvane: ${err.message}\n`);
    process.exit(1);
  });
}

// The libuv thread pool's size as libuv itself reads it: 4 unless
// UV_THREADPOOL_SIZE says otherwise, at least 1 and at most 1024.
function poolSize() {
  const text = process.env.UV_THREADPOOL_SIZE;
  if (text === undefined) return 4;
  const n = Number.parseInt(text, 10);
  return Number.isNaN(n) || n <= 0 ? 1 : Math.min(n, 1024);
}

// One line on standard error, rewritten in place (at most every 50 ms);
// only for a terminal.
class Progress {
  constructor(total) {
    this.total = total;
    this.shown = false;
    this.last = 0;
  }

  update(done, failed, force = false) {
    const now = Date.now();
    if (!force && this.shown && now - this.last < 50) return;
    this.last = now;
    const tail = failed ? `, ${failed} failed` : '';
    process.stderr.write(`\r\x1b[Kmorvane: ${done}/${this.total} files${tail}`);
    this.shown = true;
  }

  // Clears the line so that a message can be written in its place.
  clear() {
    if (this.shown) process.stderr.write('\r\x1b[K');
    this.shown = false;
  }

  finish(done, failed) {
    this.update(done, failed, true);
    process.stderr.write('\n');
  }
}

async function runBatch(morvane, args, css) {
  const { files } = args;
  fs.mkdirSync(args.outDir, { recursive: true });
  const progress = process.stderr.isTTY ? new Progress(files.length) : null;
  let next = 0;
  let done = 0;
  let failed = 0;
  // Each lane keeps one call on the pool; reading and writing are quick and
  // stay on this thread, so the pool threads do nothing but inline.
  const lane = async () => {
    while (next < files.length) {
      const file = files[next++];
      try {
        const html = readText(file);
        const options = optionsFor(args, file);
        const out = args.fragment
          ? await morvane.inlineFragmentAsync(html, css, options)
          : await morvane.inlineAsync(html, options);
        fs.writeFileSync(path.join(args.outDir, path.basename(file)), out);
      } catch (err) {
        failed++;
        progress?.clear();
        process.stderr.write(`morvane: ${file}: ${err.message}\n`);
      }
      done++;
      progress?.update(done, failed);
    }
  };
  await Promise.all(Array.from({ length: Math.min(poolSize(), files.length) }, lane));
  progress?.finish(done, failed);
  return failed ? 1 : 0;
}

async function main(argv) {
  let args;
  try {
    args = parseArgs(argv);
  } catch (err) {
    if (!(err instanceof UsageError)) throw err;
    process.stderr.write(`morvane: ${err.message}\nTry "morvane --help".\n`);
    return 2;
  }
  guardStdout();
  if (args.help) {
    process.stdout.write(USAGE);
    return 0;
  }
  // A batch uses every core unless the pool size is set; this must happen
  // before anything starts the pool.
  if (args.outDir !== undefined && process.env.UV_THREADPOOL_SIZE === undefined) {
    process.env.UV_THREADPOOL_SIZE = String(os.availableParallelism());
  }
  const morvane = require(path.join(__dirname, '..'));
  if (args.version) {
    process.stdout.write(`${morvane.version()}\n`);
    return 0;
  }
  try {
    if (args.extraCss !== undefined) args.options.extraCss = readText(args.extraCss);
    if (args.outDir !== undefined) return await runBatch(morvane, args, args.fragment ? readText(args.css) : undefined);
    const [file] = args.files;
    const html = readText(file);
    const options = optionsFor(args, file);
    const out = args.fragment ? morvane.inlineFragment(html, readText(args.css), options) : morvane.inline(html, options);
    process.stdout.write(out);
    return 0;
  } catch (err) {
    process.stderr.write(`morvane: ${err.message}\n`);
    return 1;
  }
}

main(process.argv.slice(2)).then((code) => {
  process.exitCode = code;
});
