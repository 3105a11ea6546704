'use strict';
// The package as users get it: `npm pack`, then `npm install` of the tarball
// into an empty project, with the prebuilt add-on and built from source,
// then require, import, the command line and the types from there.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { REPO, mustRun, newProject, npmInstall, run, runConsumer, tarball } = require('./support.js');

const PLATFORM = `${process.platform}-${process.arch}`;
const HAS_PREBUILD = PLATFORM === 'linux-x64';
const NAMED = ['inline', 'inlineAsync', 'inlineFragment', 'inlineFragmentAsync', 'version'];
const EVERY_EXPORT = ['inline', 'inlineAsync', 'inlineFragment', 'inlineFragmentAsync', 'version'];

// A PATH that has everything the current one has but CMake, make and the
// compilers: what a machine without build tools offers.
const BUILD_TOOL = /^(cmake|ctest|cpack|make|gmake|cc|c\+\+|gcc|g\+\+|clang.*|.*-(gcc|g\+\+)(-\d+)?|c89|c99|pkg-config|.*-pkg-config)$/;
function pathWithoutBuildTools(t) {
  const bin = fs.mkdtempSync(path.join(os.tmpdir(), 'morvane-bin-'));
  t.after(() => fs.rmSync(bin, { recursive: true, force: true }));
  for (const dir of process.env.PATH.split(path.delimiter)) {
    let names;
    try {
      names = fs.readdirSync(dir);
    } catch {
      continue;
    }
    for (const name of names) {
      if (BUILD_TOOL.test(name) || fs.existsSync(path.join(bin, name))) continue;
      fs.symlinkSync(path.join(dir, name), path.join(bin, name));
    }
  }
  for (const tool of ['cmake', 'make', 'c++', 'g++', 'node', 'npm', 'sh']) {
    const found = run('sh', ['-c', `PATH=${bin} command -v ${tool}`]).status === 0;
    assert.equal(found, ['node', 'npm', 'sh'].includes(tool), `${tool} ${found ? 'is still' : 'is not'} on PATH`);
  }
  return bin;
}

function extractTarball(t) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'morvane-unpacked-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  mustRun('tar', ['xzf', tarball(), '-C', dir]);
  return path.join(dir, 'package');
}

function assertInlinesLikeTheRepository(report, addon) {
  assert.deepEqual(report.mismatches, []);
  assert.equal(report.version, require(path.join(REPO, 'package.json')).version);
  if (addon) assert.ok(report.addon.endsWith(addon), `loaded ${report.addon}, expected …${addon}`);
}

