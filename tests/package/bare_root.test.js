'use strict';
// The prebuilt add-on on a machine that has nothing but glibc: the readelf
// check of what it needs (always), and a run in a minimal Debian root with
// only the node binary copied in (where debootstrap and chroot can run).
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { CACHE, EXAMPLES, REPO, mustRun, run, tarball } = require('./support.js');

const PLATFORM = `${process.platform}-${process.arch}`;
const skip = PLATFORM !== 'linux-x64' && 'prebuilt add-ons are made for linux-x64 only';
const CHECK = path.join(REPO, 'tools', 'check_prebuild.js');
// Built with the C++ tests (tests/package/glibc_probe).
const PROBE = path.join(REPO, 'build', 'tests', 'package', 'glibc_probe.node');

let unpacked = null;
function unpackedPackage() {
  if (!unpacked) {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'morvane-bare-'));
    process.on('exit', () => fs.rmSync(dir, { recursive: true, force: true }));
    mustRun('tar', ['xzf', tarball(), '-C', dir]);
    unpacked = path.join(dir, 'package');
  }
  return unpacked;
}

test('the prebuilt add-on needs only glibc 2.31 and what ships beside it', { skip }, (t) => {
  const out = mustRun(process.execPath, [CHECK, path.join(unpackedPackage(), 'prebuilds', PLATFORM)]);
  t.diagnostic(out.stdout.trim().split('\n').pop());
});

test('the check refuses libraries that would not load on a bare glibc 2.31', { skip }, async (t) => {
  const cases = [
    // Debian's own, before its pthread symbols are rebound.
    { library: 'libmimalloc.so.2', says: 'needs GLIBC_2.34 of libc.so.6, newer than glibc 2.31' },
    { library: 'libcurl.so.4', says: "which is neither glibc's nor shipped" },
  ];
  for (const c of cases) {
    await t.test(c.library, (t) => {
      const system = ['/usr/lib/x86_64-linux-gnu', '/lib/x86_64-linux-gnu'].map((d) => path.join(d, c.library))
        .find((file) => fs.existsSync(file));
      if (!system) return t.skip(`${c.library} is not installed here`);
      const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'morvane-check-'));
      t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
      fs.copyFileSync(system, path.join(dir, c.library));
      const result = run(process.execPath, [CHECK, dir]);
      assert.equal(result.status, 1, result.stdout + result.stderr);
      assert.ok(result.stderr.includes(c.says), `"${c.says}" not in:\n${result.stderr}`);
    });
  }
});

test('rebinding refuses symbols that have no older version and leaves the file alone', { skip }, (t) => {
  const system = '/usr/lib/x86_64-linux-gnu/libcurl.so.4';
  if (!fs.existsSync(system)) return t.skip('libcurl.so.4 is not installed here');
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'morvane-rebind-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  const copy = path.join(dir, 'libcurl.so.4');
  fs.copyFileSync(system, copy);
  // libcurl uses stat and fstat, which were inline wrappers before 2.33.
  const result = run(process.execPath, [path.join(REPO, 'tools', 'bind_old_glibc_versions.js'), copy]);
  assert.equal(result.status, 1, result.stdout + result.stderr);
  assert.match(result.stderr, /needs GLIBC_2\.33 of libc\.so\.6 for .*fstat.*, which has no older version/);
  assert.ok(fs.readFileSync(copy).equals(fs.readFileSync(system)), 'the refused file was changed');
});

const GLIBC = /^(libc|libm|libdl|libpthread|librt|ld-linux-x86-64)\.so/;
const ENV = { PATH: '/usr/local/bin:/usr/bin:/bin', HOME: '/root', LANG: 'C.UTF-8' };

// Runs the root's node in /opt/morvane-test, with a clean environment.
function inRoot(root, args, check = true) {
  const chroot = ['/usr/sbin/chroot', '/sbin/chroot'].find((file) => fs.existsSync(file)) || 'chroot';
  const command = [root, '/bin/sh', '-c', 'cd /opt/morvane-test && exec /usr/local/bin/node "$@"', 'sh', ...args];
  return (check ? mustRun : run)(chroot, command, { env: ENV });
}

