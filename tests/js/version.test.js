'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const morvane = require('../..');

test('version() returns the package version and ignores arguments', () => {
  assert.equal(morvane.version(), '0.18.0');
  assert.equal(morvane.version(1, 'x', {}), '0.18.0');
  assert.equal(morvane.version(), require('../../package.json').version);
});
