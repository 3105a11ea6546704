#include "async_inline.h"

#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "abort_signal.h"
#include "async_queue.h"
#include "binding_error.h"
#include "call_inputs.h"
#include "convert.h"
#include "base/internal_error.h"
#include "utf16_text.h"

namespace morvane::node {
namespace {

struct AsyncInline;

// What the abort listener holds. The listener function may outlive its call
// (it lives until it is collected), so the call detaches itself on the way
// out and the listener then only sets the flag, which nobody reads any more.
struct AbortLink {
  std::shared_ptr<CancelFlag> cancel;
  AsyncInline* call = nullptr;
};

napi_value internal_failure_value(napi_env env, const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const InternalError& e) {
    return internal_error_value(env, e.what());
  } catch (const std::bad_alloc&) {
    return internal_error_value(env, "out of memory");
  } catch (const std::exception& e) {
    return internal_error_value(env, e.what());
  } catch (...) {
    return internal_error_value(env, "unknown failure");
  }
}

// One asynchronous call. The pool thread reads `inputs` and writes the
// outcome; everything else belongs to the JavaScript thread.
struct AsyncInline final : AsyncTask {
  AsyncInline(CallInputs call_inputs, napi_deferred promise) : inputs(std::move(call_inputs)), deferred(promise) {}

  CallInputs inputs;
  napi_deferred deferred;
  bool settled = false;
  napi_ref signal = nullptr;
  napi_ref listener = nullptr;
  AbortLink* link = nullptr;

  // The outcome, written by the pool thread: the result made ready for the
  // engine, or the error.
  std::optional<std::expected<ReadyText, InlineError>> output;
  std::exception_ptr failure;  // an invariant broken inside the core, or no memory

  void run() noexcept override {
    try {
      convert_texts(inputs);
      auto result = run_inline(inputs);
      // Nothing but the result is needed any more: free the input now, not
      // when the JavaScript thread gets round to it.
      recycle_text(std::move(inputs.html));
      inputs.css = std::string();
      if (result) output = ready_for_js(std::move(*result));
      else output = std::unexpected(std::move(result.error()));
    } catch (...) {
      failure = std::current_exception();
    }
  }

  void finish(napi_env env) noexcept override {
    detach(env);
    if (settled) return;
    try {
      if (output && *output) {
        auto result = create_ready_string(env, std::move(**output), CallKind::Asynchronous);
        if (result) settle(env, true, *result);
        else settle(env, false, binding_error_value(env, result.error()));
      } else {
        settle(env, false, failure_value(env));
      }
    } catch (...) {
      settle(env, false, internal_failure_value(env, std::current_exception()));
    }
  }

  napi_value failure_value(napi_env env) {
    if (!output) return internal_failure_value(env, failure);
    const InlineError& error = output->error();
    if (std::holds_alternative<InlineError::Cancelled>(error.kind)) return abort_error_value(env);
    return binding_error_value(env, BindingError{napi_generic_failure, message(error)});
  }

  void settle(napi_env env, bool resolved, napi_value value) {
    if (settled) return;
    settled = true;
    // A value that could not be made still must not leave the promise pending.
    if (!value) {
      resolved = false;
      value = internal_error_value(env, "Failed to create the result of the call");
    }
    if (!value) return;
    if (resolved) napi_resolve_deferred(env, deferred, value);
    else napi_reject_deferred(env, deferred, value);
  }

  napi_value signal_value(napi_env env) const {
    napi_value value = nullptr;
    if (signal && napi_get_reference_value(env, signal, &value) != napi_ok) return nullptr;
    return value;
  }

  napi_value abort_error_value(napi_env env) const {
    napi_value value = signal_value(env);
    return value ? abort_error(env, value) : internal_error_value(env, "The operation was aborted");
  }

  // Listens to the call's signal, so that aborting it reaches the call.
  Result<void> attach(napi_env env, napi_value signal_object);

