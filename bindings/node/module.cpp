// The module entry: registers the exported functions on `exports`.

#include <node_api.h>

#include <string_view>

#include "async_inline.h"
#include "binding_error.h"
#include "callback.h"
#include "inline_functions.h"

namespace morvane::node {
namespace {

// Fixed at build time by the MORVANE_VERSION macro, which must expand to a string literal.
constexpr std::string_view kVersion = MORVANE_VERSION;

napi_value version(napi_env env, napi_callback_info) {
  return guarded(env, [&]() -> Result<napi_value> {
    napi_value result;
    const napi_status status = napi_create_string_utf8(env, kVersion.data(), kVersion.size(), &result);
    if (status != napi_ok)
      return std::unexpected(BindingError{normalize_status(status), "Failed to create the version string"});
    return result;
  });
}

// js_name is the property key on exports; registration_name becomes the function's own name and
// appears in the registration error. For example, exports.inlineFragment.name is
// "inline_fragment".
struct Export {
  std::string_view js_name;
  std::string_view registration_name;
  napi_callback callback;
};

constexpr Export kExports[] = {
    {"inline", "inline", inline_document},
    {"inlineFragment", "inline_fragment", inline_fragment},
    {"inlineAsync", "inline_async", inline_document_async},
    {"inlineFragmentAsync", "inline_fragment_async", inline_fragment_async},
    {"version", "version", version},
};

// Stops at the first failure; functions set before it stay on exports.
Result<void> register_functions(napi_env env, napi_value exports) {
  for (const Export& e : kExports) {
    napi_value fn;
    napi_status status =
        napi_create_function(env, e.registration_name.data(), e.registration_name.size(), e.callback, nullptr, &fn);
    if (status == napi_ok) {
      // This call takes a NUL-terminated key and no length, hence the std::string copy, which
      // lives until the call returns.
      status = napi_set_named_property(env, exports, std::string(e.js_name).c_str(), fn);
    }
    if (status != napi_ok) {
      return std::unexpected(BindingError{normalize_status(status),
                                          "Failed to register function `" + std::string(e.registration_name) + "`"});
    }
  }
  return {};
}

}  // namespace
}  // namespace morvane::node

extern "C" {

// Node calls this once per environment that loads the addon, so worker threads register their own
// functions. After a failure the exception is left pending and makes the load throw, whatever is
// returned here.
NAPI_MODULE_EXPORT napi_value napi_register_module_v1(napi_env env, napi_value exports) {
  using namespace morvane::node;
  if (auto registered = register_functions(env, exports); !registered) {
    throw_binding_error(env, registered.error());
  }
  return exports;
}

// Node looks this symbol up by name to learn which Node-API version the addon was built for.
NAPI_MODULE_EXPORT int32_t node_api_module_get_api_version_v1() { return NAPI_VERSION; }

}
