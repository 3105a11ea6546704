#pragma once
// Text crossing between the inliner's UTF-8 and JavaScript's UTF-16 away
// from the JavaScript thread. The asynchronous calls copy a string's UTF-16
// units out of the engine, which is a plain copy, and convert them on the
// pool thread; their result is made ready for the engine there too, so the
// JavaScript thread only copies. The strings that come out are the ones the
// synchronous calls make.

#include <node_api.h>

#include <string>
#include <string_view>

#include "binding_error.h"

namespace morvane::node {

// The value's UTF-16 units. A non-string fails exactly as to_string does.
[[nodiscard]] Result<std::u16string> read_utf16(napi_env env, napi_value value);

// UTF-8 for UTF-16 units; each unpaired surrogate becomes U+FFFD, as the
// engine's own UTF-8 writer does it.
[[nodiscard]] std::string utf16_to_utf8(std::u16string_view units);

// A result in the form the engine copies fastest: pure ASCII as Latin-1
// bytes, other valid UTF-8 as UTF-16 units, anything else left as UTF-8 for
// the engine to decode.
struct ReadyText {
  enum class Form { Latin1, Utf16, Utf8 };
  Form form = Form::Latin1;
  std::string bytes;     // Latin1 and Utf8
  std::u16string units;  // Utf16
};

[[nodiscard]] ReadyText ready_for_js(std::string text);

// The JavaScript string; on the JavaScript thread. Where Node.js has
// external strings (20.4 and later) a large result is handed over instead of
// copied.
[[nodiscard]] Result<napi_value> create_ready_string(napi_env env, ReadyText text);

}  // namespace morvane::node