test('the tarball holds the sources, the build tools and the prebuild, and none of the tests', () => {
  const files = mustRun('tar', ['tzf', tarball()]).stdout.trim().split('\n').map((f) => f.replace(/^package\//, ''));
  const needed = ['package.json', 'index.js', 'index.d.ts', 'load_addon.js', 'bin/morvane.js', 'README.md',
    'CMakeLists.txt', 'cmake/dependencies.cmake', 'bindings/node/exports.map', 'scripts/build.sh',
    'scripts/install.js', 'tools/gen_root_certs.js', 'src/lib/curl_library.cpp'];
  if (HAS_PREBUILD) {
    needed.push(`prebuilds/${PLATFORM}/morvane.node`, `prebuilds/${PLATFORM}/libmimalloc.so.2`,
      `prebuilds/${PLATFORM}/THIRD_PARTY_NOTICES`);
  }
  for (const file of needed) assert.ok(files.includes(file), `${file} is not in the tarball`);
  const unwanted = files.filter((f) => /^(tests|bench|fuzz|build[^/]*|examples|node_modules)\//.test(f));
  assert.deepEqual(unwanted, []);
});

test('installs with the prebuilt add-on where no compiler is on PATH', { skip: !HAS_PREBUILD && 'no prebuild for this platform' }, async (t) => {
  const project = newProject(t, 'prebuilt');
  const env = { ...process.env, PATH: pathWithoutBuildTools(t) };
  delete env.npm_config_build_from_source;
  const started = process.hrtime.bigint();
  npmInstall(project, [tarball()], env);
  const seconds = Number(process.hrtime.bigint() - started) / 1e9;
  t.diagnostic(`npm install with the prebuild took ${seconds.toFixed(1)} s`);
  const installed = path.join(project, 'node_modules', 'morvane');
  assert.equal(fs.existsSync(path.join(installed, 'build')), false, 'the install built from source');

  await t.test('require', () => {
    const report = runConsumer(project, 'consumer.cjs');
    assertInlinesLikeTheRepository(report, path.join('prebuilds', PLATFORM, 'morvane.node'));
    for (const name of NAMED) assert.ok(report.exports.includes(name), `require('morvane').${name} is missing`);
  });

  await t.test('import, default and named', () => {
    const report = runConsumer(project, 'consumer.mjs');
    assertInlinesLikeTheRepository(report);
    assert.deepEqual(report.sameAsDefault, NAMED);
    assert.equal(report.fragment, '<p style="color: red;">x</p>');
    // Node's CommonJS export detection sees every name index.js assigns.
    assert.deepEqual(report.namespace, ['default', ...EVERY_EXPORT].sort());
  });

  await t.test('command line', () => {
    const bin = path.join(project, 'node_modules', '.bin', 'morvane');
    const out = mustRun(bin, ['--minify-css'], { input: '<style>p{color:red}</style><p>x</p>' });
    assert.equal(out.stdout, '<html><head></head><body><p style="color:red">x</p></body></html>');
  });

  await t.test('types through the exports map', () => {
    for (const file of ['usage.mts', 'usage.cts']) {
      fs.copyFileSync(path.join(REPO, 'tests', 'types', file), path.join(project, file));
    }
    fs.copyFileSync(path.join(REPO, 'tests', 'types', 'tsconfig.json'), path.join(project, 'tsconfig.json'));
    const tsc = path.join(REPO, 'node_modules', 'typescript', 'bin', 'tsc');
    const listed = mustRun(process.execPath, [tsc, '-p', project, '--listFiles'], { cwd: project }).stdout;
    assert.match(listed, /node_modules\/morvane\/index\.d\.ts/);
  });
});

test('the prebuilt add-on loads even where npm runs no install scripts', { skip: !HAS_PREBUILD && 'no prebuild for this platform' }, (t) => {
  const project = newProject(t, 'no-scripts');
  npmInstall(project, ['--ignore-scripts', tarball()]);
  assertInlinesLikeTheRepository(runConsumer(project, 'consumer.cjs'), path.join('prebuilds', PLATFORM, 'morvane.node'));
});

test('npm install --build-from-source builds the add-on from the shipped sources', (t) => {
  const project = newProject(t, 'from-source');
  npmInstall(project, ['--build-from-source', tarball()]);
  const installed = path.join(project, 'node_modules', 'morvane');
  assertInlinesLikeTheRepository(runConsumer(project, 'consumer.cjs'), path.join('build', 'morvane.node'));
  // npm puts node-api-headers at the top of the project, not inside the
  // package; Node's module resolution finds it there.
  const cache = fs.readFileSync(path.join(installed, 'build', 'CMakeCache.txt'), 'utf8');
  assert.match(cache, new RegExp(`NODE_API_INCLUDE_DIR:PATH=${fs.realpathSync(project)}/node_modules/node-api-headers/include`));
});

test('a build from source names everything missing, with the Debian packages', async (t) => {
  const unpacked = extractTarball(t);
  const empty = fs.mkdtempSync(path.join(os.tmpdir(), 'morvane-empty-root-'));
  t.after(() => fs.rmSync(empty, { recursive: true, force: true }));
  const cases = [
    {
      what: 'no libraries (all searches confined to an empty folder)',
      command: 'cmake',
      args: ['-S', unpacked, '-B', path.join(unpacked, 'build'), `-DCMAKE_FIND_ROOT_PATH=${empty}`,
        '-DCMAKE_FIND_ROOT_PATH_MODE_INCLUDE=ONLY', '-DCMAKE_FIND_ROOT_PATH_MODE_LIBRARY=ONLY',
        '-DCMAKE_FIND_ROOT_PATH_MODE_PACKAGE=ONLY'],
      env: process.env,
      says: ['libcurl headers', 'libidn2 headers', 'mimalloc', 'xxHash',
        'sudo apt-get install -y libcurl4-openssl-dev libidn2-dev libmimalloc-dev libxxhash-dev'],
    },
    {
      what: 'no CMake or compiler',
      command: 'sh',
      args: [path.join(unpacked, 'scripts', 'build.sh'), 'addon'],
      env: { ...process.env, PATH: pathWithoutBuildTools(t) },
      says: ['needs cmake', 'sudo apt-get install -y cmake make g++ libcurl4-openssl-dev libidn2-dev libmimalloc-dev libxxhash-dev'],
    },
  ];
  for (const c of cases) {
    await t.test(c.what, () => {
      const result = run(c.command, c.args, { env: c.env, cwd: unpacked });
      assert.notEqual(result.status, 0, `${c.what}: the build went ahead`);
      for (const text of c.says) assert.ok(result.stderr.includes(text), `missing "${text}" in:\n${result.stderr}`);
    });
  }
});