  // Stops listening to the signal and lets go of it.
  void detach(napi_env env) {
    if (link) link->call = nullptr;
    link = nullptr;
    napi_value listener_object = nullptr;
    napi_value signal_object = signal_value(env);
    if (listener && napi_get_reference_value(env, listener, &listener_object) == napi_ok && signal_object &&
        listener_object)
      remove_abort_listener(env, signal_object, listener_object);
    if (listener) napi_delete_reference(env, listener);
    if (signal) napi_delete_reference(env, signal);
    listener = nullptr;
    signal = nullptr;
  }
};

// The signal's abort event: the promise rejects now, whatever the pool thread
// is doing; the flag makes the pipeline stop at its next check, or at once
// if the call has not started yet.
napi_value on_abort(napi_env env, napi_callback_info info) {
  void* data = nullptr;
  std::size_t argc = 0;
  if (napi_get_cb_info(env, info, &argc, nullptr, nullptr, &data) != napi_ok || !data) return nullptr;
  AbortLink& link = *static_cast<AbortLink*>(data);
  link.cancel->cancel();
  if (AsyncInline* call = link.call) call->settle(env, false, call->abort_error_value(env));
  return nullptr;
}

void delete_link(napi_env, void* data, void*) { delete static_cast<AbortLink*>(data); }

BindingError napi_failure(napi_status status, const char* reason) {
  return BindingError{normalize_status(status), reason};
}

Result<void> AsyncInline::attach(napi_env env, napi_value signal_object) {
  auto owned_link = std::make_unique<AbortLink>(AbortLink{inputs.cancel, this});
  napi_status status = napi_create_reference(env, signal_object, 1, &signal);
  if (status != napi_ok) return std::unexpected(napi_failure(status, "Failed to hold the AbortSignal"));
  auto listener_object = add_abort_listener(env, signal_object, on_abort, owned_link.get());
  if (!listener_object) return std::unexpected(std::move(listener_object.error()));
  status = napi_add_finalizer(env, *listener_object, owned_link.get(), delete_link, nullptr, nullptr);
  if (status != napi_ok) {
    remove_abort_listener(env, signal_object, *listener_object);
    return std::unexpected(napi_failure(status, "Failed to listen to the AbortSignal"));
  }
  link = owned_link.release();
  status = napi_create_reference(env, *listener_object, 1, &listener);
  if (status != napi_ok) return std::unexpected(napi_failure(status, "Failed to hold the abort listener"));
  return {};
}

// Reads the call and queues it; `deferred` is settled here only for an
// already aborted signal, and is the call's once it is queued. On an error
// the caller rejects it.
Result<void> start(napi_env env, napi_callback_info info, InputKind kind, napi_deferred deferred) {
  auto inputs = read_call_inputs(env, info, kind, SignalOption::Read, TextForm::Utf16);
  if (!inputs) return std::unexpected(std::move(inputs.error()));
  if (inputs->signal) {
    auto aborted = signal_aborted(env, inputs->signal);
    if (!aborted) return std::unexpected(std::move(aborted.error()));
    if (*aborted) {
      napi_value error = abort_error(env, inputs->signal);
      if (!error) return std::unexpected(BindingError{napi_generic_failure, "The operation was aborted"});
      napi_reject_deferred(env, deferred, error);
      return {};
    }
  }
  const napi_value signal = inputs->signal;
  auto call = std::make_unique<AsyncInline>(std::move(*inputs), deferred);
  Result<void> queued = signal ? call->attach(env, signal) : Result<void>();
  if (queued) queued = submit_task(env, call.get());
  if (!queued) {
    call->detach(env);
    return queued;
  }
  call.release();  // the queue owns it now
  return {};
}

napi_value inline_later(napi_env env, napi_callback_info info, InputKind kind) {
  napi_deferred deferred;
  napi_value promise;
  if (const napi_status status = napi_create_promise(env, &deferred, &promise); status != napi_ok) {
    throw_binding_error(env, napi_failure(status, "Failed to create a promise"));
    return nullptr;
  }
  napi_value error = nullptr;
  try {
    auto started = start(env, info, kind, deferred);
    if (started) return promise;
    error = binding_error_value(env, started.error());
  } catch (...) {
    error = internal_failure_value(env, std::current_exception());
  }
  if (error) napi_reject_deferred(env, deferred, error);
  return promise;
}

}  // namespace

napi_value inline_document_async(napi_env env, napi_callback_info info) {
  return inline_later(env, info, InputKind::Document);
}

napi_value inline_fragment_async(napi_env env, napi_callback_info info) {
  return inline_later(env, info, InputKind::Fragment);
}

}  // namespace morvane::node
