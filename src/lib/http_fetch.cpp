#include "lib/http_fetch.h"

#include <curl/curl.h>

#include <algorithm>
#include <new>
#include <optional>

#include "lib/curl_library.h"
#include "lib/lossy_utf8.h"
#include "url/url.h"

namespace morvane {
namespace {

using Clock = std::chrono::steady_clock;

// A Content-Length above this is not trusted for reserving the body buffer.
constexpr curl_off_t max_body_reservation = 64 << 20;

bool curl_ready() {
  // libcurl's global set-up is not thread-safe; a function-local static is.
  static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return ready;
}

struct Handle {
  CURL* curl = curl_easy_init();
  curl_slist* headers = nullptr;
  ~Handle() {
    if (curl) curl_easy_cleanup(curl);
    curl_slist_free_all(headers);
  }
};

// What the callbacks learn while the transfer runs.
struct Transfer {
  CURL* curl = nullptr;
  std::chrono::milliseconds timeout{};
  // Start of the current wait: the request, then the end of each head.
  Clock::time_point phase_start = Clock::now();
  std::string body;
  int status = 0;
  bool saw_location = false;  // in the current response's head
  bool head_done = false;     // the current response's head has ended
  bool redirecting = false;   // ...and it is a redirect that will be followed
  bool expired = false;       // a deadline ran out
  bool out_of_memory = false;

  bool final_head() const { return head_done && !redirecting; }
};

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {
    // A new response begins (after a redirect or an interim 1xx): only the
    // last one's body is the stylesheet.
    t.head_done = t.redirecting = t.saw_location = false;
    t.body.clear();
    t.status = 0;
    if (auto space = line.find(' '); space != std::string_view::npos && line.size() >= space + 4) {
      for (std::size_t i = space + 1; i < space + 4; ++i) {
        char c = line[i];
        if (c < '0' || c > '9') break;
        t.status = t.status * 10 + (c - '0');
      }
    }
  } else if (line == "\r\n" || line == "\n") {
    t.head_done = true;
    // libcurl follows every 3xx that names a Location.
    t.redirecting = t.status >= 300 && t.status < 400 && t.saw_location;
    t.phase_start = Clock::now();
    if (!t.redirecting) {
      curl_off_t length = -1;
      if (curl_easy_getinfo(t.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length > 0) {
        try {
          t.body.reserve(static_cast<std::size_t>(std::min(length, max_body_reservation)));
        } catch (const std::bad_alloc&) {
          t.out_of_memory = true;
          return 0;
        }
      }
    }
  } else if (starts_with_ignoring_case(line, "location:")) {
    t.saw_location = true;
  }
  return size * count;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  // No exception may cross libcurl's C frames.
  try {
    t.body.append(data, size * count);
  } catch (const std::bad_alloc&) {
    t.out_of_memory = true;
    return 0;
  }
  return size * count;
}

// Called about once a second even while idle; enforces the head deadline
// (from the request or the last redirect) and the body deadline (from the
// end of the head).
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto& t = *static_cast<Transfer*>(user);
  if (Clock::now() - t.phase_start > t.timeout) {
    t.expired = true;
    return 1;
  }
  return 0;
}

std::unexpected<InlineError> fetch_error(std::string_view location, std::string_view what,
                                         std::optional<std::string_view> url) {
  std::string error(what);
  if (url) {
    error += " for url (";
    error += *url;
    error += ')';
  }
  return std::unexpected(InlineError{InlineError::Fetch{std::string(location), std::move(error)}});
}

// The description of a failed transfer, by what had happened when it failed.
std::string_view describe(CURLcode code, const Transfer& t, long redirects) {
  switch (code) {
    case CURLE_TOO_MANY_REDIRECTS:
      return "error following redirect";
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
      if (t.redirecting) return "error following redirect";
      if (redirects == 0 && t.status == 0) return "builder error";
      return "error sending request";
    case CURLE_FAILED_INIT:
    case CURLE_BAD_FUNCTION_ARGUMENT:
    case CURLE_NOT_BUILT_IN:
    case CURLE_UNKNOWN_OPTION:
      return "builder error";
    case CURLE_BAD_CONTENT_ENCODING:
      return "error decoding response body";
    default:
      return t.final_head() ? "request or response body error" : "error sending request";
  }
}

}  // namespace

