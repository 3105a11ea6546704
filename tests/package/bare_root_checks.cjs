'use strict';
// Runs inside the bare Debian root (see bare_root.test.js), where libcurl is
// absent and libidn2 may be hidden: what works there and how what cannot
// work fails. Prints a JSON report.
const morvane = require('morvane');

function attempt(call) {
  try {
    return { result: call() };
  } catch (error) {
    return { code: error.code, message: error.message };
  }
}

console.log(JSON.stringify({
  // A linked local file: the read goes through fstat.
  localLink: attempt(() => morvane.inline('<link rel="stylesheet" href="style.css"><p>x</p>')),
  // Fails before any connection is tried: libcurl cannot be loaded.
  remoteLink: attempt(() => morvane.inline('<link rel="stylesheet" href="https://example.com/a.css"><p>x</p>')),
  internationalDomain: attempt(() => morvane.inline('<p>x</p>', { baseUrl: 'https://b\u00fccher.example/' })),
}));
