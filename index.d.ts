/**
 * Options of `inline`, `inlineFragment` and their asynchronous forms. Every
 * field is optional; a field that is `undefined` takes its default, while
 * `null` is rejected like any other value of the wrong type.
 */
export interface Options {
  /** Inline the CSS of the document's `<style>` elements. Default `true`. */
  inlineStyleTags?: boolean;
  /** Keep the `<style>` elements in the output. Default `false`. */
  keepStyleTags?: boolean;
  /** Keep `<link rel="stylesheet">` elements in the output. Default `false`. */
  keepLinkTags?: boolean;
  /**
   * Collect at-rules that have a block (`@media`, `@font-face`, ...) from every
   * CSS source and write them into a new `<style>` element at the start of
   * `<head>`. Style rules are then applied only if `inlineStyleTags` is also
   * on. Default `false`.
   */
  keepAtRules?: boolean;
  /** Write inlined declarations as `name:value` joined by `;`, without spaces or a trailing `;`. Default `false`. */
  minifyCss?: boolean;
  /** An absolute URL that relative `href`s of stylesheet links are resolved against. Default: none. */
  baseUrl?: string;
  /** Load the stylesheets named by `<link rel="stylesheet">` (local files, `http:` and `https:`). Default `true`. */
  loadRemoteStylesheets?: boolean;
  /** Cache loaded stylesheets by location for the duration of the call. Default: no cache. */
  cache?: StylesheetCache;
  /** CSS applied after the document's own stylesheets. Default: none. */
  extraCss?: string;
  /**
   * Number of document nodes to reserve room for up front; larger documents
   * still work. Truncated to an unsigned 32-bit integer. Default: estimated
   * from the length of the HTML.
   */
  preallocateNodeCapacity?: number;
  /**
   * Keep the top-level style rules that can never be inlined, because their
   * selectors use a state pseudo-class (`:hover`, `:focus`, `:active`,
   * `:visited`, `:checked`, ...) or a pseudo-element (`::before`, `:after`,
   * `::placeholder`, ...), as written, in the `<style>` element at the start of
   * `<head>` (with the kept at-rules, in source order). Of a selector list that
   * mixes them with selectors that are inlined, only those selectors are kept.
   * Default `false`.
   */
  keepPseudoRules?: boolean;
  /**
   * Replace `var(--name)` and `var(--name, fallback)` in inlined values by the
   * custom property's value as it applies to the element: declared on it (in
   * its `style` attribute or by the inlined rules) or inherited from its
   * nearest ancestor that declares it. References that cannot be resolved,
   * and reference cycles, are left as written. Default `false`.
   */
  resolveCssVariables?: boolean;
  /**
   * Also write the presentational attributes that Outlook and older clients
   * read, derived from the element's final style: `width` and `height` on
   * `img`, `table`, `td` and `th` (`600px` as `600`, percentages as written);
   * `bgcolor` on `table`, `td`, `th` and `body`; `align` on `td` and `th` (from
   * `text-align`), on `table` (from `float` or auto side margins) and `img`
   * (from `float`); `valign` on `td` and `th`. An attribute already present is
   * never changed. Default `false`.
   */
  applyTableAttributes?: boolean;
  /**
   * Write inlined declarations without their `!important` marker, so that
   * kept `@media` rules that use `!important` can still override them, as
   * they do in the source. Declarations already in a `style` attribute keep
   * theirs. With `keepAtRules`, the choice for responsive emails. Default
   * `false`.
   */
  stripImportant?: boolean;
  /**
   * Pass template code through untouched: everything from a start marker to
   * its end marker (or to the end of the input, when it is not closed), in
   * text, attribute values and `style` attributes, reaches the output byte for
   * byte. `true` stands for `[{ start: '<%', end: '%>' }, { start: '{{', end:
   * '}}' }]`. Markers must not be empty; at most 64 pairs. Default: none.
   */
  codeBlocks?: boolean | readonly CodeBlock[];
}

/** Where a block of template code starts and ends (`codeBlocks`). */
export interface CodeBlock {
  start: string;
  end: string;
}

/** Options of `inlineAsync` and `inlineFragmentAsync`. */
export interface AsyncOptions extends Options {
  /**
   * Aborting it rejects the call's promise at once with an `AbortError`
   * and stops the work at its next check: between stages, and while a
   * linked stylesheet is being loaded. A signal that is already aborted
   * rejects without starting any work. Anything but an `AbortSignal` is
   * rejected with code "InvalidArg". The synchronous functions ignore it.
   */
  signal?: AbortSignal;
}

/** A per-call cache of loaded stylesheets. */
export interface StylesheetCache {
  /** Maximum number of stylesheets held (least recently used ones are evicted); must be at least 1. */
  size: number;
}

/**
 * What `inline` and `inlineFragment` throw: an `Error` whose `code` names the
 * failure ("StringExpected", "BooleanExpected", "NumberExpected",
 * "InvalidArg", "GenericFailure", ...). An exception raised by JavaScript
 * code while the options are read (a throwing getter, for example) is
 * passed through unchanged instead.
 */
export type MorvaneError = Error & { code: string };

/**
 * What an aborted asynchronous call rejects with, as Node's own APIs do:
 * `name` "AbortError", `code` "ABORT_ERR", `message` "The operation was
 * aborted", `cause` the signal's `reason`.
 */
export type AbortError = Error & { name: 'AbortError'; code: 'ABORT_ERR'; cause: unknown };

/**
 * Inlines the CSS of a whole HTML document into `style` attributes and returns
 * the re-serialised document.
 * @throws {MorvaneError}
 */
export function inline(html: string, options?: Options | null): string;

/**
 * Inlines `css` (after the fragment's own `<style>` elements and linked
 * stylesheets) into an HTML fragment and returns the fragment, without any
 * `<html>`, `<head>` or `<body>` wrapper.
 * @throws {MorvaneError}
 */
export function inlineFragment(html: string, css: string, options?: Options | null): string;

/**
 * `inline` on the libuv thread pool. The arguments and options are read and
 * checked on the calling thread, exactly as `inline` reads them; the work,
 * including the loading of linked stylesheets, runs on one pool thread and
 * never blocks the event loop. Resolves to the same string `inline` returns.
 * Every failure, a bad argument included, is a rejection with the error
 * `inline` would throw (or an `AbortError`); it never throws.
 */
export function inlineAsync(html: string, options?: AsyncOptions | null): Promise<string>;

/** `inlineFragment` on the libuv thread pool, as `inlineAsync` is to `inline`. */
export function inlineFragmentAsync(html: string, css: string, options?: AsyncOptions | null): Promise<string>;

/** The package version, "0.18.0". Ignores any arguments. */
export function version(): string;
