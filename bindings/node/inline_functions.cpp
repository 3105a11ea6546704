#include "inline_functions.h"

#include <array>
#include <cstddef>
#include <string>
#include <utility>

#include "binding_error.h"
#include "callback.h"
#include "convert.h"
#include "lib/inliner.h"
#include "options.h"

namespace morvane::node {
namespace {

template <std::size_t N>
Result<std::array<napi_value, N>> arguments(napi_env env, napi_callback_info info) {
  // Arguments the caller left out read as undefined.
  std::array<napi_value, N> argv{};
  std::size_t argc = N;
  const napi_status status = napi_get_cb_info(env, info, &argc, argv.data(), nullptr, nullptr);
  if (status != napi_ok)
    return std::unexpected(BindingError{normalize_status(status), "Failed to initialize napi function call."});
  return argv;
}

Result<Inliner> make_inliner(napi_env env, napi_value options_value) {
  auto record = read_options(env, options_value);
  if (!record) return std::unexpected(std::move(record.error()));
  auto options = build_inline_options(std::move(*record));
  if (!options) return std::unexpected(std::move(options.error()));
  return Inliner(std::move(*options));
}

// The result string is made straight from the output buffer.
Result<napi_value> finish(napi_env env, std::expected<std::string, InlineError> output) {
  if (!output) return std::unexpected(BindingError{napi_generic_failure, message(output.error())});
  return create_string(env, *output);
}

}  // namespace

napi_value inline_document(napi_env env, napi_callback_info info) {
  return guarded(env, [&]() -> Result<napi_value> {
    auto argv = arguments<2>(env, info);
    if (!argv) return std::unexpected(std::move(argv.error()));
    auto html = to_string(env, (*argv)[0]);
    if (!html) return std::unexpected(std::move(html.error()));
    auto inliner = make_inliner(env, (*argv)[1]);
    if (!inliner) return std::unexpected(std::move(inliner.error()));
    return finish(env, inliner->inline_document(*html));
  });
}

napi_value inline_fragment(napi_env env, napi_callback_info info) {
  return guarded(env, [&]() -> Result<napi_value> {
    auto argv = arguments<3>(env, info);
    if (!argv) return std::unexpected(std::move(argv.error()));
    auto html = to_string(env, (*argv)[0]);
    if (!html) return std::unexpected(std::move(html.error()));
    auto css = to_string(env, (*argv)[1]);
    if (!css) return std::unexpected(std::move(css.error()));
    auto inliner = make_inliner(env, (*argv)[2]);
    if (!inliner) return std::unexpected(std::move(inliner.error()));
    return finish(env, inliner->inline_fragment(*html, *css));
  });
}

}  // namespace morvane::node
