#include "binding_error.h"

#include <array>

namespace morvane::node {

int normalize_status(napi_status status) {
  const int value = static_cast<int>(status);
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

void throw_binding_error(napi_env env, const BindingError& error) {
  if (error.status == napi_pending_exception) return;
  bool pending = false;
  if (napi_is_exception_pending(env, &pending) == napi_ok && pending) {
    napi_value exception;
    if (napi_get_and_clear_last_exception(env, &exception) == napi_ok) napi_throw(env, exception);
    return;
  }
  const std::string_view name = status_name(error.status);
  napi_value code;
  napi_value message;
  napi_value js_error;
  if (napi_create_string_utf8(env, name.data(), name.size(), &code) != napi_ok) return;
  if (napi_create_string_utf8(env, error.reason.data(), error.reason.size(), &message) != napi_ok)
    return;
  if (napi_create_error(env, code, message, &js_error) != napi_ok) return;
  napi_throw(env, js_error);
}

void throw_internal_error(napi_env env, std::string_view message) {
  bool pending = false;
  if (napi_is_exception_pending(env, &pending) == napi_ok && pending) return;
  napi_value text;
  napi_value js_error;
  if (napi_create_string_utf8(env, message.data(), message.size(), &text) != napi_ok) return;
  if (napi_create_error(env, nullptr, text, &js_error) != napi_ok) return;
  napi_throw(env, js_error);
}

}  // namespace morvane::node
