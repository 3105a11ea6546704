#include "async_inline.h"

#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "abort_signal.h"
#include "binding_error.h"
#include "call_inputs.h"
#include "convert.h"
#include "lib/internal_error.h"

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

// One asynchronous call. Everything but `inputs` and the outcome fields is
// touched only on the JavaScript thread; the pool thread reads `inputs` and
// writes the outcome, and Node orders that before the completion.
struct AsyncInline {
  AsyncInline(CallInputs call_inputs, napi_deferred promise) : inputs(std::move(call_inputs)), deferred(promise) {}

  CallInputs inputs;
  napi_deferred deferred;
  bool settled = false;
  napi_async_work work = nullptr;
  napi_ref signal = nullptr;
  napi_ref listener = nullptr;
  AbortLink* link = nullptr;

  // The outcome, written by the pool thread.
  std::optional<std::expected<std::string, InlineError>> output;
  std::string internal_failure;  // an invariant broken inside the core
};

void settle(napi_env env, AsyncInline& call, bool resolved, napi_value value) {
  if (call.settled) return;
  call.settled = true;
  // A value that could not be made still must not leave the promise pending.
  if (!value) {
    resolved = false;
    value = internal_error_value(env, "Failed to create the result of the call");
  }
  if (!value) return;
  if (resolved) napi_resolve_deferred(env, call.deferred, value);
  else napi_reject_deferred(env, call.deferred, value);
}

napi_value signal_value(napi_env env, const AsyncInline& call) {
  napi_value value = nullptr;
  if (call.signal && napi_get_reference_value(env, call.signal, &value) != napi_ok) return nullptr;
  return value;
}

napi_value abort_error_of(napi_env env, const AsyncInline& call) {
  napi_value signal = signal_value(env, call);
  return signal ? abort_error(env, signal) : internal_error_value(env, "The operation was aborted");
}

// Stops listening to the signal and lets go of it.
void detach(napi_env env, AsyncInline& call) {
  if (call.link) call.link->call = nullptr;
  napi_value listener = nullptr;
  napi_value signal = signal_value(env, call);
  if (call.listener && napi_get_reference_value(env, call.listener, &listener) == napi_ok && signal && listener)
    remove_abort_listener(env, signal, listener);
  if (call.listener) napi_delete_reference(env, call.listener);
  if (call.signal) napi_delete_reference(env, call.signal);
  call.listener = nullptr;
  call.signal = nullptr;
  call.link = nullptr;
}

// The signal's abort event: the promise rejects now, whatever the pool thread
// is doing; the flag makes the pipeline stop at its next check, and a call
// still waiting in the queue is taken out of it.
napi_value on_abort(napi_env env, napi_callback_info info) {
  void* data = nullptr;
  std::size_t argc = 0;
  if (napi_get_cb_info(env, info, &argc, nullptr, nullptr, &data) != napi_ok || !data) return nullptr;
  AbortLink& link = *static_cast<AbortLink*>(data);
  link.cancel->cancel();
  if (AsyncInline* call = link.call) {
    settle(env, *call, false, abort_error_of(env, *call));
    napi_cancel_async_work(env, call->work);
  }
  return nullptr;
}

void delete_link(napi_env, void* data, void*) { delete static_cast<AbortLink*>(data); }

// On a pool thread: no Node-API here.
void execute(napi_env, void* data) {
  AsyncInline& call = *static_cast<AsyncInline*>(data);
  try {
    call.output = run_inline(call.inputs);
  } catch (const InternalError& e) {
    call.internal_failure = e.what();
  } catch (const std::bad_alloc&) {
    call.internal_failure = "out of memory";
  } catch (const std::exception& e) {
    call.internal_failure = e.what();
  }
}

napi_value failure_value(napi_env env, AsyncInline& call, napi_status status) {
  if (status == napi_cancelled) return abort_error_of(env, call);
  if (!call.output) return internal_error_value(env, call.internal_failure);
  const InlineError& error = call.output->error();
  if (std::holds_alternative<InlineError::Cancelled>(error.kind)) return abort_error_of(env, call);
  return binding_error_value(env, BindingError{napi_generic_failure, message(error)});
}

