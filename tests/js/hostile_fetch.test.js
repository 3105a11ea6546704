'use strict';
// Linked stylesheets a hostile document can point at: endless bodies, error
// statuses, special files, the machine's own files behind a web base URL,
// and hrefs padded with whitespace. Each ends quickly, with an exact error.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { Worker } = require('node:worker_threads');
const { inline } = require('../..');

const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'morvane-hostile-'));
test.after(() => fs.rmSync(dir, { recursive: true, force: true }));
fs.writeFileSync(path.join(dir, 'a.css'), 'p { color: red }');

const links = (...hrefs) =>
  hrefs.map((h) => `<link rel="stylesheet" href="${h}">`).join('') + '<p>x</p>';
const fails = (html, options, message) =>
  assert.throws(() => inline(html, options), { code: 'GenericFailure', message });

// The inliner blocks this thread while it fetches, so the server runs on a
// worker thread. /endless sends 1 MiB chunks until the client goes (or
// 256 MiB, so a client without a limit fails instead of filling memory).
const serverSource = `
  const http = require('node:http');
  const { parentPort } = require('node:worker_threads');
  const chunk = Buffer.alloc(1 << 20, 0x78);
  const server = http.createServer((req, res) => {
    const status = /^\\/status\\/(\\d+)$/.exec(req.url);
    if (req.url === '/a.css') return res.end('p { color: green }');
    if (status) {
      res.statusCode = Number(status[1]);
      return res.end('p { margin: 404px }');
    }
    if (req.url === '/to-404') {
      res.writeHead(302, { location: '/status/404' });
      return res.end();
    }
    if (req.url === '/endless') {
      res.writeHead(200, { 'content-type': 'text/css' });
      let sent = 0;
      const pump = () => {
        while (!res.destroyed && sent < 256) {
          sent++;
          if (!res.write(chunk)) return res.once('drain', pump);
        }
        res.end();
      };
      return pump();
    }
    res.statusCode = 404;
    res.end();
  });
  server.listen(0, '127.0.0.1', () => parentPort.postMessage(server.address().port));
`;

const worker = new Worker(serverSource, { eval: true });
test.after(() => worker.terminate());
let base;
test.before(async () => {
  const port = await new Promise((resolve, reject) => {
    worker.once('message', resolve);
    worker.once('error', reject);
  });
  base = `http://127.0.0.1:${port}`;
});

test('a final status outside 200-299 fails with the status and the URL', () => {
  for (const status of [404, 500, 304]) {
    const url = `${base}/status/${status}`;
    fails(links(url), {}, `HTTP status ${status} for url (${url}): ${url}`);
  }
  // After a redirect, the URL is the one that answered.
  fails(links(`${base}/to-404`), {}, `HTTP status 404 for url (${base}/status/404): ${base}/to-404`);
  // A success status still inlines.
  assert.equal(inline(links(`${base}/a.css`)), '<html><head></head><body><p style="color: green;">x</p></body></html>');
});

test('an endless body stops at 64 MiB', () => {
  const url = `${base}/endless`;
  fails(links(url), {}, `response body larger than 64 MiB for url (${url}): ${url}`);
});

test('only regular files are read, and none over 64 MiB', () => {
  const fifo = path.join(dir, 'fifo.css');
  execFileSync('mkfifo', [fifo]);
  // A FIFO nobody writes to would block the call forever if it were opened
  // for reading in the ordinary way.
  fails(links(fifo), {}, `Not a regular file: ${fifo}`);
  fails(links('/dev/zero'), {}, 'Not a regular file: /dev/zero');
  fails(links('file:///dev/urandom'), {}, 'Not a regular file: /dev/urandom');

  const huge = path.join(dir, 'huge.css');
  fs.writeFileSync(huge, '');
  fs.truncateSync(huge, 64 * 1024 * 1024 + 1);  // sparse: made and refused at once
  fails(links(huge), {}, `Stylesheet file larger than 64 MiB: ${huge}`);
});

test('a document with a web base URL cannot read local files', () => {
  const leak = '<style>p { --leak: </style><link rel=stylesheet href="file:///etc/passwd"><p>x</p>';
  const refused = (location) => `local files are not read for a document with a remote base URL: ${location}`;
  for (const baseUrl of ['http://127.0.0.1:18080/', 'https://example.com/css/']) {
    fails(leak, { baseUrl }, refused('file:///etc/passwd'));
    fails(links('file:///proc/self/environ'), { baseUrl }, refused('file:///proc/self/environ'));
    // Absolute URLs stay as written, and these would be read as file names.
    fails(links('HTTP://example.com/a.css'), { baseUrl }, refused('HTTP://example.com/a.css'));
    fails(links('c:/styles/a.css'), { baseUrl }, refused('c:/styles/a.css'));
  }
  // A relative href under a web base URL is a web URL, fetched as ever.
  assert.equal(inline(links('a.css'), { baseUrl: `${base}/` }),
    '<html><head></head><body><p style="color: green;">x</p></body></html>');
  // Without a base URL, or with a file: one, local files are read.
  const red = '<html><head></head><body><p style="color: red;">x</p></body></html>';
  assert.equal(inline(links(path.join(dir, 'a.css'))), red);
  assert.equal(inline(links('a.css'), { baseUrl: `file://${dir}/` }), red);
});

test('hrefs are trimmed of ASCII whitespace before they are resolved', () => {
  const green = '<html><head></head><body><p style="color: green;">x</p></body></html>';
  assert.equal(inline(links(`  ${base}/a.css\n`)), green);
  assert.equal(inline(links('\t a.css \r\n'), { baseUrl: `${base}/` }), green);
  assert.equal(inline(links(' a.css '), { baseUrl: `file://${dir}/` }),
    '<html><head></head><body><p style="color: red;">x</p></body></html>');
});
