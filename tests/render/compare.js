'use strict';
// Renders an email before and after inlining in headless Chromium and
// compares the computed style of every body element, pairwise in document
// order, at each viewport width. Shared by the rendering test and
// tools/render_compare.js.
//
// Pages are loaded with page.setContent and every request is refused, so
// nothing is fetched: remote fonts and images fail alike on both sides.
// The inliner removes style and link elements and may add one style element
// to head, so only the body's element trees are compared, style and link
// elements left out on both sides; the trees then have the same shape.

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const WIDTHS = [800, 375];
const VIEWPORT_HEIGHT = 1000;
const CHROMIUM_ARGS = [
  '--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
  '--disable-component-update', '--disable-sync',
];

// The chromium executable: the CHROMIUM_PATH setting, else `chromium` (or
// `chromium-browser`) on PATH. Null when neither is found.
function findChromium(env = process.env) {
  if (env.CHROMIUM_PATH) return fs.existsSync(env.CHROMIUM_PATH) ? path.resolve(env.CHROMIUM_PATH) : null;
  for (const dir of (env.PATH || '').split(path.delimiter)) {
    if (!dir) continue;
    for (const name of ['chromium', 'chromium-browser']) {
      const candidate = path.join(dir, name);
      try {
        fs.accessSync(candidate, fs.constants.X_OK);
        if (fs.statSync(candidate).isFile()) return path.resolve(candidate);
      } catch {
        // not here
      }
    }
  }
  return null;
}

// One browser for every page, on a fresh user-data directory that close()
// removes. Throws an Error saying why when Chromium cannot start.
async function launchBrowser() {
  let playwright;
  try {
    playwright = require('playwright-core');
  } catch {
    throw new Error('playwright-core is not installed (npm install)');
  }
  const executablePath = findChromium();
  if (!executablePath) {
    throw new Error(process.env.CHROMIUM_PATH ? `CHROMIUM_PATH ${process.env.CHROMIUM_PATH} does not exist`
      : 'no chromium on PATH and no CHROMIUM_PATH setting');
  }
  const userDataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'morvane-render-'));
  let context;
  try {
    // Playwright adds --no-sandbox itself.
    context = await playwright.chromium.launchPersistentContext(userDataDir, {
      executablePath,
      headless: true,
      args: CHROMIUM_ARGS,
      viewport: { width: WIDTHS[0], height: VIEWPORT_HEIGHT },
      timeout: 30000,
    });
  } catch (err) {
    fs.rmSync(userDataDir, { recursive: true, force: true });
    throw new Error(`chromium (${executablePath}) did not start: ${err.message.split('\n')[0]}`);
  }
  return {
    context,
    async close() {
      await context.close().catch(() => {});
      fs.rmSync(userDataDir, { recursive: true, force: true });
    },
  };
}

// Runs in the page: the body's elements in document order (style and link
// elements left out), each with its path, and the computed value of every
// property. Values are interned into one table so that a page's answer stays
// small: most values repeat from element to element.
function collectInPage() {
  const elements = [document.body, ...document.body.querySelectorAll('*')].filter(
    (e) => e.localName !== 'style' && e.localName !== 'link');
  const names = [];
  const nameIndex = new Map();
  const values = [];
  const valueIndex = new Map();
  const intern = (table, index, text) => {
    let i = index.get(text);
    if (i === undefined) {
      i = table.length;
      table.push(text);
      index.set(text, i);
    }
    return i;
  };
  // body>table[1]>tbody[1]>tr[2]: the element's position among its
  // parent's element children, 1-based.
  const pathOf = (e) => {
    const parts = [];
    for (let n = e; n && n !== document.documentElement; n = n.parentElement) {
      if (n === document.body) {
        parts.push('body');
        break;
      }
      let k = 1;
      for (let s = n.previousElementSibling; s; s = s.previousElementSibling) k++;
      parts.push(`${n.localName}[${k}]`);
    }
    return parts.reverse().join('>');
  };
  const rows = elements.map((e) => {
    const style = getComputedStyle(e);
    const row = [];
    for (let i = 0; i < style.length; i++) {
      const name = style.item(i);
      row.push(intern(names, nameIndex, name), intern(values, valueIndex, style.getPropertyValue(name)));
    }
    return { tag: e.localName, path: pathOf(e), row };
  });
  // One string: Playwright checks a structured result value by value, which
  // costs far more than the styles themselves.
  return JSON.stringify({ mode: document.compatMode, names, values, rows });
}

