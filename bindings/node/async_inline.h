#pragma once
// The JavaScript functions `inlineAsync` and `inlineFragmentAsync`. They read
// their arguments on the calling thread exactly as `inline` and
// `inlineFragment` do, run the inliner on the libuv thread pool (one pool
// thread per call), and return a Promise for the same string. Every failure,
// a bad argument included, is a rejection; nothing is thrown.

#include <node_api.h>

namespace morvane::node {

// inlineAsync(html, options?) → Promise<string>
napi_value inline_document_async(napi_env env, napi_callback_info info);
// inlineFragmentAsync(html, css, options?) → Promise<string>
napi_value inline_fragment_async(napi_env env, napi_callback_info info);

}  // namespace morvane::node