// The root is kept in the cache; what a run adds is removed again.
function prepareRoot(t) {
  const made = run('sh', [path.join(__dirname, 'bare_root.sh'), CACHE]);
  if (made.status === 77) return { skipped: made.stderr.trim() };
  assert.equal(made.status, 0, made.stderr);
  const root = made.stdout.trim();
  const work = path.join(root, 'opt', 'morvane-test');
  fs.rmSync(work, { recursive: true, force: true });
  t.after(() => fs.rmSync(work, { recursive: true, force: true }));
  fs.mkdirSync(path.join(work, 'node_modules'), { recursive: true });
  fs.cpSync(unpackedPackage(), path.join(work, 'node_modules', 'morvane'), { recursive: true });
  fs.cpSync(path.join(REPO, 'examples'), path.join(work, 'examples'), { recursive: true });
  for (const file of ['consumer.cjs', 'bare_root_checks.cjs']) fs.copyFileSync(path.join(__dirname, file), path.join(work, file));
  fs.writeFileSync(path.join(work, 'style.css'), 'p { color: red }');
  if (fs.existsSync(PROBE)) fs.copyFileSync(PROBE, path.join(work, 'glibc_probe.node'));
  // A run stopped half-way may have left libidn2 hidden.
  for (const dir of ['usr/lib/x86_64-linux-gnu', 'lib/x86_64-linux-gnu']) {
    const library = path.join(root, dir, 'libidn2.so.0');
    if (fs.existsSync(`${library}.hidden`) && !fs.existsSync(library)) fs.renameSync(`${library}.hidden`, library);
  }

  // The node binary, with whichever of its libraries other than glibc the
  // root lacks (none for the official builds).
  const node = path.join(root, 'usr', 'local', 'bin', 'node');
  if (run('cmp', ['-s', process.execPath, node]).status !== 0) fs.copyFileSync(process.execPath, node);
  fs.chmodSync(node, 0o755);
  if (inRoot(root, ['-e', '0'], false).status !== 0) {
    const libs = path.join(root, 'opt', 'node-libs');
    fs.mkdirSync(libs, { recursive: true });
    for (const [, name, file] of mustRun('ldd', [process.execPath]).stdout.matchAll(/^\s*(\S+) => (\S+)/gm)) {
      if (!GLIBC.test(name)) fs.copyFileSync(file, path.join(libs, name));
    }
    ENV.LD_LIBRARY_PATH = '/opt/node-libs';
    const again = inRoot(root, ['-e', '0'], false);
    if (again.status !== 0) return { skipped: `this node does not run on the root's glibc: ${again.stderr.trim()}` };
  }
  return { root, work };
}

// The shared library file that the loader finds for `soname` in the root.
function libraryIn(root, soname) {
  for (const dir of ['usr/lib/x86_64-linux-gnu', 'lib/x86_64-linux-gnu']) {
    const file = path.join(root, dir, soname);
    if (fs.existsSync(file)) return file;
  }
  return null;
}

test('loads and inlines in a minimal Debian root with nothing but glibc', { skip }, async (t) => {
  const { skipped, root } = prepareRoot(t);
  if (skipped) {
    process.stderr.write(`notice: the bare Debian root test is skipped: ${skipped}\n`);
    return t.skip(skipped);
  }
  const glibc = inRoot(root, ['-p', 'process.report.getReport().header.glibcVersionRuntime']).stdout.trim();
  t.diagnostic(`glibc ${glibc} in ${path.basename(root)}`);
  assert.equal(libraryIn(root, 'libcurl.so.4'), null, 'the root has libcurl');
  assert.equal(libraryIn(root, 'libmimalloc.so.2'), null, 'the root has mimalloc');

  await t.test('the example emails', () => {
    const report = JSON.parse(inRoot(root, ['consumer.cjs', 'examples', JSON.stringify(EXAMPLES)]).stdout);
    assert.deepEqual(report.mismatches, []);
    assert.ok(report.addon.endsWith(path.join('prebuilds', PLATFORM, 'morvane.node')), report.addon);
  });

  await t.test('local stylesheets work; remote ones say libcurl is missing', () => {
    const report = JSON.parse(inRoot(root, ['bare_root_checks.cjs']).stdout);
    assert.deepEqual(report.localLink, { result: '<html><head></head><body><p style="color: red;">x</p></body></html>' });
    assert.deepEqual(report.remoteLink, {
      code: 'GenericFailure',
      message: 'libcurl.so.4 could not be loaded, so http: and https: stylesheets cannot be fetched ' +
        '(install the Debian package libcurl4): https://example.com/a.css',
    });
  });

  await t.test('exceptions and threads work in code linked like the add-on', (t) => {
    if (!fs.existsSync(PROBE)) return t.skip(`${PROBE} is not built (make build)`);
    const out = inRoot(root, ['-p', "require('./glibc_probe.node').probe()"]).stdout.trim();
    assert.equal(out, 'unwound joined');
  });

  // minbase has libidn2 (for apt's TLS); hidden for a moment, it shows how
  // international domain names fail without it.
  await t.test('international domain names use libidn2 when present and name it when not', (t) => {
    const library = libraryIn(root, 'libidn2.so.0');
    if (!library) return t.skip('the root has no libidn2');
    const present = JSON.parse(inRoot(root, ['bare_root_checks.cjs']).stdout);
    assert.deepEqual(present.internationalDomain, { result: '<html><head></head><body><p>x</p></body></html>' });
    const hidden = `${library}.hidden`;
    fs.renameSync(library, hidden);
    try {
      const absent = JSON.parse(inRoot(root, ['bare_root_checks.cjs']).stdout);
      assert.deepEqual(absent.internationalDomain, {
        code: 'InvalidArg',
        message: 'libidn2.so.0 could not be loaded, so international domain names cannot be processed ' +
          '(install the Debian package libidn2-0): https://b\u00fccher.example/',
      });
    } finally {
      fs.renameSync(hidden, library);
    }
  });
});
