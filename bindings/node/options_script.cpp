#include "options_script.h"

namespace morvane::node {
namespace {

// One environment per thread: a worker runs on its own thread. The
// environment's teardown clears the slot, so that a later environment on the
// thread never sees a reference of one that is gone.
struct Slot {
  napi_env env = nullptr;
  napi_ref function = nullptr;  // null when the environment cannot make it
};

Slot& slot() {
  thread_local Slot held;
  return held;
}

void forget(void* data) {
  auto* env = static_cast<napi_env>(data);
  Slot& held = slot();
  if (held.env != env) return;
  if (held.function) (void)napi_delete_reference(env, held.function);
  held = Slot{};
}

napi_ref compile(napi_env env, const std::string& source) {
  napi_value text;
  napi_value function;
  napi_valuetype type;
  napi_ref reference = nullptr;
  if (napi_create_string_utf8(env, source.data(), source.size(), &text) != napi_ok ||
      napi_run_script(env, text, &function) != napi_ok || napi_typeof(env, function, &type) != napi_ok ||
      type != napi_function || napi_create_reference(env, function, 1, &reference) != napi_ok) {
    napi_value ignored;  // undefined when nothing is pending
    (void)napi_get_and_clear_last_exception(env, &ignored);
    return nullptr;
  }
  return reference;
}

}  // namespace

napi_value options_script(napi_env env, std::string (*source)()) {
  Slot& held = slot();
  if (held.env != env) {
    if (held.env != nullptr) return nullptr;
    if (napi_add_env_cleanup_hook(env, forget, env) != napi_ok) return nullptr;
    held.env = env;
    held.function = compile(env, source());
  }
  napi_value function = nullptr;
  if (held.function && napi_get_reference_value(env, held.function, &function) != napi_ok) return nullptr;
  return function;
}

}  // namespace morvane::node
