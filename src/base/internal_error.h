#pragma once
// The one exception type of the core: a broken internal invariant that correct
// code never triggers ("Value is zero", "no ElemInfo", ...). It aborts the
// inlining call; the host binding turns it into a thrown JavaScript Error with
// the code "GenericFailure" and the same message, so the process survives.

#include <stdexcept>
#include <string>

namespace morvane {

class InternalError : public std::logic_error {
 public:
  explicit InternalError(const std::string& message) : std::logic_error(message) {}
  explicit InternalError(const char* message) : std::logic_error(message) {}
};

// Throws InternalError with `message` unless `condition` holds.
inline void check_invariant(bool condition, const char* message) {
  if (!condition) [[unlikely]]
    throw InternalError(message);
}

}  // namespace morvane
