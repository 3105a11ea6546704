'use strict';
// The add-on in worker threads. Each scenario runs in a process of its own,
// because the faults it guards against (a per-thread destructor jumping into
// an unloaded library, a completion touching a torn-down environment) kill
// the whole process, usually only as a thread or the process exits.
const test = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');

const root = path.join(__dirname, '..', '..');
const emailFile = path.join(root, '..', 'shared', 'corpus', 'emails', 'cerberus-hybrid.html');

// Every scenario script gets `morvanePath` and `email` and must print "ok"
// as its last line; anything else, a non-zero status or a signal fails.
function runScenario(body) {
  const prelude = `
    const { Worker } = require('node:worker_threads');
    const morvanePath = ${JSON.stringify(root)};
    const email = require('node:fs').readFileSync(${JSON.stringify(emailFile)}, 'utf8');
    const options = { loadRemoteStylesheets: false };
    // A worker that loads the module and then runs 'code'; it can post back.
    // Its first message and its exit code are caught from the start, so a
    // worker that is quick cannot slip past a listener added later.
    const spawnWorker = (code, workerData) => {
      const w = new Worker(
        'const { parentPort, workerData } = require("node:worker_threads");' +
        'const morvane = require(' + JSON.stringify(morvanePath) + ');' + code,
        { eval: true, workerData });
      w.firstMessage = new Promise((resolve) => w.once('message', resolve));
      w.exitCode = new Promise((resolve) => w.once('exit', resolve));
      return w;
    };
    const exited = (w) => w.exitCode;
    const message = (w) => w.firstMessage;
  `;
  return spawnSync(process.execPath, ['-e', prelude + body], { encoding: 'utf8', timeout: 120_000 });
}

