#pragma once
// The `signal` option of the asynchronous functions: a DOM AbortSignal, read
// and listened to through its JavaScript interface, and the AbortError that
// an aborted call rejects with, shaped as Node's own: name "AbortError",
// code "ABORT_ERR", message "The operation was aborted", cause the signal's
// reason.

#include <node_api.h>

#include "binding_error.h"

namespace morvane::node {

// Options.signal: nullptr when the options or the field are undefined (or the
// options null); the signal when it is an AbortSignal; anything else fails
// with InvalidArg and "... on Options.signal".
[[nodiscard]] Result<napi_value> read_signal(napi_env env, napi_value options);

// signal.aborted
[[nodiscard]] Result<bool> signal_aborted(napi_env env, napi_value signal);

// A new AbortError whose cause is signal.reason; nullptr if it cannot be made.
[[nodiscard]] napi_value abort_error(napi_env env, napi_value signal);

// signal.addEventListener('abort', listener, { once: true }) for a new
// function that calls `callback` with `data`; returns that function.
[[nodiscard]] Result<napi_value> add_abort_listener(napi_env env, napi_value signal, napi_callback callback,
                                                    void* data);

// signal.removeEventListener('abort', listener). Failures are dropped, and
// so is any exception they raise: the caller is finishing up and has nobody
// to report to.
void remove_abort_listener(napi_env env, napi_value signal, napi_value listener);

}  // namespace morvane::node
