#pragma once
// Reads a local stylesheet named by its location.

#include <expected>
#include <string>
#include <string_view>

#include "lib/inline_error.h"

namespace morvane {

// The file-system path of a location: every leading "file://" removed, and
// nothing else decoded ("file://file:///a.css" names "/a.css").
[[nodiscard]] std::string_view file_path_of(std::string_view location);

// Reads the whole file at `path` (relative paths against the working
// directory). A path that names nothing: MissingFile; content that is not
// UTF-8: Io("stream did not contain valid UTF-8"); any other OS failure,
// a directory among them: Io with the OS description.
[[nodiscard]] std::expected<std::string, InlineError> read_stylesheet_file(std::string_view path);

}  // namespace morvane
