#pragma once
// What one inlining call reads from JavaScript: the texts, and the options
// turned into an Inliner. The synchronous and the asynchronous functions read
// them in the same way, so they fail in the same way; only the asynchronous
// ones also read the options' abort signal.

#include <node_api.h>

#include <expected>
#include <memory>
#include <string>

#include "binding_error.h"
#include "lib/cancel_flag.h"
#include "inliner/inline_error.h"
#include "lib/inliner.h"
#include "inliner/input_kind.h"

namespace morvane::node {

enum class SignalOption { Ignored, Read };
// How the texts are read: as UTF-8 straight away, or as UTF-16 units for
// convert_texts to turn into UTF-8 later, on another thread.
enum class TextForm { Utf8, Utf16 };

struct CallInputs {
  InputKind kind;
  std::string html;
  std::string css;  // fragments only
  std::u16string html_units;  // TextForm::Utf16, until convert_texts
  std::u16string css_units;
  Inliner inliner;
  // With SignalOption::Read and an AbortSignal in the options: the signal (a
  // handle valid only in the calling scope) and the flag it is to set, which
  // the inliner's options share. Both null otherwise.
  napi_value signal = nullptr;
  std::shared_ptr<CancelFlag> cancel;
};

// inline(html, options) or inlineFragment(html, css, options), by `kind`.
[[nodiscard]] Result<CallInputs> read_call_inputs(napi_env env, napi_callback_info info, InputKind kind,
                                                  SignalOption signal, TextForm form);

// Turns the UTF-16 units read with TextForm::Utf16 into the UTF-8 texts and
// frees them; safe on any thread.
void convert_texts(CallInputs& inputs);

// Runs the inliner on the inputs; safe on any thread.
[[nodiscard]] std::expected<std::string, InlineError> run_inline(const CallInputs& inputs);

}  // namespace morvane::node
