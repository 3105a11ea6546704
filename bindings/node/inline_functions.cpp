/*
 * Runs the two blocking calls on the JavaScript thread: arguments are read as UTF-8, inlined and
 * returned as a string within one guarded body, so a binding error or C++ exception surfaces as a
 * JavaScript throw.
 */
#include "inline_functions.h"

#include <utility>

#include "binding_error.h"
#include "call_inputs.h"
#include "callback.h"
#include "convert.h"
#include "utf16_text.h"

namespace morvane::node {
namespace {

napi_value inline_now(napi_env env, napi_callback_info info, InputKind kind) {
  return guarded(env, [&]() -> Result<napi_value> {
    auto inputs = read_call_inputs(env, info, kind, SignalOption::Ignored, TextForm::Utf8);
    if (!inputs) return std::unexpected(std::move(inputs.error()));
    auto output = run_inline(*inputs);
    // The input is not needed any more; its buffer serves the next call.
    recycle_text(std::move(inputs->html));
    // The input buffer has already been handed back, so a failed run recycles it too; only an
    // exception from run_inline skips that step.
    if (!output) return std::unexpected(BindingError{napi_generic_failure, message(output.error())});
    return create_ready_string(env, ready_for_js(std::move(*output)), CallKind::Synchronous);
  });
}

}  // namespace

napi_value inline_document(napi_env env, napi_callback_info info) { return inline_now(env, info, InputKind::Document); }

napi_value inline_fragment(napi_env env, napi_callback_info info) { return inline_now(env, info, InputKind::Fragment); }

}  // namespace morvane::node
