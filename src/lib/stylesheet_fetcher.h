#pragma once
// Loads a linked stylesheet's text by its resolved location.

#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "inliner/inline_error.h"
#include "lib/cancel_flag.h"

namespace morvane {

// What the loading call tells the fetcher about one fetch.
struct FetchContext {
  // Checked before and while the fetch waits; once set, the fetch ends with
  // InlineError::Cancelled. Null: not cancellable.
  const CancelFlag* cancel = nullptr;
  // False for a document with a remote base URL, whose author must not be
  // able to read the machine's files into the output: a location that would
  // be read as a local file is refused instead.
  bool read_local_files = true;
};

class StylesheetFetcher {
 public:
  virtual ~StylesheetFetcher() = default;
  [[nodiscard]] virtual std::expected<std::string, InlineError> fetch(std::string_view location,
                                                                      const FetchContext& context) const = 0;
};

// Whether the built-in fetcher fetches `location` over HTTP rather than
// reading it as a local file: a case-sensitive "http" prefix ("https" has it
// too, and so does any name that merely begins with those four letters).
[[nodiscard]] constexpr bool is_remote_location(std::string_view location) {
  return location.starts_with("http");
}

// The built-in fetcher: local files, and http/https URLs. Stateless; one
// shared instance.
[[nodiscard]] std::shared_ptr<const StylesheetFetcher> builtin_fetcher();

}  // namespace morvane
