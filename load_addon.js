'use strict';
// Finds the compiled add-on: a build from source in this folder
// (build/morvane.node, made by `npm install --build-from-source` or by a
// development build) comes first, then the prebuilt binary for this platform
// shipped in prebuilds/<platform>-<arch>/.
const fs = require('node:fs');
const path = require('node:path');

const PLATFORM = `${process.platform}-${process.arch}`;

function candidates(root = __dirname) {
  return {
    build: path.join(root, 'build', 'morvane.node'),
    prebuild: path.join(root, 'prebuilds', PLATFORM, 'morvane.node'),
  };
}

function load(root = __dirname) {
  const { build, prebuild } = candidates(root);
  for (const file of [build, prebuild]) {
    if (fs.existsSync(file)) return require(file);
  }
  const error = new Error(
    `morvane: no compiled add-on for ${PLATFORM} (looked for ${build} and ${prebuild}); ` +
      'reinstall with "npm install --build-from-source morvane" to build it');
  error.code = 'ERR_MORVANE_ADDON_NOT_FOUND';
  throw error;
}

module.exports = { PLATFORM, candidates, load };
