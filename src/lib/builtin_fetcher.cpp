#include "lib/file_fetch.h"
#include "lib/http_fetch.h"
#include "lib/stylesheet_fetcher.h"

namespace morvane {
namespace {

class BuiltinFetcher final : public StylesheetFetcher {
 public:
  std::expected<std::string, InlineError> fetch(std::string_view location) const override {
    // A case-sensitive prefix test: "https" also starts with "http", and so
    // does any name that merely begins with those four letters.
    if (location.starts_with("http")) return http_fetch(location);
    return read_stylesheet_file(file_path_of(location));
  }
};

}  // namespace

std::shared_ptr<const StylesheetFetcher> builtin_fetcher() {
  static const auto instance = std::make_shared<const BuiltinFetcher>();
  return instance;
}

}  // namespace morvane
