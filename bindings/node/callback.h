#pragma once
// Runs the body of a JavaScript-facing function: a binding error is thrown as
// such, and an internal invariant violation of the core (or any other C++
// exception) becomes a thrown Error with the code "GenericFailure" and the
// exception's message, like every other failure, instead of ending the
// process.

#include <node_api.h>

#include <exception>
#include <new>
#include <stdexcept>

#include "binding_error.h"

namespace morvane::node {

template <typename Body>
napi_value guarded(napi_env env, Body&& body) noexcept {
  try {
    Result<napi_value> result = body();
    if (result) return *result;
    throw_binding_error(env, result.error());
  } catch (const std::bad_alloc&) {
    // Everything the call allocated is released by now; the process goes on.
    throw_binding_error(env, BindingError{napi_generic_failure, "out of memory"});
  } catch (const std::length_error&) {
    // A size beyond what a container can hold: too much memory as well.
    throw_binding_error(env, BindingError{napi_generic_failure, "out of memory"});
  } catch (const std::exception& e) {
    // An InternalError (its fixed message) or any other failure.
    throw_binding_error(env, BindingError{napi_generic_failure, e.what()});
  }
  return nullptr;
}

}  // namespace morvane::node
