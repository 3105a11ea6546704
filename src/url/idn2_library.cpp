#include "url/idn2_library.h"

#include <idn2.h>

#include <array>

#include "base/shared_library.h"
#include "url/url.h"

// Every idn2_* function the URL parser calls needs a line in
// MORVANE_IDN2_FUNCTIONS and a forwarder below. To list the calls:
//   nm -u build/libmorvane_url.a | grep ' idn2_' | sort -u

#define MORVANE_IDN2_FUNCTIONS(X) \
  X(idn2_to_ascii_8z)             \
  X(idn2_free)

namespace morvane::url {
namespace {

#if defined(__APPLE__)
constexpr const char* idn2_file_names[] = {"libidn2.0.dylib"};
#else
constexpr const char* idn2_file_names[] = {"libidn2.so.0"};
#endif

struct Idn2Functions {
#define MORVANE_IDN2_MEMBER(name) decltype(&::name) name = nullptr;
  MORVANE_IDN2_FUNCTIONS(MORVANE_IDN2_MEMBER)
#undef MORVANE_IDN2_MEMBER
};

constexpr const char* idn2_symbols[] = {
#define MORVANE_IDN2_NAME(name) #name,
    MORVANE_IDN2_FUNCTIONS(MORVANE_IDN2_NAME)
#undef MORVANE_IDN2_NAME
};

struct LoadedIdn2 {
  Idn2Functions functions;
  bool available = false;
};

LoadedIdn2 load_idn2() {
  LoadedIdn2 loaded;
  std::array<void*, std::size(idn2_symbols)> addresses{};
  if (!base::open_shared_library(idn2_file_names, idn2_symbols, addresses)) return loaded;
  std::size_t i = 0;
#define MORVANE_IDN2_ASSIGN(name) \
  loaded.functions.name = reinterpret_cast<decltype(&::name)>(addresses[i++]);
  MORVANE_IDN2_FUNCTIONS(MORVANE_IDN2_ASSIGN)
#undef MORVANE_IDN2_ASSIGN
  loaded.available = true;
  return loaded;
}

const LoadedIdn2& idn2() {
  // A function-local static: opened once, safely from any thread.
  static const LoadedIdn2 loaded = load_idn2();
  return loaded;
}

}  // namespace

std::expected<void, std::string_view> idn2_library() {
  if (idn2().available) return {};
  return std::unexpected(description(ParseError::IdnaUnavailable));
}

}  // namespace morvane::url

// The forwarders. domain_to_ascii checks idn2_library() first; without the
// library these fail as libidn2 does on a failed allocation.

using morvane::url::idn2;

extern "C" {

int idn2_to_ascii_8z(const char* input, char** output, int flags) {
  if (!idn2().available) return IDN2_MALLOC;
  return idn2().functions.idn2_to_ascii_8z(input, output, flags);
}

void idn2_free(void* pointer) {
  if (idn2().available) idn2().functions.idn2_free(pointer);
}

}  // extern "C"
