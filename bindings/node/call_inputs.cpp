/*
 * Gathers what a call needs while still on the JavaScript thread, so that the inlining itself
 * takes no napi_env and can run elsewhere. read_call_inputs reads the texts, then the options,
 * then the signal if asked to, and stops at the first failure. Texts read as UTF-16 must pass
 * through convert_texts before run_inline, which looks only at the UTF-8 strings.
 */
#include "call_inputs.h"

#include <array>
#include <cstddef>
#include <utility>

#include "abort_signal.h"
#include "convert.h"
#include "options.h"
#include "utf16_text.h"

namespace morvane::node {
namespace {

// inline reads two arguments, inlineFragment three; arguments the caller
// left out read as undefined.
Result<std::array<napi_value, 3>> arguments(napi_env env, napi_callback_info info, std::size_t count) {
  // With a count of 2 the last slot stays null rather than undefined, so it must not be read.
  std::array<napi_value, 3> argv{};
  std::size_t argc = count;
  const napi_status status = napi_get_cb_info(env, info, &argc, argv.data(), nullptr, nullptr);
  if (status != napi_ok)
    return std::unexpected(BindingError{normalize_status(status), "Failed to initialize napi function call."});
  return argv;
}

// Reads one text argument in the requested form into `text` or `units`.
Result<void> read_text(napi_env env, napi_value value, TextForm form, std::string& text, std::u16string& units) {
  if (form == TextForm::Utf8) {
    auto read = to_string(env, value);
    if (!read) return std::unexpected(std::move(read.error()));
    text = std::move(*read);
  } else {
    auto read = read_utf16(env, value);
    if (!read) return std::unexpected(std::move(read.error()));
    units = std::move(*read);
  }
  return {};
}

}  // namespace

Result<CallInputs> read_call_inputs(napi_env env, napi_callback_info info, InputKind kind, SignalOption signal_option,
                                    TextForm form) {
  const bool fragment = kind == InputKind::Fragment;
  auto argv = arguments(env, info, fragment ? 3 : 2);
  if (!argv) return std::unexpected(std::move(argv.error()));
  // The options come last: index 1 for a document, index 2 for a fragment, whose css takes index
  // 1.
  const napi_value options_value = (*argv)[fragment ? 2 : 1];

  std::string html;
  std::string css;
  std::u16string html_units;
  std::u16string css_units;
  if (auto read = read_text(env, (*argv)[0], form, html, html_units); !read) return std::unexpected(read.error());
  if (fragment) {
    if (auto read = read_text(env, (*argv)[1], form, css, css_units); !read) return std::unexpected(read.error());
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
  // Anything refused here is reported only if the signal was acceptable, since that has been read
  // by now.
  auto options = build_inline_options(std::move(*record));
  if (!options) return std::unexpected(std::move(options.error()));

  std::shared_ptr<CancelFlag> cancel;
  if (signal) {
    cancel = std::make_shared<CancelFlag>();
    // Both pointers share one flag: the inliner gets it through its options, and the returned
    // inputs keep it for whoever cancels. Without a signal the inputs' pointer stays null.
    options->cancel = cancel;
  }
  // `signal` is a bare handle, valid only until the native callback returns; a call that outlives
  // it needs a reference.
  return CallInputs{kind,   std::move(html), std::move(css), std::move(html_units), std::move(css_units),
                    Inliner(std::move(*options)), signal, std::move(cancel)};
}

// Only for inputs read as Utf16, and only once: otherwise the units are empty and their conversion
// would overwrite the texts.
void convert_texts(CallInputs& inputs) {
  inputs.html = utf8_text(inputs.html_units);
  inputs.css = utf8_text(inputs.css_units);
  inputs.html_units = std::u16string();
  inputs.css_units = std::u16string();
}

std::expected<std::string, InlineError> run_inline(const CallInputs& inputs) {
  // The texts were made from UTF-16 units, and ready_for_js() repairs the
  // result as it converts it.
  return inputs.kind == InputKind::Document
             ? inputs.inliner.inline_document(inputs.html, Utf8Checks::ByCaller)
             : inputs.inliner.inline_fragment(inputs.html, inputs.css, Utf8Checks::ByCaller);
}

}  // namespace morvane::node
