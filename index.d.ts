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
   * still work. Truncated to an unsigned 32-bit integer. Default `32`.
   */
  preallocateNodeCapacity?: number;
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
