#pragma once
// The one error type of an inlining call. Each kind carries what its message
// needs; `message` builds the text that the binding puts into the thrown
// JavaScript error unchanged.

#include <string>
#include <variant>

namespace morvane {

struct InlineError {
  // A local stylesheet file that does not exist; `path` as it was opened.
  struct MissingFile {
    std::string path;
  };
  // Any other failure reading a local stylesheet; `description` is the whole
  // message, e.g. "Is a directory (os error 21)" or
  // "stream did not contain valid UTF-8".
  struct Io {
    std::string description;
  };
  // A failed remote fetch: the HTTP client's error text and the location.
  struct Fetch {
    std::string location;
    std::string error;
  };
  // An existing style attribute that does not parse; the message is final.
  struct CssParse {
    std::string message;
  };

  // The caller cancelled the call (InlineOptions::cancel).
  struct Cancelled {};

  std::variant<MissingFile, Io, Fetch, CssParse, Cancelled> kind;

  // An Io error for an operating-system error number: the C library's
  // description, then " (os error N)".
  static InlineError from_os_error(int error_number);
};

[[nodiscard]] std::string message(const InlineError& error);

}  // namespace morvane