const scenarios = [
  {
    name: 'eight workers inline and exit, module not loaded in the main thread',
    body: `
      (async () => {
        const workers = Array.from({ length: 8 }, () => spawnWorker(\`
          let out;
          for (let i = 0; i < 50; i++) out = morvane.inline(workerData.email, { loadRemoteStylesheets: false });
          parentPort.postMessage(out);\`, { email }));
        const results = await Promise.all(workers.map(message));
        const codes = await Promise.all(workers.map(exited));
        if (new Set(results).size !== 1 || !results[0].includes('style=')) throw new Error('results differ');
        if (codes.some((c) => c !== 0)) throw new Error('exit codes ' + codes);
        console.log('ok');
      })();`,
  },
  {
    name: 'eight workers inline and exit, module loaded in the main thread too',
    body: `
      const morvane = require(morvanePath);
      const expected = morvane.inline(email, options);
      (async () => {
        const workers = Array.from({ length: 8 }, () => spawnWorker(\`
          let out;
          for (let i = 0; i < 50; i++) out = morvane.inline(workerData.email, { loadRemoteStylesheets: false });
          parentPort.postMessage(out);\`, { email }));
        const results = await Promise.all(workers.map(message));
        await Promise.all(workers.map(exited));
        if (results.some((r) => r !== expected)) throw new Error('a worker differs from the main thread');
        // The main thread still works after every worker has gone.
        if (morvane.inline(email, options) !== expected) throw new Error('main thread differs');
        console.log('ok');
      })();`,
  },
  {
    name: 'workers one after another: the module is loaded again after the last user left',
    body: `
      (async () => {
        for (let i = 0; i < 6; i++) {
          const w = spawnWorker('parentPort.postMessage(morvane.inline("<p>x</p>"))');
          if ((await message(w)) !== '<html><head></head><body><p>x</p></body></html>') throw new Error('bad');
          if ((await exited(w)) !== 0) throw new Error('exit');
        }
        console.log('ok');
      })();`,
  },
  {
    name: 'workers terminated in the middle of synchronous calls, and before the module loaded',
    body: `
      (async () => {
        const busy = Array.from({ length: 8 }, () => spawnWorker(\`
          parentPort.postMessage('started');
          for (;;) morvane.inline(workerData.email, { loadRemoteStylesheets: false });\`, { email }));
        await Promise.all(busy.map(message));
        const early = Array.from({ length: 4 }, () => spawnWorker('for (;;) morvane.inline("<p>x</p>")'));
        await Promise.all([...busy, ...early].map((w) => w.terminate()));
        console.log('ok');
      })();`,
  },
  {
    name: 'eight workers each keep many asynchronous calls in flight, then exit',
    body: `
      const morvane = require(morvanePath);
      const expected = morvane.inline(email, options);
      (async () => {
        const workers = Array.from({ length: 8 }, () => spawnWorker(\`
          const options = { loadRemoteStylesheets: false, signal: new AbortController().signal };
          Promise.all(Array.from({ length: 40 }, () => morvane.inlineAsync(workerData.email, options)))
            .then((all) => parentPort.postMessage(new Set(all).size === 1 ? all[0] : 'differ'));\`, { email }));
        const results = await Promise.all(workers.map(message));
        const codes = await Promise.all(workers.map(exited));
        if (results.some((r) => r !== expected)) throw new Error('a worker differs from the main thread');
        if (codes.some((c) => c !== 0)) throw new Error('exit codes ' + codes);
        console.log('ok');
      })();`,
  },
  {
    name: 'workers terminated with asynchronous calls queued and running',
    body: `
      (async () => {
        const workers = Array.from({ length: 8 }, (_, i) => spawnWorker(\`
          const controller = new AbortController();
          for (let i = 0; i < 200; i++) {
            const options = { loadRemoteStylesheets: false, signal: i % 2 ? controller.signal : undefined };
            morvane.inlineAsync(workerData.email, options).catch(() => {});
            morvane.inlineFragmentAsync(workerData.email, 'p { margin: 0 }', options).catch(() => {});
          }
          if (workerData.abort) controller.abort();
          parentPort.postMessage('queued');\`, { email, abort: i % 2 === 0 }));
        await Promise.all(workers.map(message));
        await Promise.all(workers.map((w) => w.terminate()));
        console.log('ok');
      })();`,
  },
  {
    name: 'a worker terminated while its call waits on a stalled stylesheet; the call ends during teardown',
    body: `
      const net = require('node:net');
      const sockets = [];
      let connected;
      let hungUp = false;
      const connection = new Promise((resolve) => (connected = resolve));
      const server = net.createServer((s) => {
        s.on('error', () => {});
        if (hungUp) return s.destroy();
        sockets.push(s);
        connected();
      });
      server.listen(0, '127.0.0.1', async () => {
        const href = 'http://127.0.0.1:' + server.address().port + '/a.css';
        const w = spawnWorker(\`
          const link = '<link rel="stylesheet" href="' + workerData.href + '">';
          morvane.inlineAsync(link, { signal: new AbortController().signal }).catch(() => {});
          morvane.inlineAsync(link).catch(() => {});\`, { href });
        await connection;
        const terminated = w.terminate();
        // Teardown waits for the calls in flight; ending the fetches lets them
        // complete while the worker's environment is going away.
        setTimeout(() => {
          hungUp = true;
          sockets.forEach((s) => s.destroy());
        }, 50);
        await terminated;
        server.close();
        console.log('ok');
      });`,
  },
  {
    name: 'process.exit with asynchronous calls in flight, in the main thread and in a worker',
    body: `
      const morvane = require(morvanePath);
      (async () => {
        const w = spawnWorker(\`
          for (let i = 0; i < 100; i++) morvane.inlineAsync(workerData.email, { loadRemoteStylesheets: false });
          process.exit(3);\`, { email });
        if ((await exited(w)) !== 3) throw new Error('worker exit code');
        for (let i = 0; i < 100; i++) morvane.inlineAsync(email, options).then(() => {});
        console.log('ok');
        process.exit(0);
      })();`,
  },
];

for (const { name, body } of scenarios) {
  test(name, () => {
    const r = runScenario(body);
    assert.deepEqual({ status: r.status, signal: r.signal, last: r.stdout.trim().split('\n').pop() },
      { status: 0, signal: null, last: 'ok' }, `stderr:\n${r.stderr}`);
  });
}

test('the corpus email the scenarios use exists', () => assert.ok(fs.existsSync(emailFile)));
