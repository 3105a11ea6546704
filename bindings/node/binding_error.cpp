/*
 * Turns a Node-API status and a reason into a JavaScript error value, which is thrown or used to
 * reject a promise. Statuses are first normalized to an index into the name table, and the name
 * found there becomes the error's code. An exception that is already pending takes precedence over
 * a new error, and a null value means that neither could be had.
 */
#include "binding_error.h"

#include <array>

namespace morvane::node {

int normalize_status(napi_status status) {
  const int value = static_cast<int>(status);
  // 23 is the size of the name table in status_name, whose order follows napi_status, so the two
  // must grow together. Status 22 stays 22, while 23 becomes kUnknownStatus (1024) and is named
  // "Unknown".
  return value >= 0 && value < 23 ? value : kUnknownStatus;
}

std::string_view status_name(int status) {
  static constexpr std::array<std::string_view, 23> kNames = {
      "Ok",
      "InvalidArg",
      "ObjectExpected",
      "StringExpected",
      "NameExpected",
      "FunctionExpected",
      "NumberExpected",
      "BooleanExpected",
      "ArrayExpected",
      "GenericFailure",
      "PendingException",
      "Cancelled",
      "EscapeCalledTwice",
      "HandleScopeMismatch",
      "CallbackScopeMismatch",
      "QueueFull",
      "Closing",
      "BigintExpected",
      "DateExpected",
      "ArrayBufferExpected",
      "DetachableArraybufferExpected",
      "WouldDeadlock",
      "NoExternalBuffersAllowed",
  };
  if (status >= 0 && status < static_cast<int>(kNames.size())) return kNames[status];
  return "Unknown";
}

namespace {

napi_value take_pending_exception(napi_env env) {
  bool pending = false;
  napi_value exception;
  // The check comes first because napi_get_and_clear_last_exception yields undefined, not null,
  // when nothing is pending.
  if (napi_is_exception_pending(env, &pending) == napi_ok && pending &&
      napi_get_and_clear_last_exception(env, &exception) == napi_ok)
    return exception;
  return nullptr;
}

napi_value new_error(napi_env env, napi_value code, std::string_view message) {
  napi_value text;
  napi_value error;
  if (napi_create_string_utf8(env, message.data(), message.size(), &text) != napi_ok) return nullptr;
  if (napi_create_error(env, code, text, &error) != napi_ok) return nullptr;
  return error;
}

}  // namespace

napi_value binding_error_value(napi_env env, const BindingError& error) {
  // Clearing the exception matters to callers: napi_throw and napi_reject_deferred fail while one
  // is pending.
  if (napi_value exception = take_pending_exception(env)) return exception;
  const std::string_view name = status_name(error.status);
  napi_value code;
  if (napi_create_string_utf8(env, name.data(), name.size(), &code) != napi_ok) return nullptr;
  return new_error(env, code, error.reason);
}

napi_value internal_error_value(napi_env env, std::string_view message) {
  return binding_error_value(env, BindingError{napi_generic_failure, std::string(message)});
}

void throw_binding_error(napi_env env, const BindingError& error) {
  // A pending exception stays pending: it is the one JavaScript sees.
  if (error.status == napi_pending_exception) return;
  if (napi_value value = binding_error_value(env, error)) napi_throw(env, value);
}

}  // namespace morvane::node
