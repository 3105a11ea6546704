#include "call_inputs.h"

#include <array>
#include <cstddef>
#include <utility>

#include "abort_signal.h"
#include "convert.h"
#include "options.h"

namespace morvane::node {
namespace {

// inline reads two arguments, inlineFragment three; arguments the caller
// left out read as undefined.
Result<std::array<napi_value, 3>> arguments(napi_env env, napi_callback_info info, std::size_t count) {
  std::array<napi_value, 3> argv{};
  std::size_t argc = count;
  const napi_status status = napi_get_cb_info(env, info, &argc, argv.data(), nullptr, nullptr);
  if (status != napi_ok)
    return std::unexpected(BindingError{normalize_status(status), "Failed to initialize napi function call."});
  return argv;
}

}  // namespace

Result<CallInputs> read_call_inputs(napi_env env, napi_callback_info info, InputKind kind, SignalOption signal_option) {
  const bool fragment = kind == InputKind::Fragment;
  auto argv = arguments(env, info, fragment ? 3 : 2);
  if (!argv) return std::unexpected(std::move(argv.error()));
  const napi_value options_value = (*argv)[fragment ? 2 : 1];

  auto html = to_string(env, (*argv)[0]);
  if (!html) return std::unexpected(std::move(html.error()));
  std::string css;
  if (fragment) {
    auto text = to_string(env, (*argv)[1]);
    if (!text) return std::unexpected(std::move(text.error()));
    css = std::move(*text);
  }
  auto record = read_options(env, options_value);
  if (!record) return std::unexpected(std::move(record.error()));
  // The signal is the last field read, so any other bad field wins.
  napi_value signal = nullptr;
  if (signal_option == SignalOption::Read) {
    auto read = read_signal(env, options_value);
    if (!read) return std::unexpected(std::move(read.error()));
    signal = *read;
  }
  auto options = build_inline_options(std::move(*record));
  if (!options) return std::unexpected(std::move(options.error()));

  std::shared_ptr<CancelFlag> cancel;
  if (signal) {
    cancel = std::make_shared<CancelFlag>();
    options->cancel = cancel;
  }
  return CallInputs{kind, std::move(*html), std::move(css), Inliner(std::move(*options)), signal, std::move(cancel)};
}

std::expected<std::string, InlineError> run_inline(const CallInputs& inputs) {
  return inputs.kind == InputKind::Document ? inputs.inliner.inline_document(inputs.html)
                                            : inputs.inliner.inline_fragment(inputs.html, inputs.css);
}

}  // namespace morvane::node
