'use strict';
// Shared by the package tests: the packed tarball, throw-away consumer
// projects, and the example emails they inline.
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const REPO = path.join(__dirname, '..', '..');

// Kept between runs, outside the repository: npm's cache and the Debian
// root of the bare-machine test.
const CACHE = process.env.MORVANE_TEST_CACHE || path.join(os.homedir(), '.cache', 'morvane-tests');

// The example emails with the options their reviewed output was made with.
const EXAMPLES = [
  ['newsletter.html', { loadRemoteStylesheets: false, keepAtRules: true }],
  ['receipt.html', { loadRemoteStylesheets: false }],
  ['password-reset.html', { loadRemoteStylesheets: false, keepAtRules: true, minifyCss: true }],
];

function run(command, args, options = {}) {
  const result = spawnSync(command, args, { encoding: 'utf8', maxBuffer: 64 << 20, ...options });
  if (result.error) throw result.error;
  return result;
}

// Runs and fails the test with everything the command printed.
function mustRun(command, args, options = {}) {
  const result = run(command, args, options);
  assert.equal(result.status, 0,
    `${command} ${args.join(' ')} exited with ${result.status}\n--- stdout\n${result.stdout}\n--- stderr\n${result.stderr}`);
  return result;
}

let packed = null;
// `make test-package` packs once and passes the tarball in MORVANE_TARBALL;
// a test file run on its own packs for itself.
function tarball() {
  if (process.env.MORVANE_TARBALL) return process.env.MORVANE_TARBALL;
  if (!packed) {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'morvane-pack-'));
    const out = mustRun('npm', ['pack', '--pack-destination', dir, '--loglevel=warn'], { cwd: REPO });
    packed = path.join(dir, out.stdout.trim().split('\n').pop());
  }
  return packed;
}

// An empty project in a temporary folder, removed after the test.
function newProject(t, name) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), `morvane-${name}-`));
  fs.writeFileSync(path.join(dir, 'package.json'),
    JSON.stringify({ name: `consumer-${name}`, version: '1.0.0', private: true }));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  return dir;
}

function npmInstall(project, args, env = process.env) {
  return mustRun('npm', ['install', '--no-audit', '--no-fund', '--loglevel=error',
    `--cache=${path.join(CACHE, 'npm')}`, '--prefer-offline', ...args], { cwd: project, env });
}

// Copies the consumer scripts into `project` and runs one of them there, so
// that 'morvane' resolves as it does for a user. Returns its JSON report.
function runConsumer(project, script, node = process.execPath) {
  fs.copyFileSync(path.join(__dirname, script), path.join(project, script));
  const out = mustRun(node, [script, path.join(REPO, 'examples'), JSON.stringify(EXAMPLES)], { cwd: project });
  return JSON.parse(out.stdout);
}

module.exports = { CACHE, EXAMPLES, REPO, mustRun, newProject, npmInstall, run, runConsumer, tarball };
