#pragma once
// Reads a local stylesheet named by its location.

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "inliner/inline_error.h"
#include "lib/cancel_flag.h"
#include "lib/stylesheet_size_limit.h"

namespace morvane {

// The file-system path of a location: every leading "file://" removed
// ("file://file:///a.css" names "/a.css"). What follows a "file://" is a URL
// path, so its percent-escapes are decoded ("file:///a%20b.css" names
// "/a b.css"); a location without the prefix is a path, read as written.
[[nodiscard]] std::string file_path_of(std::string_view location);

struct FileReadSettings {
  // A larger file is an Io failure, found from its size before any read
  // where the file reports one.
  std::size_t max_bytes = max_stylesheet_bytes;
};

// Reads the whole regular file at `path` (relative paths against the working
// directory). A path that names nothing: MissingFile; a FIFO, device or
// socket: Io, decided on the opened descriptor without blocking and before
// any read; more than `max_bytes`: Io naming the limit; content that is not
// UTF-8: Io("stream did not contain valid UTF-8"); any other OS failure, a
// directory among them: Io with the OS description. A set `cancel` ends the
// read with Cancelled.
[[nodiscard]] std::expected<std::string, InlineError> read_stylesheet_file(std::string_view path,
                                                                           const FileReadSettings& settings = {},
                                                                           const CancelFlag* cancel = nullptr);

}  // namespace morvane