// Loads `html` once and collects its elements at each width in turn; a
// resize re-evaluates media queries and layout like a fresh load.
async function collect(context, html, widths) {
  const page = await context.newPage();
  try {
    await page.route('**/*', (route) => route.abort());
    await page.setViewportSize({ width: widths[0], height: VIEWPORT_HEIGHT });
    await page.setContent(html, { waitUntil: 'load', timeout: 30000 });
    const byWidth = [];
    for (const width of widths) {
      if (width !== widths[0]) await page.setViewportSize({ width, height: VIEWPORT_HEIGHT });
      const { mode, names, values, rows } = JSON.parse(await page.evaluate(collectInPage));
      byWidth.push({
        mode,
        elements: rows.map(({ tag, path: where, row }) => {
          const style = new Map();
          for (let i = 0; i < row.length; i += 2) style.set(names[row[i]], values[row[i + 1]]);
          return { tag, path: where, style };
        }),
      });
    }
    return byWidth;
  } finally {
    await page.close();
  }
}

// Compares one email's original and inlined HTML at every width. For each
// width: the rendering modes, the elements compared and differing, where
// the trees stop having the same shape (if they do), and per differing
// property the number of elements and one example.
async function compareRenderings(context, original, inlined, widths = WIDTHS) {
  const [allBefore, allAfter] = await Promise.all([collect(context, original, widths), collect(context, inlined, widths)]);
  return widths.map((width, w) => {
    const before = allBefore[w];
    const after = allAfter[w];
    const result = {
      width, modeBefore: before.mode, modeAfter: after.mode, compared: 0, differing: 0,
      shape: null, properties: new Map(),
    };
    const count = Math.min(before.elements.length, after.elements.length);
    for (let i = 0; i < count; i++) {
      const a = before.elements[i];
      const b = after.elements[i];
      if (a.tag !== b.tag) {
        result.shape = `element ${i + 1}: ${a.path} is ${b.path} after inlining`;
        break;
      }
      result.compared++;
      let differs = false;
      for (const name of new Set([...a.style.keys(), ...b.style.keys()])) {
        const va = a.style.get(name) ?? '(none)';
        const vb = b.style.get(name) ?? '(none)';
        if (va === vb) continue;
        differs = true;
        const seen = result.properties.get(name);
        if (seen) seen.elements++;
        else result.properties.set(name, { elements: 1, example: { path: a.path, before: va, after: vb } });
      }
      if (differs) result.differing++;
    }
    if (!result.shape && before.elements.length !== after.elements.length) {
      result.shape = `${before.elements.length} elements before inlining, ${after.elements.length} after`;
    }
    return result;
  });
}

// Whether the renderings agree at every width.
function renderSame(byWidth) {
  return byWidth.every((r) => r.differing === 0 && !r.shape && r.modeBefore === r.modeAfter);
}

// The per-email table, then the differences of each email that has any.
function formatReport(results, widths = WIDTHS) {
  const nameWidth = Math.max(5, ...results.map((r) => r.name.length));
  const lines = [];
  const header = ['email'.padEnd(nameWidth), 'elements'.padStart(8),
    ...widths.map((w) => `differ@${w}`.padStart(11)), '  properties that differ'];
  lines.push(header.join('  '));
  for (const r of results) {
    if (r.error) {
      lines.push(`${r.name.padEnd(nameWidth)}  ${'-'.padStart(8)}  ${r.error}`);
      continue;
    }
    const props = new Set();
    for (const w of r.byWidth) for (const p of w.properties.keys()) props.add(p);
    const notes = [];
    for (const w of r.byWidth) {
      if (w.modeBefore !== w.modeAfter) notes.push(`mode ${w.modeBefore} -> ${w.modeAfter}`);
      if (w.shape) notes.push(`shape @${w.width}: ${w.shape}`);
    }
    const cells = [r.name.padEnd(nameWidth), String(r.byWidth[0].compared).padStart(8),
      ...r.byWidth.map((w) => String(w.differing).padStart(11)),
      `  ${[...props].join(', ')}${notes.length ? ` [${[...new Set(notes)].join('; ')}]` : ''}`];
    lines.push(cells.join('  ').trimEnd());
  }
  const same = results.filter((r) => !r.error && renderSame(r.byWidth)).length;
  lines.push('', `renders the same at every width: ${same} of ${results.length}`);
  for (const r of results) {
    if (r.error || renderSame(r.byWidth)) continue;
    lines.push('', `${r.name}:`);
    for (const w of r.byWidth) {
      for (const [name, { elements, example }] of w.properties) {
        lines.push(`  @${w.width} ${name} on ${elements} element(s), e.g. ${example.path}: ` +
          `${JSON.stringify(example.before)} -> ${JSON.stringify(example.after)}`);
      }
    }
  }
  return lines.join('\n');
}

module.exports = { WIDTHS, CHROMIUM_ARGS, findChromium, launchBrowser, compareRenderings, renderSame, formatReport };
