#pragma once
// Opening a shared library at run time and resolving its functions, for the
// libraries only some calls need (libcurl for remote stylesheets, libidn2 for
// international domain names): the add-on then loads on machines without
// them, and only those calls fail, with a message naming what is missing.

#include <expected>
#include <span>
#include <string>

namespace morvane::base {

// Opens the first of `file_names` that the dynamic loader can load and
// resolves each of `symbols` into the same position of `addresses`. The
// library stays loaded for the life of the process. On failure `addresses`
// is left unspecified and the error text says which library or symbol could
// not be found, with the loader's own reason.
[[nodiscard]] std::expected<void, std::string> open_shared_library(std::span<const char* const> file_names,
                                                                   std::span<const char* const> symbols,
                                                                   std::span<void*> addresses);

}  // namespace morvane::base
