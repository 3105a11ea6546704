// Type-checked with `tsc --strict` (tests/types/tsconfig.json); never run.
// Uses every export and every option the way an ES module importer would.
import morvane, { inline, inlineAsync, inlineFragment, inlineFragmentAsync, version } from 'morvane';
import type { AbortError, AsyncOptions, CodeBlock, MorvaneError, Options, StylesheetCache } from 'morvane';

const cache: StylesheetCache = { size: 8 };
const every: Options = {
  inlineStyleTags: true,
  keepStyleTags: false,
  keepLinkTags: false,
  keepAtRules: true,
  minifyCss: false,
  baseUrl: 'https://example.com/mail/',
  loadRemoteStylesheets: false,
  cache,
  extraCss: 'p { margin: 0 }',
  preallocateNodeCapacity: 64,
  keepPseudoRules: true,
  resolveCssVariables: true,
  applyTableAttributes: true,
  stripImportant: true,
  codeBlocks: [{ start: '<%', end: '%>' }, { start: '{{', end: '}}' }],
};
const ejs: CodeBlock = { start: '<%', end: '%>' };
const defaultCodeBlocks: Options = { codeBlocks: true };
const readonlyCodeBlocks: Options = { codeBlocks: [ejs] as const };
const everyAsync: AsyncOptions = { ...every, signal: new AbortController().signal };
// A field that is undefined takes its default.
const fields: Options = { minifyCss: undefined, baseUrl: undefined };

const document: string = inline('<p>x</p>', every);
const withoutOptions: string = inline('<p>x</p>');
const withNull: string = inline('<p>x</p>', null);
const fragment: string = inlineFragment('<p>x</p>', 'p { color: red }', { minifyCss: true });
const fragmentDefaults: string = inlineFragment('<p>x</p>', 'p { color: red }');
const current: string = version();
const sameFunctions: typeof inline = morvane.inline;
const viaDefault: string = morvane.inlineFragment('<p>x</p>', '') + morvane.version();

const later: Promise<string> = inlineAsync('<p>x</p>', everyAsync);
const fragmentLater: Promise<string> = inlineFragmentAsync('<p>x</p>', 'p { color: red }', { signal: AbortSignal.timeout(100) });
const laterDefaults: Promise<string> = inlineAsync('<p>x</p>').then((html) => morvane.inlineFragmentAsync(html, ''));

function codeOf(error: unknown): string {
  return (error as MorvaneError).code + (error as MorvaneError).message;
}

// What the types must refuse.
// @ts-expect-error html must be a string
inline(42);
// @ts-expect-error inlineFragment needs its css
inlineFragment('<p>x</p>');
// @ts-expect-error option types are exact
inline('<p>x</p>', { minifyCss: 'yes' });
// @ts-expect-error unknown options are mistakes
inline('<p>x</p>', { minify: true });
// @ts-expect-error a cache needs its size
inline('<p>x</p>', { cache: {} });
// @ts-expect-error a code block needs both markers
inline('<p>x</p>', { codeBlocks: [{ start: '{{' }] });
// @ts-expect-error codeBlocks is true or an array of markers
inline('<p>x</p>', { codeBlocks: '{{' });
// @ts-expect-error results are strings
const notANumber: number = inline('<p>x</p>');
// @ts-expect-error the synchronous functions take no signal
inline('<p>x</p>', { signal: AbortSignal.abort() });
// @ts-expect-error a signal is an AbortSignal
inlineAsync('<p>x</p>', { signal: new AbortController() });
// @ts-expect-error the asynchronous result is a promise
const notYet: string = inlineAsync('<p>x</p>');

function abortedCall(error: unknown): boolean {
  const abort = error as AbortError;
  return abort.name === 'AbortError' && abort.code === 'ABORT_ERR';
}

export { document, withoutOptions, withNull, fragment, fragmentDefaults, current, sameFunctions, viaDefault, codeOf, fields, notANumber };
export { later, fragmentLater, laterDefaults, notYet, abortedCall };
