#pragma once
// Reading JavaScript values as C++ values, with the binding's conversion
// messages when a value has the wrong type.

#include <node_api.h>

#include <string>
#include <string_view>

#include "binding_error.h"

namespace morvane::node {

// The value's UTF-8 text, read straight into one buffer. A non-string fails
// with the failing call's status and a message that describes the value:
// "Failed to convert JavaScript value `Number 42` into a string".
[[nodiscard]] Result<std::string> to_string(napi_env env, napi_value value);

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

// Creates a JavaScript string from UTF-8 text.
[[nodiscard]] Result<napi_value> create_string(napi_env env, std::string_view text);

}  // namespace morvane::node
