#include "lib/curl_library.h"

#include <curl/curl.h>

#include <array>
#include <cstdarg>
#include <string>

#include "base/shared_library.h"
#include "url/idn2_library.h"
#include "url/url.h"

// Every curl_* function the core calls needs a line in MORVANE_CURL_FUNCTIONS
// and a forwarder below; a missing one fails the link of the test programs
// ("undefined reference to curl_..."). To list the calls:
//   nm -u build/libmorvane_lib.a | grep ' curl_' | sort -u

#define MORVANE_CURL_FUNCTIONS(X) \
  X(curl_global_init)             \
  X(curl_easy_init)               \
  X(curl_easy_setopt)             \
  X(curl_easy_getinfo)            \
  X(curl_easy_cleanup)            \
  X(curl_slist_append)            \
  X(curl_slist_free_all)          \
  X(curl_multi_init)              \
  X(curl_multi_add_handle)        \
  X(curl_multi_remove_handle)     \
  X(curl_multi_perform)           \
  X(curl_multi_poll)              \
  X(curl_multi_info_read)         \
  X(curl_multi_cleanup)

namespace morvane {
namespace {

#if defined(__APPLE__)
constexpr const char* curl_file_names[] = {"libcurl.4.dylib"};
constexpr std::string_view curl_missing =
    "libcurl.4.dylib could not be loaded, so http: and https: stylesheets cannot be fetched";
#else
constexpr const char* curl_file_names[] = {"libcurl.so.4"};
constexpr std::string_view curl_missing =
    "libcurl.so.4 could not be loaded, so http: and https: stylesheets cannot be fetched "
    "(install the Debian package libcurl4)";
#endif

struct CurlFunctions {
#define MORVANE_CURL_MEMBER(name) decltype(&::name) name = nullptr;
  MORVANE_CURL_FUNCTIONS(MORVANE_CURL_MEMBER)
#undef MORVANE_CURL_MEMBER
};

constexpr const char* curl_symbols[] = {
#define MORVANE_CURL_NAME(name) #name,
    MORVANE_CURL_FUNCTIONS(MORVANE_CURL_NAME)
#undef MORVANE_CURL_NAME
};

struct LoadedCurl {
  CurlFunctions functions;
  bool available = false;
};

LoadedCurl load_curl() {
  LoadedCurl loaded;
  std::array<void*, std::size(curl_symbols)> addresses{};
  if (!base::open_shared_library(curl_file_names, curl_symbols, addresses)) return loaded;
  std::size_t i = 0;
#define MORVANE_CURL_ASSIGN(name) \
  loaded.functions.name = reinterpret_cast<decltype(&::name)>(addresses[i++]);
  MORVANE_CURL_FUNCTIONS(MORVANE_CURL_ASSIGN)
#undef MORVANE_CURL_ASSIGN
  loaded.available = true;
  return loaded;
}

const LoadedCurl& curl() {
  // A function-local static: opened once, safely from any thread.
  static const LoadedCurl loaded = load_curl();
  return loaded;
}

}  // namespace

std::expected<void, std::string_view> curl_library() {
  if (curl().available) return {};
  return std::unexpected(curl_missing);
}

std::expected<void, InlineError> check_http_fetch_libraries(std::string_view location) {
  if (!curl().available)
    return std::unexpected(InlineError{InlineError::Fetch{std::string(location), std::string(curl_missing)}});
  // Only when libidn2 is missing: its absence otherwise shows up later as a
  // location that does not parse, which says nothing about why.
  if (!url::idn2_library()) {
    auto parsed = url::parse(location);
    if (!parsed && parsed.error() == url::ParseError::IdnaUnavailable)
      return std::unexpected(InlineError{InlineError::Fetch{
          std::string(location), std::string(url::description(url::ParseError::IdnaUnavailable))}});
  }
  return {};
}

}  // namespace morvane

// The forwarders. Without the library they fail the way libcurl itself
// reports a failed set-up; the fetch checks curl_library() first, so this
// is only a safety net.

using morvane::curl;

extern "C" {

CURLcode curl_global_init(long flags) {
  return curl().available ? curl().functions.curl_global_init(flags) : CURLE_FAILED_INIT;
}

CURL* curl_easy_init(void) { return curl().available ? curl().functions.curl_easy_init() : nullptr; }

// The variadic argument is one value whose type follows from the option's
// number range, exactly as libcurl reads it.
CURLcode curl_easy_setopt(CURL* handle, CURLoption option, ...) {
  if (!curl().available) return CURLE_FAILED_INIT;
  const auto& set = curl().functions.curl_easy_setopt;
  va_list args;
  va_start(args, option);
  CURLcode result;
  if (option < CURLOPTTYPE_OBJECTPOINT) {
    result = set(handle, option, va_arg(args, long));
  } else if (option < CURLOPTTYPE_FUNCTIONPOINT) {
    result = set(handle, option, va_arg(args, void*));
  } else if (option < CURLOPTTYPE_OFF_T) {
    using AnyFunction = void (*)();
    result = set(handle, option, va_arg(args, AnyFunction));
  } else if (option < CURLOPTTYPE_BLOB) {
    result = set(handle, option, va_arg(args, curl_off_t));
  } else {
    result = set(handle, option, va_arg(args, void*));
  }
  va_end(args);
  return result;
}

// Every CURLINFO takes one pointer to where the answer goes.
CURLcode curl_easy_getinfo(CURL* handle, CURLINFO info, ...) {
  if (!curl().available) return CURLE_FAILED_INIT;
  va_list args;
  va_start(args, info);
  void* answer = va_arg(args, void*);
  va_end(args);
  return curl().functions.curl_easy_getinfo(handle, info, answer);
}

void curl_easy_cleanup(CURL* handle) {
  if (curl().available) curl().functions.curl_easy_cleanup(handle);
}

curl_slist* curl_slist_append(curl_slist* list, const char* text) {
  return curl().available ? curl().functions.curl_slist_append(list, text) : nullptr;
}

void curl_slist_free_all(curl_slist* list) {
  if (curl().available) curl().functions.curl_slist_free_all(list);
}

CURLM* curl_multi_init(void) { return curl().available ? curl().functions.curl_multi_init() : nullptr; }

CURLMcode curl_multi_add_handle(CURLM* multi, CURL* handle) {
  return curl().available ? curl().functions.curl_multi_add_handle(multi, handle) : CURLM_INTERNAL_ERROR;
}

CURLMcode curl_multi_remove_handle(CURLM* multi, CURL* handle) {
  return curl().available ? curl().functions.curl_multi_remove_handle(multi, handle) : CURLM_INTERNAL_ERROR;
}

CURLMcode curl_multi_perform(CURLM* multi, int* running) {
  return curl().available ? curl().functions.curl_multi_perform(multi, running) : CURLM_INTERNAL_ERROR;
}

CURLMcode curl_multi_poll(CURLM* multi, curl_waitfd* extra, unsigned int extra_count, int timeout_ms, int* ready) {
  return curl().available ? curl().functions.curl_multi_poll(multi, extra, extra_count, timeout_ms, ready)
                          : CURLM_INTERNAL_ERROR;
}

CURLMsg* curl_multi_info_read(CURLM* multi, int* queued) {
  return curl().available ? curl().functions.curl_multi_info_read(multi, queued) : nullptr;
}

CURLMcode curl_multi_cleanup(CURLM* multi) {
  return curl().available ? curl().functions.curl_multi_cleanup(multi) : CURLM_INTERNAL_ERROR;
}

}  // extern "C"
