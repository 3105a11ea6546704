/*
 * Connects native code to a JavaScript AbortSignal through Node-API: it takes the signal out of an
 * options object, reads its state, builds the error for an aborted call, and adds or removes an
 * abort listener. read_signal comes first, because the other functions use the signal without
 * checking its type again. Nothing is stored between calls, so the caller keeps the listener it
 * gets from add_abort_listener and hands it back for removal. Failures are returned as a
 * BindingError, except that abort_error returns null and remove_abort_listener reports nothing.
 */
#include "abort_signal.h"

#include <string>
#include <string_view>

namespace morvane::node {
namespace {

constexpr std::string_view kSuffix = " on Options.signal";
constexpr std::string_view kAbortMessage = "The operation was aborted";

// For failed Node-API calls, whose status goes through normalize_status. The type mismatch in
// read_signal skips this, as no call failed there and it sets its own status.
BindingError failure(napi_status status, std::string reason) {
  return BindingError{normalize_status(status), std::move(reason)};
}

napi_status global_property(napi_env env, const char* name, napi_value* result) {
  napi_value global;
  napi_status status = napi_get_global(env, &global);
  if (status == napi_ok) status = napi_get_named_property(env, global, name, result);
  return status;
}

napi_status set_string_property(napi_env env, napi_value object, const char* name, std::string_view text) {
  napi_value value;
  // The length is passed explicitly because a string_view need not end in a null character.
  napi_status status = napi_create_string_utf8(env, text.data(), text.size(), &value);
  if (status == napi_ok) status = napi_set_named_property(env, object, name, value);
  return status;
}

// signal.<method>('abort', listener[, extra])
napi_status call_listener_method(napi_env env, napi_value signal, const char* method, napi_value listener,
                                 napi_value extra) {
  napi_value function;
  napi_value type;
  napi_value result;
  napi_status status = napi_get_named_property(env, signal, method, &function);
  if (status == napi_ok) status = napi_create_string_utf8(env, "abort", 5, &type);
  if (status != napi_ok) return status;
  napi_value argv[] = {type, listener, extra};
  // The signal is passed as `this`, which the method needs. A null `extra` lowers the argument
  // count to 2, so the empty third slot is not read.
  return napi_call_function(env, signal, function, extra ? 3 : 2, argv, &result);
}

}  // namespace

// A null value in a successful result means that there is no signal: the options are undefined or
// null, or their `signal` is undefined. Callers must test for it before using the other functions.
Result<napi_value> read_signal(napi_env env, napi_value options) {
  napi_valuetype type;
  napi_status status = napi_typeof(env, options, &type);
  if (status != napi_ok)
    return std::unexpected(failure(status, "Failed to convert the options value into an optional Options object"));
  if (type == napi_undefined || type == napi_null) return nullptr;

  napi_value signal;
  status = napi_get_named_property(env, options, "signal", &signal);
  if (status != napi_ok)
    return std::unexpected(failure(status, "Failed to get property with field `signal`" + std::string(kSuffix)));
  status = napi_typeof(env, signal, &type);
  if (status != napi_ok)
    return std::unexpected(failure(status, "Failed to read the type of field `signal`" + std::string(kSuffix)));
  // Only undefined counts as absent. An explicit { signal: null } goes on to the instanceof check
  // and is reported as a mismatch.
  if (type == napi_undefined) return nullptr;

  const std::string mismatch = "Failed to convert napi value into an AbortSignal" + std::string(kSuffix);
  napi_value constructor;
  bool is_signal = false;
  status = global_property(env, "AbortSignal", &constructor);
  if (status == napi_ok) status = napi_instanceof(env, signal, constructor, &is_signal);
  if (status != napi_ok) return std::unexpected(failure(status, mismatch));
  if (!is_signal) return std::unexpected(BindingError{napi_invalid_arg, mismatch});
  return signal;
}

// Reads the property anew on each call. A signal that has already aborted does not fire the event
// again for a listener added later, so this check is needed besides the listener.
Result<bool> signal_aborted(napi_env env, napi_value signal) {
  napi_value value;
  bool aborted = false;
  napi_status status = napi_get_named_property(env, signal, "aborted", &value);
  if (status == napi_ok) status = napi_get_value_bool(env, value, &aborted);
  if (status != napi_ok) return std::unexpected(failure(status, "Failed to read AbortSignal.aborted"));
  return aborted;
}

napi_value abort_error(napi_env env, napi_value signal) {
  // new Error(message, { cause: signal.reason }) gives `cause` the standard
  // shape (own, non-enumerable); name and code are then set as Node does.
  napi_value reason;
  // If the reason cannot be read, undefined takes its place as the cause; only when that fails too
  // is there no error object.
  if (napi_get_named_property(env, signal, "reason", &reason) != napi_ok && napi_get_undefined(env, &reason) != napi_ok)
    return nullptr;
  napi_value constructor;
  napi_value message;
  napi_value options;
  napi_value error;
  if (global_property(env, "Error", &constructor) != napi_ok) return nullptr;
  if (napi_create_string_utf8(env, kAbortMessage.data(), kAbortMessage.size(), &message) != napi_ok) return nullptr;
  if (napi_create_object(env, &options) != napi_ok) return nullptr;
  if (napi_set_named_property(env, options, "cause", reason) != napi_ok) return nullptr;
  napi_value argv[] = {message, options};
  if (napi_new_instance(env, constructor, 2, argv, &error) != napi_ok) return nullptr;
  if (set_string_property(env, error, "code", "ABORT_ERR") != napi_ok) return nullptr;
  if (set_string_property(env, error, "name", "AbortError") != napi_ok) return nullptr;
  return error;
}

// `data` reaches the callback as given, so what it points to must live until the listener has run
// or has been removed.
Result<napi_value> add_abort_listener(napi_env env, napi_value signal, napi_callback callback, void* data) {
  napi_value listener;
  napi_value options;
  napi_value once;
  napi_status status = napi_create_function(env, "onabort", NAPI_AUTO_LENGTH, callback, data, &listener);
  if (status == napi_ok) status = napi_create_object(env, &options);
  if (status == napi_ok) status = napi_get_boolean(env, true, &once);
  // With `once`, the signal drops the listener after the first abort; removing it afterwards does
  // nothing.
  if (status == napi_ok) status = napi_set_named_property(env, options, "once", once);
  if (status == napi_ok) status = call_listener_method(env, signal, "addEventListener", listener, options);
  if (status != napi_ok) return std::unexpected(failure(status, "Failed to listen to the AbortSignal"));
  // This handle is valid only within the current handle scope; a caller that removes the listener
  // later must hold a reference to it.
  return listener;
}

void remove_abort_listener(napi_env env, napi_value signal, napi_value listener) {
  // Removal matches on the event type and the same function object, so it needs the listener that
  // add_abort_listener returned.
  if (call_listener_method(env, signal, "removeEventListener", listener, nullptr) == napi_ok) return;
  bool pending = false;
  napi_value ignored;
  // An exception thrown by the method is cleared, because most Node-API calls fail while one is
  // pending.
  if (napi_is_exception_pending(env, &pending) == napi_ok && pending) napi_get_and_clear_last_exception(env, &ignored);
}

}  // namespace morvane::node
