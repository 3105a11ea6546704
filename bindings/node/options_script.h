#pragma once
// The function that reads the options object from JavaScript, compiled once
// per environment (main thread or worker) and kept until it is torn down.

#include <node_api.h>

#include <string>

namespace morvane::node {

// The function made from the source that `source` returns, or null when this
// environment cannot make it (code generation from strings disallowed, or
// another environment on this thread holds the slot); no exception is left
// pending then.
[[nodiscard]] napi_value options_script(napi_env env, std::string (*source)());

}  // namespace morvane::node
