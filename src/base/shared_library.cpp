#include "base/shared_library.h"

#include <dlfcn.h>

namespace morvane::base {

std::expected<void, std::string> open_shared_library(std::span<const char* const> file_names,
                                                     std::span<const char* const> symbols,
                                                     std::span<void*> addresses) {
  void* handle = nullptr;
  std::string reasons;
  for (const char* name : file_names) {
    // Local: the library's symbols must not interpose on the process's own.
    handle = ::dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (handle) break;
    if (const char* reason = ::dlerror()) {
      if (!reasons.empty()) reasons += "; ";
      reasons += reason;
    }
  }
  if (!handle) return std::unexpected(reasons.empty() ? std::string("no library to load") : reasons);

  for (std::size_t i = 0; i < symbols.size() && i < addresses.size(); ++i) {
    ::dlerror();
    addresses[i] = ::dlsym(handle, symbols[i]);
    if (!addresses[i]) {
      std::string error = "missing function ";
      error += symbols[i];
      if (const char* reason = ::dlerror()) {
        error += " (";
        error += reason;
        error += ')';
      }
      // Only drops our reference: a library the process loaded elsewhere
      // stays loaded.
      ::dlclose(handle);
      return std::unexpected(std::move(error));
    }
  }
  return {};
}

}  // namespace morvane::base