std::expected<std::string, InlineError> http_fetch(std::string_view location, const HttpFetchSettings& settings) {
  if (auto ready = check_http_fetch_libraries(location); !ready) return std::unexpected(std::move(ready.error()));
  // Hand libcurl the URL in its standard serialization; one that does not
  // parse is refused before any request.
  auto parsed = url::parse(location);
  if (!parsed) return fetch_error(location, "builder error", std::nullopt);
  const std::string href(parsed->href());
  if (parsed->scheme() != "http" && parsed->scheme() != "https")
    return fetch_error(location, "builder error", href);
  if (!curl_ready()) return fetch_error(location, "builder error", href);

  Handle handle;
  if (!handle.curl) return fetch_error(location, "builder error", href);
  handle.headers = curl_slist_append(nullptr, "accept: */*");
  if (!handle.headers) throw std::bad_alloc();

  Transfer transfer;
  transfer.curl = handle.curl;
  transfer.timeout = settings.timeout;
  curl_blob certificates{const_cast<char*>(settings.trusted_certificates.data()),
                         settings.trusted_certificates.size(), CURL_BLOB_NOCOPY};
  const long timeout_ms = static_cast<long>(settings.timeout.count());

  CURL* c = handle.curl;
  // No user agent, accepted encodings, cookies, referer or proxy from the
  // environment: libcurl adds none of these unless asked.
  CURLcode setup = CURLE_OK;
  auto set = [&](CURLoption option, auto value) {
    if (setup == CURLE_OK) setup = curl_easy_setopt(c, option, value);
  };
  set(CURLOPT_URL, href.c_str());
  set(CURLOPT_HTTPGET, 1L);
  set(CURLOPT_PROTOCOLS_STR, "http,https");
  set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  set(CURLOPT_FOLLOWLOCATION, 1L);
  set(CURLOPT_MAXREDIRS, 10L);
  set(CURLOPT_HTTPHEADER, handle.headers);
  set(CURLOPT_PROXY, "");
  set(CURLOPT_NOSIGNAL, 1L);
  set(CURLOPT_CONNECTTIMEOUT_MS, timeout_ms);
  set(CURLOPT_SSL_VERIFYPEER, 1L);
  set(CURLOPT_SSL_VERIFYHOST, 2L);
  set(CURLOPT_CAINFO, static_cast<const char*>(nullptr));
  set(CURLOPT_CAPATH, static_cast<const char*>(nullptr));
  set(CURLOPT_CAINFO_BLOB, &certificates);
  set(CURLOPT_HEADERFUNCTION, &on_header);
  set(CURLOPT_HEADERDATA, static_cast<void*>(&transfer));
  set(CURLOPT_WRITEFUNCTION, &on_body);
  set(CURLOPT_WRITEDATA, static_cast<void*>(&transfer));
  set(CURLOPT_NOPROGRESS, 0L);
  set(CURLOPT_XFERINFOFUNCTION, &on_progress);
  set(CURLOPT_XFERINFODATA, static_cast<void*>(&transfer));
  if (setup != CURLE_OK) return fetch_error(location, "builder error", href);

  transfer.phase_start = Clock::now();
  const CURLcode result = curl_easy_perform(c);
  if (transfer.out_of_memory) throw std::bad_alloc();
  if (result != CURLE_OK) {
    long redirects = 0;
    curl_easy_getinfo(c, CURLINFO_REDIRECT_COUNT, &redirects);
    // After a redirect the failing request is no longer `href`.
    std::string failed_url = href;
    const char* effective = nullptr;
    if (redirects > 0 && curl_easy_getinfo(c, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective) {
      auto reparsed = url::parse(effective);
      failed_url = reparsed ? std::string(reparsed->href()) : std::string(effective);
    }
    return fetch_error(location, describe(result, transfer, redirects), failed_url);
  }
  return into_valid_utf8(std::move(transfer.body));
}

}  // namespace morvane
