/*
 * Produces the message texts of inlining errors: one function turns an operating-system error
 * number into an Io error, the other returns the text for whichever kind an error holds.
 */
#include "inliner/inline_error.h"

#include <cstring>
#include <string>

namespace morvane {

InlineError InlineError::from_os_error(int error_number) {
  char buffer[256];
  // GNU strerror_r returns the text, which may or may not live in `buffer`.
  const char* text = strerror_r(error_number, buffer, sizeof buffer);
  // Copies the text before buffer goes out of scope.
  return InlineError{Io{std::string(text) + " (os error " + std::to_string(error_number) + ")"}};
}

std::string message(const InlineError& error) {
  struct Visitor {
    std::string operator()(const InlineError::MissingFile& e) const {
      return "Missing stylesheet file: " + e.path;
    }
    std::string operator()(const InlineError::Io& e) const { return e.description; }
    std::string operator()(const InlineError::Fetch& e) const { return e.error + ": " + e.location; }
    std::string operator()(const InlineError::CssParse& e) const { return e.message; }
    std::string operator()(const InlineError::Cancelled&) const { return "The operation was aborted"; }
  };
  // The visitor needs an overload for each kind; a new one without it does not compile.
  return std::visit(Visitor{}, error.kind);
}

}  // namespace morvane
