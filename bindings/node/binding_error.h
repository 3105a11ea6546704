#pragma once
// Failures inside the binding: a Node-API status and a reason. Thrown into
// JavaScript as an Error whose `code` is the status name and whose `message`
// is the reason.

#include <node_api.h>

#include <expected>
#include <string>
#include <string_view>

namespace morvane::node {

// Status value used for statuses Node-API does not define.
inline constexpr int kUnknownStatus = 1024;

struct BindingError {
  int status;
  std::string reason;

  // Appends `suffix` to the reason, keeping the status.
  BindingError with_suffix(std::string_view suffix) && {
    reason.append(suffix);
    return std::move(*this);
  }
};

template <typename T>
using Result = std::expected<T, BindingError>;

// Maps a status returned by Node-API onto the table of known statuses.
[[nodiscard]] int normalize_status(napi_status status);
// "Ok", "InvalidArg", ..., "Unknown".
[[nodiscard]] std::string_view status_name(int status);

// The JavaScript value that stands for `error`: the exception already
// pending, if there is one (it is taken, so none is pending afterwards), or a
// new Error with `code` and `message`. nullptr if neither can be had.
[[nodiscard]] napi_value binding_error_value(napi_env env, const BindingError& error);

// An Error with the code "GenericFailure" carrying `message`: how internal
// invariant violations of the core (and running out of memory) reach
// JavaScript, like every other failure. Like binding_error_value, a pending
// exception wins.
[[nodiscard]] napi_value internal_error_value(napi_env env, std::string_view message);

// Throws `error` into JavaScript, unless an exception is already pending
// (then that one is rethrown and `error` is discarded).
void throw_binding_error(napi_env env, const BindingError& error);

}  // namespace morvane::node
