#pragma once
// Text crossing between the inliner's UTF-8 and JavaScript's strings. The
// asynchronous calls copy a string's UTF-16 units out of the engine, which is
// a plain copy, and convert them on the pool thread; results of both kinds
// of call are brought into the form the engine stores (base::JsText) before
// they reach the JavaScript thread, which then only copies them, or not even
// that for a large result, which it takes over as an external string.

#include <node_api.h>

#include <string>

#include "base/utf16.h"
#include "binding_error.h"

namespace morvane::node {

// The value's UTF-16 units. A non-string fails exactly as to_string does.
[[nodiscard]] Result<std::u16string> read_utf16(napi_env env, napi_value value);

// A result in the form the engine stores: Latin-1 when every character
// fits, else UTF-16 units (base::utf8_to_js_text).
using ReadyText = base::JsText;

[[nodiscard]] ReadyText ready_for_js(std::string text);

// Which kind of call a result is for, which decides what is copied. A
// synchronous call copies its result on its own time, and the copy lands in
// memory the engine has touched already, where an external string would
// bring fresh pages. An asynchronous call would copy on the JavaScript
// thread, which every call in flight waits for, so it hands over all but
// small results.
enum class CallKind { Synchronous, Asynchronous };

// The JavaScript string; on the JavaScript thread. Where Node.js has
// external strings (20.4 and later) a result larger than the call kind
// copies is handed over; a copied result's buffer is kept for the next call
// on the thread.
[[nodiscard]] Result<napi_value> create_ready_string(napi_env env, ReadyText text, CallKind kind);

}  // namespace morvane::node
