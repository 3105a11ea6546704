#include "lib/stylesheet_fetcher.h"

namespace morvane {
namespace {

// Placeholder until local files and HTTP(S) are wired in.
class BuiltinFetcher final : public StylesheetFetcher {
 public:
  std::expected<std::string, InlineError> fetch(std::string_view location) const override {
    return std::unexpected(InlineError{InlineError::MissingFile{std::string(location)}});
  }
};

}  // namespace

std::shared_ptr<const StylesheetFetcher> builtin_fetcher() {
  static const auto instance = std::make_shared<const BuiltinFetcher>();
  return instance;
}

}  // namespace morvane
