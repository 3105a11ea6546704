'use strict';
// Loads the compiled add-on and exports what it registers.
const path = require('node:path');

module.exports = require(path.join(__dirname, 'build', 'morvane.node'));
