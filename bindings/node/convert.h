#pragma once
// Reading JavaScript values as C++ values, with the binding's conversion
// messages when a value has the wrong type.

#include <node_api.h>

#include <string>
#include <string_view>

#include "binding_error.h"

namespace morvane::node {

// The value's UTF-8 text. A non-string fails with the failing call's status
// and a message that describes the value: "Failed to convert JavaScript
// value `Number 42` into a string".
[[nodiscard]] Result<std::string> to_string(napi_env env, napi_value value);

// The UTF-8 form of a string's UTF-16 units, each unpaired surrogate
// becoming U+FFFD as in the engine's own UTF-8; safe on any thread.
[[nodiscard]] std::string utf8_text(std::u16string_view units);

// Gives a text read by to_string or utf8_text back when the call is done
// with it, so that the next call on this thread reads into its memory.
void recycle_text(std::string&& text) noexcept;

// How a conversion message shows a value: "Boolean true", "Number 42",
// "Object {...}" (its JSON text), "Object Buffer(5)" (binary data by type and
// length: Buffers, typed arrays, DataViews, ArrayBuffers), "function
// name(..) ", "Undefined", "Null", "Symbol", "External" or "Unknown". At most
// 200 UTF-16 units, ending in "…" when cut; an object with no JSON form (a
// cycle, a BigInt inside, a getter that throws) is just "Object". The work
// is bounded by the length shown, and no exception is left pending.
[[nodiscard]] std::string describe_value(napi_env env, napi_value value);

// "Undefined", "Null", "Boolean", "Number", "String", "Symbol", "Object",
// "Function", "External", or "Unknown" for any other type.
[[nodiscard]] std::string_view type_name(napi_valuetype type);

}  // namespace morvane::node
