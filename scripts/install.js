'use strict';
// npm's install step. Uses the prebuilt add-on when one ships for this
// platform and loads here; otherwise, or when asked with
// `npm install --build-from-source`, builds the add-on from source with
// scripts/build.sh (CMake and a C++23 compiler; see the README).
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { PLATFORM, candidates } = require('../load_addon.js');

const root = path.join(__dirname, '..');
const { build, prebuild } = candidates(root);

// npm turns --build-from-source into npm_config_build_from_source=true; a
// list of package names (as other add-ons accept) works too.
function buildFromSourceRequested() {
  const value = process.env.npm_config_build_from_source;
  if (!value || value === 'false') return false;
  return value === 'true' || value.split(',').map((name) => name.trim()).includes('morvane');
}

// Loading is the only reliable test: it fails on a libc or CPU the binary
// was not made for.
function loads(file) {
  const result = spawnSync(process.execPath, ['-e', 'require(process.argv[1]).version()', file], {
    stdio: ['ignore', 'ignore', 'pipe'],
    encoding: 'utf8',
  });
  return result.status === 0 ? null : (result.stderr.trim().split('\n').find((l) => /Error/.test(l)) || 'failed');
}

function main() {
  if (!buildFromSourceRequested()) {
    if (fs.existsSync(prebuild)) {
      const failure = loads(prebuild);
      if (!failure) return 0;
      console.error(`morvane: the prebuilt add-on for ${PLATFORM} does not load here (${failure}); building from source`);
    } else if (fs.existsSync(build) && !loads(build)) {
      return 0; // a git checkout that was built already
    } else {
      console.error(`morvane: no prebuilt add-on for ${PLATFORM}; building from source`);
    }
  }
  const result = spawnSync('sh', [path.join('scripts', 'build.sh'), 'addon'], {
    cwd: root,
    stdio: 'inherit',
    env: { ...process.env, MORVANE_NODE: process.execPath },
  });
  if (result.error) {
    console.error(`morvane: cannot run the build: ${result.error.message}`);
    return 1;
  }
  return result.status ?? 1;
}

process.exitCode = main();
