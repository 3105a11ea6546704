#pragma once
// Loads a linked stylesheet's text by its resolved location.

#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "lib/inline_error.h"

namespace morvane {

class StylesheetFetcher {
 public:
  virtual ~StylesheetFetcher() = default;
  [[nodiscard]] virtual std::expected<std::string, InlineError> fetch(std::string_view location) const = 0;
};

// The built-in fetcher: local files, and http/https URLs. Stateless; one
// shared instance.
[[nodiscard]] std::shared_ptr<const StylesheetFetcher> builtin_fetcher();

}  // namespace morvane