// Back on the JavaScript thread, also while the environment is being torn
// down: then the Node-API calls below may fail, and the call is freed all
// the same.
void complete(napi_env env, napi_status status, void* data) {
  std::unique_ptr<AsyncInline> call(static_cast<AsyncInline*>(data));
  detach(env, *call);
  if (!call->settled) {
    if (status == napi_ok && call->output && *call->output) {
      auto result = create_string(env, **call->output);
      if (result) settle(env, *call, true, *result);
      else settle(env, *call, false, binding_error_value(env, result.error()));
    } else {
      settle(env, *call, false, failure_value(env, *call, status));
    }
  }
  napi_delete_async_work(env, call->work);
}

// Frees what `call` holds on the JavaScript side when it cannot be queued.
void abandon(napi_env env, std::unique_ptr<AsyncInline> call) {
  detach(env, *call);
  if (call->work) napi_delete_async_work(env, call->work);
}

BindingError napi_failure(napi_status status, const char* reason) {
  return BindingError{normalize_status(status), reason};
}

// Listens to the call's signal, so that aborting it reaches the call.
Result<void> attach(napi_env env, AsyncInline& call, napi_value signal) {
  auto link = std::make_unique<AbortLink>(AbortLink{call.inputs.cancel, &call});
  napi_status status = napi_create_reference(env, signal, 1, &call.signal);
  if (status != napi_ok) return std::unexpected(napi_failure(status, "Failed to hold the AbortSignal"));
  auto listener = add_abort_listener(env, signal, on_abort, link.get());
  if (!listener) return std::unexpected(std::move(listener.error()));
  status = napi_add_finalizer(env, *listener, link.get(), delete_link, nullptr, nullptr);
  if (status != napi_ok) {
    remove_abort_listener(env, signal, *listener);
    return std::unexpected(napi_failure(status, "Failed to listen to the AbortSignal"));
  }
  call.link = link.release();
  status = napi_create_reference(env, *listener, 1, &call.listener);
  if (status != napi_ok) return std::unexpected(napi_failure(status, "Failed to hold the abort listener"));
  return {};
}

// Reads the call and queues it; `deferred` is settled here only for an
// already aborted signal, and is the call's once it is queued. On an error
// the caller rejects it.
Result<void> start(napi_env env, napi_callback_info info, InputKind kind, napi_deferred deferred) {
  auto inputs = read_call_inputs(env, info, kind, SignalOption::Read);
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
  // The texts were read into buffers sized for the worst case; a call that
  // waits in the queue should not hold three times its input.
  inputs->html.shrink_to_fit();
  inputs->css.shrink_to_fit();

  const napi_value signal = inputs->signal;
  auto call = std::make_unique<AsyncInline>(std::move(*inputs), deferred);
  if (signal) {
    if (auto attached = attach(env, *call, signal); !attached) {
      abandon(env, std::move(call));
      return std::unexpected(std::move(attached.error()));
    }
  }
  napi_value name;
  const char* resource = kind == InputKind::Document ? "morvane.inlineAsync" : "morvane.inlineFragmentAsync";
  napi_status status = napi_create_string_utf8(env, resource, NAPI_AUTO_LENGTH, &name);
  if (status == napi_ok) status = napi_create_async_work(env, nullptr, name, execute, complete, call.get(), &call->work);
  if (status == napi_ok) status = napi_queue_async_work(env, call->work);
  if (status != napi_ok) {
    abandon(env, std::move(call));
    return std::unexpected(napi_failure(status, "Failed to queue the inlining work"));
  }
  call.release();  // complete() takes it back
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
    if (auto started = start(env, info, kind, deferred); !started) error = binding_error_value(env, started.error());
    else return promise;
  } catch (const InternalError& e) {
    error = internal_error_value(env, e.what());
  } catch (const std::bad_alloc&) {
    error = internal_error_value(env, "out of memory");
  } catch (const std::exception& e) {
    error = internal_error_value(env, e.what());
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
