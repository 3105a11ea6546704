'use strict';
// The asynchronous functions: the same bytes as the synchronous ones, an
// event loop that keeps turning while a call waits on a stylesheet, and
// cancellation through an AbortSignal.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const net = require('node:net');
const path = require('node:path');
const { getEventListeners, once } = require('node:events');
const { setTimeout: sleep } = require('node:timers/promises');
const morvane = require('../..');

const corpus = path.join(__dirname, '..', '..', '..', 'shared', 'corpus', 'emails');
const emails = fs.readdirSync(corpus).filter((n) => n.endsWith('.html'))
  .map((name) => [name, fs.readFileSync(path.join(corpus, name), 'utf8')]);

// A server on the loopback that accepts connections and never answers.
async function stalledServer(t) {
  const sockets = [];
  let connected;
  const firstConnection = new Promise((resolve) => (connected = resolve));
  const server = net.createServer((socket) => {
    sockets.push(socket);
    socket.on('error', () => {});
    // Reading (and dropping) the request is what lets the server see the
    // client close its end.
    socket.resume();
    connected(socket);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const url = `http://127.0.0.1:${server.address().port}/slow.css`;
  const hangUp = () => sockets.forEach((s) => s.destroy());
  t.after(() => {
    hangUp();
    server.close();
  });
  return { url, firstConnection, hangUp, connections: () => sockets.length };
}

const linking = (url) => `<link rel="stylesheet" href="${url}"><p>x</p>`;

// What a promise has come to by the time everything already queued has run:
// a rejection made inside abort() is there, a pool thread's result is not.
const stateSoon = (promise) => Promise.race([
  promise.then((value) => ({ resolved: value }), (error) => ({ rejected: error })),
  new Promise((resolve) => setImmediate(() => resolve('pending'))),
]);

const isAbortError = (reason) => (error) => {
  assert.deepEqual({ name: error.name, code: error.code, message: error.message },
    { name: 'AbortError', code: 'ABORT_ERR', message: 'The operation was aborted' });
  assert.ok(error instanceof Error);
  assert.equal(error.cause, reason);
  return true;
};

test('every corpus email inlines to the same bytes as the synchronous call, many calls at once', async () => {
  const optionSets = [
    { loadRemoteStylesheets: false },
    { loadRemoteStylesheets: false, keepAtRules: true, minifyCss: true },
    { loadRemoteStylesheets: false, inlineStyleTags: false, keepAtRules: true, keepStyleTags: true },
  ];
  const calls = [];
  for (const [name, html] of emails) {
    for (const options of optionSets) {
      calls.push([`${name} ${JSON.stringify(options)}`, morvane.inlineAsync(html, options), morvane.inline(html, options)]);
    }
    const body = html.replace(/^[\s\S]*<body[^>]*>/i, '');
    calls.push([`${name} as a fragment`, morvane.inlineFragmentAsync(body, 'td { padding: 1px }', optionSets[0]),
      morvane.inlineFragment(body, 'td { padding: 1px }', optionSets[0])]);
  }
  assert.ok(calls.length >= 28 * 4);
  for (const [label, promise, expected] of calls) assert.equal(await promise, expected, label);
});

test('text crossing to and from the pool thread: the same strings as the synchronous call', async () => {
  // Unpaired surrogates become U+FFFD on the way in; results large enough
  // to be handed over rather than copied, in one-byte and two-byte form.
  const texts = [
    '<style>p{font-family:"Grüße ☃"}</style><p title="\uD800">ça 😀 \u0000</p>',
    '<p>a\uD83D</p>', '<p>\uDE00b</p>', '<p>\uDE00\uD83D</p>', '<p>\uD83D\uD83D\uDE00x</p>', '\uD83D',
    `<p>${'a'.repeat(40000)}</p>`, `<p>${'é'.repeat(20000)}</p>`, `<p>${'中'.repeat(20000)}😀</p>`,
    `<style>p{color:red}</style>${'<p>Grüße</p>'.repeat(3000)}`,
  ];
  for (const html of texts) {
    const label = JSON.stringify(html.slice(0, 40));
    assert.equal(await morvane.inlineAsync(html), morvane.inline(html), label);
    assert.equal(await morvane.inlineFragmentAsync(html, 'p::after{}'), morvane.inlineFragment(html, 'p::after{}'), label);
  }
});

test('other work for the thread pool gets its turn during a long run of calls', async () => {
  // The largest email, so that the budget of calls outlasts the few turns
  // a file read needs, each of which may wait for a pool thread's slice.
  const html = emails.map(([, text]) => text).reduce((a, b) => (b.length > a.length ? b : a));
  const options = { loadRemoteStylesheets: false };
  const budget = 3000;
  let started = 0;
  let read = false;
  // Many more calls in flight than the pool has threads, until the file is read
  // or the budget is spent. Reading a file takes several trips to the pool.
  const lane = async () => {
    while (!read && started < budget) {
      started++;
      await morvane.inlineAsync(html, options);
    }
  };
  const lanes = Array.from({ length: 64 }, lane);
  await fs.promises.readFile(__filename);
  read = true;
  assert.ok(started < budget, `the file was read only after all ${budget} calls had started`);
  await Promise.all(lanes);
});

test('the event loop keeps turning while a call waits on a stalled stylesheet', async (t) => {
  const server = await stalledServer(t);
  let settled = false;
  const outcome = morvane.inlineAsync(linking(server.url)).finally(() => (settled = true));
  outcome.catch(() => {});
  // The server runs on this very event loop: that it sees the connection at
  // all shows the loop is free.
  await server.firstConnection;
  let ticks = 0;
  await new Promise((resolve) => {
    const timer = setInterval(() => {
      if (++ticks === 5) {
        clearInterval(timer);
        resolve();
      }
    }, 5);
  });
  assert.equal(settled, false, 'the call settled while the server was silent');
  server.hangUp();
  await assert.rejects(outcome, (error) => {
    assert.equal(error.code, 'GenericFailure');
    assert.ok(error.message.endsWith(`: ${server.url}`), error.message);
    return true;
  });
});

test('aborting rejects at once with an AbortError carrying the reason, and removes the listener', async (t) => {
  const server = await stalledServer(t);
  const controller = new AbortController();
  const promise = morvane.inlineAsync(linking(server.url), { signal: controller.signal });
  await server.firstConnection;
  assert.equal(getEventListeners(controller.signal, 'abort').length, 1);
  const reason = new Error('no longer needed');
  controller.abort(reason);
  const state = await stateSoon(promise);
  assert.notEqual(state, 'pending', 'the promise did not reject inside abort()');
  assert.ok(isAbortError(reason)(state.rejected));
  assert.equal(getEventListeners(controller.signal, 'abort').length, 0);
});

test('aborting stops the fetch in flight: the server sees the connection closed promptly', async (t) => {
  const server = await stalledServer(t);
  const controller = new AbortController();
  const promise = morvane.inlineAsync(linking(server.url), { signal: controller.signal });
  promise.catch(() => {});
  const socket = await server.firstConnection;
  const closed = once(socket, 'close');
  const start = process.hrtime.bigint();
  controller.abort();
  // The fetch would otherwise wait for its timeout, tens of seconds.
  await Promise.race([closed, sleep(5000).then(() => assert.fail('the connection stayed open'))]);
  const ms = Number(process.hrtime.bigint() - start) / 1e6;
  assert.ok(ms < 500, `the connection closed ${ms.toFixed(0)} ms after the abort`);
  await assert.rejects(promise, isAbortError(controller.signal.reason));
});

test('an already aborted signal rejects at once and starts no work', async (t) => {
  const server = await stalledServer(t);
  const reason = { why: 'given up before the start' };
  const promise = morvane.inlineFragmentAsync(linking(server.url), '', { signal: AbortSignal.abort(reason) });
  const state = await stateSoon(promise);
  assert.notEqual(state, 'pending');
  assert.ok(isAbortError(reason)(state.rejected));
  // A call that had started would have connected by now.
  await morvane.inlineAsync('<p>x</p>');
  await sleep(50);
  assert.equal(server.connections(), 0);
});

test('argument errors come before an aborted signal', async () => {
  await assert.rejects(morvane.inlineAsync(1, { signal: AbortSignal.abort() }), { code: 'StringExpected' });
  await assert.rejects(morvane.inlineAsync('', { signal: AbortSignal.abort(), baseUrl: '?' }), { code: 'InvalidArg' });
});

test('one signal shared by many calls: aborting rejects them all and leaves the others alone', async () => {
  const [, html] = emails[0];
  const options = { loadRemoteStylesheets: false };
  const controller = new AbortController();
  const signalled = Array.from({ length: 16 }, () => morvane.inlineAsync(html, { ...options, signal: controller.signal }));
  const free = Array.from({ length: 4 }, () => morvane.inlineAsync(html, options));
  controller.abort();
  for (const promise of signalled) await assert.rejects(promise, isAbortError(controller.signal.reason));
  const expected = morvane.inline(html, options);
  for (const promise of free) assert.equal(await promise, expected);
  assert.equal(getEventListeners(controller.signal, 'abort').length, 0);
});

test('a signal that never fires: results as without it, no listener left behind, a later abort is harmless', async () => {
  const controller = new AbortController();
  const results = await Promise.all(emails.slice(0, 8).map(([, html]) =>
    morvane.inlineAsync(html, { loadRemoteStylesheets: false, signal: controller.signal })));
  results.forEach((out, i) => assert.equal(out, morvane.inline(emails[i][1], { loadRemoteStylesheets: false })));
  // A failing call with a signal is an ordinary failure, not an abort.
  await assert.rejects(morvane.inlineAsync('<link rel="stylesheet" href="/nonexistent/x.css">',
    { signal: controller.signal }), { code: 'GenericFailure', message: 'Missing stylesheet file: /nonexistent/x.css' });
  assert.equal(getEventListeners(controller.signal, 'abort').length, 0);
  controller.abort();
});

test('a timeout signal ends a call that waits on a stalled stylesheet', async (t) => {
  const server = await stalledServer(t);
  const signal = AbortSignal.timeout(20);
  await assert.rejects(morvane.inlineAsync(linking(server.url), { signal }), (error) => {
    assert.ok(isAbortError(signal.reason)(error));
    assert.equal(error.cause.name, 'TimeoutError');
    return true;
  });
});
