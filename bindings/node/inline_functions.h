#pragma once
// The JavaScript functions `inline` and `inlineFragment`.

#include <node_api.h>

namespace morvane::node {

// inline(html, options?) → string
napi_value inline_document(napi_env env, napi_callback_info info);
// inlineFragment(html, css, options?) → string
napi_value inline_fragment(napi_env env, napi_callback_info info);

}  // namespace morvane::node
