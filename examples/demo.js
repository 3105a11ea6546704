'use strict';
// `make demo`: loads the module and shows what it does.
const morvane = require('..');

console.log(morvane.version());
