// A Node-API module linked like the prebuilt add-on (static libstdc++ and
// libgcc, the glibc baseline), for the bare Debian root test: it exercises
// what the add-on itself rarely does there, a C++ exception unwinding
// through several frames and a thread started, locked against and joined.
#include <node_api.h>

#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

[[gnu::noinline]] void throw_from_deep_frame(int depth) {
  if (depth == 0) throw std::runtime_error("unwound");
  throw_from_deep_frame(depth - 1);
}

napi_value probe(napi_env env, napi_callback_info) {
  std::string report;
  try {
    throw_from_deep_frame(8);
  } catch (const std::exception& error) {
    report = error.what();
  }
  std::mutex mutex;
  int counted = 0;
  std::thread worker([&] {
    const std::lock_guard lock(mutex);
    ++counted;
  });
  worker.join();
  report += counted == 1 ? " joined" : " lost";
  napi_value result;
  napi_create_string_utf8(env, report.data(), report.size(), &result);
  return result;
}

}  // namespace

extern "C" NAPI_MODULE_EXPORT napi_value napi_register_module_v1(napi_env env, napi_value exports) {
  napi_value function;
  napi_create_function(env, "probe", NAPI_AUTO_LENGTH, probe, nullptr, &function);
  napi_set_named_property(env, exports, "probe", function);
  return exports;
}
