#!/usr/bin/env node
// Rebinds a shared library's glibc 2.34 pthread and dl symbols to their
// GLIBC_2.2.5 versions, in place. glibc 2.34 moved those functions from
// libpthread and libdl into libc under a new version and kept the old
// version as the same function, so the rebound library behaves the same and
// loads on older glibc too. Used on the libmimalloc.so.2 that is shipped
// beside the prebuilt add-on (Debian builds it on glibc 2.36; the add-on
// itself is linked this way from the start, see cmake/glibc_baseline.cmake).
//
// Refuses (exit 1) when any other symbol needs a glibc version newer than
// 2.31. Only 64-bit little-endian ELF files are handled.
// Usage: node tools/bind_old_glibc_versions.js LIBRARY.so
'use strict';

const fs = require('node:fs');

// Functions whose GLIBC_2.2.5 version is what glibc 2.34 and later also
// export under GLIBC_2.34.
const MOVED_IN_2_34 = new Set([
  'pthread_once', 'pthread_key_create', 'pthread_key_delete', 'pthread_getspecific',
  'pthread_setspecific', 'pthread_rwlock_rdlock', 'pthread_rwlock_wrlock', 'pthread_rwlock_unlock',
  'pthread_mutex_trylock', 'pthread_attr_setstacksize', 'pthread_create', 'pthread_join',
  'pthread_detach', 'dlopen', 'dlsym', 'dlclose', 'dlerror', 'dladdr', 'dlvsym',
]);
const OLD_VERSION = 'GLIBC_2.2.5';
const NEWEST_ALLOWED = [2, 31];

const SHT_DYNSYM = 11;
const SHT_GNU_VERNEED = 0x6ffffffe;
const SHT_GNU_VERSYM = 0x6fffffff;

function fail(message) {
  console.error(`bind_old_glibc_versions: ${message}`);
  process.exit(1);
}

function cString(buffer, offset) {
  const end = buffer.indexOf(0, offset);
  return buffer.toString('latin1', offset, end);
}

function sections(elf) {
  if (elf.readUInt32BE(0) !== 0x7f454c46 || elf[4] !== 2 || elf[5] !== 1) fail('not a 64-bit little-endian ELF file');
  const shoff = Number(elf.readBigUInt64LE(0x28));
  const shentsize = elf.readUInt16LE(0x3a);
  const shnum = elf.readUInt16LE(0x3c);
  const list = [];
  for (let i = 0; i < shnum; i++) {
    const at = shoff + i * shentsize;
    list.push({
      type: elf.readUInt32LE(at + 4),
      offset: Number(elf.readBigUInt64LE(at + 0x18)),
      size: Number(elf.readBigUInt64LE(at + 0x20)),
      link: elf.readUInt32LE(at + 0x28),
      entsize: Number(elf.readBigUInt64LE(at + 0x38)),
    });
  }
  return list;
}

function versionNewerThanAllowed(name) {
  const match = /^GLIBC_(\d+)\.(\d+)/.exec(name);
  if (!match) return false;
  const [major, minor] = [Number(match[1]), Number(match[2])];
  return major > NEWEST_ALLOWED[0] || (major === NEWEST_ALLOWED[0] && minor > NEWEST_ALLOWED[1]);
}

function main(file) {
  const elf = fs.readFileSync(file);
  const all = sections(elf);
  const verneed = all.find((s) => s.type === SHT_GNU_VERNEED);
  const versym = all.find((s) => s.type === SHT_GNU_VERSYM);
  const dynsym = all.find((s) => s.type === SHT_DYNSYM);
  if (!verneed || !versym || !dynsym) fail(`${file} has no symbol versions`);
  const dynstr = all[verneed.link].offset;

  // The needed versions of libc.so.6, by their version index.
  const needed = [];
  for (let at = verneed.offset; ;) {
    const count = elf.readUInt16LE(at + 2);
    const libraryName = cString(elf, dynstr + elf.readUInt32LE(at + 4));
    for (let aux = at + elf.readUInt32LE(at + 8), i = 0; i < count; i++) {
      needed.push({
        library: libraryName,
        at: aux,
        hash: elf.readUInt32LE(aux),
        index: elf.readUInt16LE(aux + 6),
        nameOffset: elf.readUInt32LE(aux + 8),
        name: cString(elf, dynstr + elf.readUInt32LE(aux + 8)),
      });
      const next = elf.readUInt32LE(aux + 12);
      if (next === 0) break;
      aux += next;
    }
    const next = elf.readUInt32LE(at + 12);
    if (next === 0) break;
    at += next;
  }
  const old = needed.find((v) => v.library === 'libc.so.6' && v.name === OLD_VERSION);

  const symbolNames = all[dynsym.link].offset;
  const symbolsByIndex = new Map();
  const count = dynsym.size / dynsym.entsize;
  for (let i = 0; i < count; i++) {
    const index = elf.readUInt16LE(versym.offset + 2 * i) & 0x7fff;
    const name = cString(elf, symbolNames + elf.readUInt32LE(dynsym.offset + i * dynsym.entsize));
    if (!symbolsByIndex.has(index)) symbolsByIndex.set(index, []);
    symbolsByIndex.get(index).push(name);
  }

  let rebound = 0;
  for (const version of needed) {
    if (!versionNewerThanAllowed(version.name)) continue;
    const users = symbolsByIndex.get(version.index) || [];
    const others = users.filter((name) => !MOVED_IN_2_34.has(name));
    if (version.library !== 'libc.so.6' || version.name !== 'GLIBC_2.34' || others.length > 0 || !old) {
      fail(`${file} needs ${version.name} of ${version.library} for ${others.join(', ') || users.join(', ')}, ` +
        'which has no older version to bind to');
    }
    // Same index, so the symbols keep pointing at this entry; it now names
    // the old version.
    elf.writeUInt32LE(old.hash, version.at);
    elf.writeUInt32LE(old.nameOffset, version.at + 8);
    console.log(`bind_old_glibc_versions: ${file}: ${users.join(', ')} bound to ${OLD_VERSION}`);
    rebound++;
  }
  if (rebound > 0) fs.writeFileSync(file, elf);
}

if (process.argv.length !== 3) fail('usage: node tools/bind_old_glibc_versions.js LIBRARY.so');
main(process.argv[2]);
