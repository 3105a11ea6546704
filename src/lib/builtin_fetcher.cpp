/*
 * Loads a stylesheet over HTTP or from disk depending on its location, through one stateless
 * fetcher shared by all callers.
 */
#include "lib/file_fetch.h"
#include "lib/http_fetch.h"
#include "lib/stylesheet_fetcher.h"

namespace morvane {
namespace {

class BuiltinFetcher final : public StylesheetFetcher {
 public:
  std::expected<std::string, InlineError> fetch(std::string_view location,
                                                const FetchContext& context) const override {
    if (is_remote_location(location)) return http_fetch(location, {}, context.cancel);
    // Tested after the remote case, so refusing local files never blocks an HTTP fetch.
    if (!context.read_local_files)
      return std::unexpected(InlineError{InlineError::Fetch{
          std::string(location), "local files are not read for a document with a remote base URL"}});
    return read_stylesheet_file(file_path_of(location), {}, context.cancel);
  }
};

}  // namespace

std::shared_ptr<const StylesheetFetcher> builtin_fetcher() {
  // Created on the first call; C++ makes this initialization thread-safe.
  static const auto instance = std::make_shared<const BuiltinFetcher>();
  return instance;
}

}  // namespace morvane
