#!/usr/bin/env node
// Checks that a prebuilt add-on folder (prebuilds/<platform>-<arch>/) loads
// on a Linux machine that has nothing but glibc: every library it needs is
// glibc's own or shipped in the folder (found through a $ORIGIN run path),
// and no glibc symbol version it needs is newer than 2.31. Reads the files
// with readelf (binutils), independently of the tool that rebinds them.
// Prints what each file needs; exits 1 listing every violation.
// Usage: node tools/check_prebuild.js prebuilds/linux-x64
'use strict';

const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');

const GLIBC_LIBRARIES = new Set([
  'libc.so.6', 'libm.so.6', 'libpthread.so.0', 'libdl.so.2', 'librt.so.1', 'ld-linux-x86-64.so.2',
]);
const NEWEST_GLIBC = [2, 31];
// Resolved against the node process that loads the add-on.
const FROM_NODE = /^(napi_|node_api_)/;

function readelf(args, file) {
  return execFileSync('readelf', [...args, '-W', file], { encoding: 'utf8' });
}

function describe(file) {
  const dynamic = readelf(['-d'], file);
  const needed = [...dynamic.matchAll(/\(NEEDED\)\s+Shared library: \[(.+?)\]/g)].map((m) => m[1]);
  const runpath = [...dynamic.matchAll(/\((?:RUNPATH|RPATH)\)\s+Library r(?:un)?path: \[(.+?)\]/g)]
    .flatMap((m) => m[1].split(':'));

  const versions = [];
  let library = null;
  for (const line of readelf(['-V'], file).split('\n')) {
    const fileLine = /File: (\S+)/.exec(line);
    if (fileLine) library = fileLine[1];
    const nameLine = /^\s+0x[0-9a-f]+:\s+Name: (\S+)\s+Flags: (\S+)/.exec(line);
    if (nameLine && library) versions.push({ library, name: nameLine[1], weak: /WEAK/.test(nameLine[2]) });
  }

  const defined = new Set();
  const undefinedPlain = [];
  for (const line of readelf(['--dyn-syms'], file).split('\n')) {
    const m = /^\s*\d+:\s+\S+\s+\d+\s+\S+\s+(\S+)\s+\S+\s+(\S+)\s+(\S+)/.exec(line);
    if (!m) continue;
    const [, bind, ndx, full] = m;
    const name = full.split('@')[0];
    if (ndx !== 'UND') defined.add(name);
    else if (bind !== 'WEAK' && !full.includes('@')) undefinedPlain.push(name);
  }
  return { needed, runpath, versions, defined, undefinedPlain };
}

function newer(name) {
  const m = /^GLIBC_(\d+)\.(\d+)/.exec(name);
  if (!m) return false;
  return Number(m[1]) > NEWEST_GLIBC[0] || (Number(m[1]) === NEWEST_GLIBC[0] && Number(m[2]) > NEWEST_GLIBC[1]);
}

function compareVersions(a, b) {
  const pa = a.replace('GLIBC_', '').split('.').map(Number);
  const pb = b.replace('GLIBC_', '').split('.').map(Number);
  for (let i = 0; i < Math.max(pa.length, pb.length); i++) {
    if ((pa[i] || 0) !== (pb[i] || 0)) return (pa[i] || 0) - (pb[i] || 0);
  }
  return 0;
}

function check(folder) {
  const files = fs.readdirSync(folder).filter((f) => /\.node$|\.so(\.\d+)*$/.test(f)).sort();
  const shipped = new Set(files);
  const info = new Map(files.map((f) => [f, describe(path.join(folder, f))]));
  const problems = [];
  let newestGlibc = 'GLIBC_2.2.5';

  for (const [file, { needed, runpath, versions, undefinedPlain }] of info) {
    for (const library of needed) {
      if (GLIBC_LIBRARIES.has(library)) continue;
      if (!shipped.has(library)) problems.push(`${file} needs ${library}, which is neither glibc's nor shipped`);
      else if (!runpath.includes('$ORIGIN')) problems.push(`${file} needs the shipped ${library} but has no $ORIGIN run path`);
    }
    for (const { library, name, weak } of versions) {
      if (!GLIBC_LIBRARIES.has(library) && !shipped.has(library)) {
        problems.push(`${file} needs version ${name} of ${library}`);
      } else if (name.startsWith('GLIBC_') && !weak) {
        if (newer(name)) problems.push(`${file} needs ${name} of ${library}, newer than glibc ${NEWEST_GLIBC.join('.')}`);
        if (compareVersions(name, newestGlibc) > 0) newestGlibc = name;
      }
    }
    const unresolved = undefinedPlain.filter((name) =>
      !FROM_NODE.test(name) && ![...info.values()].some((other) => other.defined.has(name)));
    if (unresolved.length) problems.push(`${file} needs unversioned symbols nothing shipped defines: ${unresolved.join(', ')}`);
    console.log(`${file}: needs ${needed.join(', ')}${runpath.length ? `; run path ${runpath.join(':')}` : ''}`);
  }
  console.log(`newest glibc symbol version needed: ${newestGlibc}`);
  return problems;
}

const folder = process.argv[2];
if (!folder) {
  console.error('usage: node tools/check_prebuild.js PREBUILD_FOLDER');
  process.exit(2);
}
const problems = check(folder);
for (const problem of problems) console.error(`check_prebuild: ${problem}`);
process.exitCode = problems.length ? 1 : 0;
