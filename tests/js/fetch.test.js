'use strict';
// Linked stylesheets from JavaScript: local files through a file: base URL,
// remote ones from a server on the loopback, and the per-call cache.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const http = require('node:http');
const { spawn } = require('node:child_process');
const { inline } = require('../..');

const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'morvane-fetch-'));
test.after(() => fs.rmSync(dir, { recursive: true, force: true }));
fs.writeFileSync(path.join(dir, 'a.css'), 'p { color: red; margin: 0 }');
fs.writeFileSync(path.join(dir, 'b.css'), 'p { color: blue }');

const links = (...hrefs) =>
  hrefs.map((h) => `<link rel="stylesheet" href="${h}">`).join('') + '<p>x</p>';

test('local stylesheets load in sorted order, once each, through a file: base URL', () => {
  const out = inline(links('b.css', 'a.css', 'b.css'), { baseUrl: `file://${dir}/` });
  // a.css comes first, so b.css wins the tie on color.
  assert.equal(out, '<html><head></head><body><p style="color: blue;margin: 0;">x</p></body></html>');
});

test('a missing local stylesheet fails the call with its path', () => {
  const missing = path.join(dir, 'missing.css');
  assert.throws(() => inline(links(missing)), {
    code: 'GenericFailure',
    message: `Missing stylesheet file: ${missing}`,
  });
  assert.throws(() => inline(links(`file://${missing}`)), { message: `Missing stylesheet file: ${missing}` });
  // Nothing is touched when loading is off; the link is still dropped.
  assert.equal(inline(links(missing), { loadRemoteStylesheets: false }),
    '<html><head></head><body><p>x</p></body></html>');
});

// The inliner blocks the JavaScript thread while it fetches, so the server
// runs in a child process. It counts the requests for each path.
const serverSource = `
  const http = require('node:http');
  const counts = {};
  const server = http.createServer((req, res) => {
    if (req.url === '/counts') { res.end(JSON.stringify(counts)); return; }
    counts[req.url] = (counts[req.url] || 0) + 1;
    if (req.url === '/css/main.css') { res.end('p { color: green }'); return; }
    res.statusCode = 404;
    res.end('p { margin: 404px }');
  });
  server.listen(0, '127.0.0.1', () => console.log(server.address().port));
`;

async function withServer(fn) {
  const child = spawn(process.execPath, ['-e', serverSource], { stdio: ['ignore', 'pipe', 'inherit'] });
  try {
    const port = await new Promise((resolve, reject) => {
      child.stdout.once('data', (d) => resolve(Number(String(d).trim())));
      child.once('exit', (code) => reject(new Error(`server exited with ${code}`)));
    });
    const counts = () =>
      new Promise((resolve, reject) => {
        http.get(`http://127.0.0.1:${port}/counts`, (res) => {
          let body = '';
          res.on('data', (d) => (body += d));
          res.on('end', () => resolve(JSON.parse(body)));
        }).on('error', reject);
      });
    await fn(port, counts);
  } finally {
    child.kill();
  }
}

test('remote stylesheets: relative hrefs, the cache, and a 404 failing the call', async () => {
  await withServer(async (port, counts) => {
    const base = `http://127.0.0.1:${port}/css/`;
    // Two hrefs, one location: with a cache the second is a hit.
    const out = inline(links('main.css', './main.css'), { baseUrl: base, cache: { size: 4 } });
    assert.equal(out, '<html><head></head><body><p style="color: green;">x</p></body></html>');
    assert.deepEqual(await counts(), { '/css/main.css': 1 });

    // Without a cache both are fetched.
    const out2 = inline(links('main.css', './main.css'), { baseUrl: base });
    assert.equal(out2, '<html><head></head><body><p style="color: green;">x</p></body></html>');
    assert.deepEqual(await counts(), { '/css/main.css': 3 });

    // A 404 page is not CSS: the call fails, naming the status and the URL.
    // "./main.css" sorts before "/gone.css" and is loaded first.
    const gone = `http://127.0.0.1:${port}/gone.css`;
    assert.throws(() => inline(links('./main.css', '/gone.css'), { baseUrl: base }), {
      code: 'GenericFailure',
      message: `HTTP status 404 for url (${gone}): ${gone}`,
    });
    assert.deepEqual(await counts(), { '/css/main.css': 4, '/gone.css': 1 });
  });
});

test('an unreachable server fails with the client error and the location', async () => {
  // A port that was just free is almost certainly closed.
  const server = http.createServer();
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  const { port } = server.address();
  await new Promise((r) => server.close(r));
  const location = `http://127.0.0.1:${port}/a.css`;
  assert.throws(() => inline(links(location)), {
    code: 'GenericFailure',
    message: `error sending request for url (${location}): ${location}`,
  });
});
