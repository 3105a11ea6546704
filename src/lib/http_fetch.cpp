#include "lib/http_fetch.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdint>
#include <new>
#include <optional>

#include "base/ascii.h"
#include "base/utf8.h"
#include "lib/curl_library.h"
#include "url/url.h"

namespace morvane {
namespace {

using Clock = std::chrono::steady_clock;

// The longest the fetch waits inside libcurl before it looks at the cancel
// flag and its deadlines again.
constexpr std::chrono::milliseconds wait_slice{50};

bool curl_ready() {
  // libcurl's global set-up is not thread-safe; a function-local static is.
  static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return ready;
}

// One fresh client per fetch: a multi handle driving one easy handle, so the
// calling thread waits in short slices it controls.
struct Handles {
  CURLM* multi = curl_multi_init();
  CURL* curl = curl_easy_init();
  curl_slist* headers = nullptr;
  bool added = false;
  ~Handles() {
    if (added) curl_multi_remove_handle(multi, curl);
    if (curl) curl_easy_cleanup(curl);
    if (multi) curl_multi_cleanup(multi);
    curl_slist_free_all(headers);
  }
};

// Why this code, rather than libcurl, ended the transfer.
enum class Stop { None, Expired, TooLarge, BadStatus, OutOfMemory };

// What the callbacks learn while the transfer runs.
struct Transfer {
  CURL* curl = nullptr;
  std::size_t max_body = 0;
  std::chrono::milliseconds timeout{};
  std::string body;
  int status = 0;             // of the current response
  bool saw_location = false;  // in the current response's head
  bool redirecting = false;   // the current head ended and is a redirect libcurl follows
  // Set once the final response's head has ended: from then on the body
  // deadline applies instead of the head deadline.
  bool reading_body = false;
  Clock::time_point body_deadline{};
  Stop stop = Stop::None;
};

bool successful(long status) { return status >= 200 && status <= 299; }

// At the end of the final response's head: refuse a failing status or a
// declared length over the limit before any of the body is read.
bool accept_final_head(Transfer& t) {
  t.reading_body = true;
  t.body_deadline = Clock::now() + t.timeout;
  if (!successful(t.status)) {
    t.stop = Stop::BadStatus;
    return false;
  }
  curl_off_t length = -1;
  if (curl_easy_getinfo(t.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length > 0) {
    if (static_cast<std::uintmax_t>(length) > t.max_body) {
      t.stop = Stop::TooLarge;
      return false;
    }
    try {
      t.body.reserve(static_cast<std::size_t>(length));
    } catch (const std::bad_alloc&) {
      t.stop = Stop::OutOfMemory;
      return false;
    }
  }
  return true;
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  // After the final head only a chunked body's trailers come here; they
  // must not pass for a new response and reset the body or its deadline.
  if (t.reading_body) return size * count;
  std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {
    // A new response begins (after a redirect or an interim 1xx): only the
    // last one's body is the stylesheet.
    t.redirecting = t.saw_location = t.reading_body = false;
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
    // An interim 1xx head is followed by another head, and libcurl follows
    // every 3xx that names a Location; both keep the fetch waiting for a
    // head, under the one head deadline.
    if (t.status >= 100 && t.status < 200) return size * count;
    t.redirecting = t.status >= 300 && t.status < 400 && t.saw_location;
    if (!t.redirecting && !accept_final_head(t)) return 0;
  } else if (base::starts_with_ignoring_ascii_case(line, "location:")) {
    t.saw_location = true;
  }
  return size * count;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  if (n > t.max_body - t.body.size()) {
    t.stop = Stop::TooLarge;
    return 0;
  }
  // No exception may cross libcurl's C frames.
  try {
    // Grow by doubling, but never reserve past the limit.
    if (t.body.size() + n > t.body.capacity())
      t.body.reserve(std::min(std::max(t.body.capacity() * 2, t.body.size() + n), t.max_body));
    t.body.append(data, n);
  } catch (const std::bad_alloc&) {
    t.stop = Stop::OutOfMemory;
    return 0;
  }
  return n;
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

// The description of a transfer that libcurl failed, by what had happened
// when it failed.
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
      return t.reading_body ? "request or response body error" : "error sending request";
  }
}

// The URL of the request that failed: after a redirect it is no longer the
// one first asked for.
std::string current_url(CURL* curl, const std::string& first) {
  long redirects = 0;
  curl_easy_getinfo(curl, CURLINFO_REDIRECT_COUNT, &redirects);
  const char* effective = nullptr;
  if (redirects > 0 && curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective) {
    auto reparsed = url::parse(effective);
    return reparsed ? std::string(reparsed->href()) : std::string(effective);
  }
  return first;
}

bool cancelled(const CancelFlag* cancel) { return cancel && cancel->cancelled(); }

}  // namespace

std::expected<std::string, InlineError> http_fetch(std::string_view location, const HttpFetchSettings& settings,
                                                   const CancelFlag* cancel) {
  if (cancelled(cancel)) return std::unexpected(InlineError{InlineError::Cancelled{}});
  if (auto ready = check_http_fetch_libraries(location); !ready) return std::unexpected(std::move(ready.error()));
  // Hand libcurl the URL in its standard serialization; one that does not
  // parse is refused before any request.
  auto parsed = url::parse(location);
  if (!parsed) return fetch_error(location, "builder error", std::nullopt);
  const std::string href(parsed->href());
  if (parsed->scheme() != "http" && parsed->scheme() != "https")
    return fetch_error(location, "builder error", href);
  if (!curl_ready()) return fetch_error(location, "builder error", href);

  Handles handles;
  if (!handles.curl || !handles.multi) return fetch_error(location, "builder error", href);
  handles.headers = curl_slist_append(nullptr, "accept: */*");
  if (!handles.headers) throw std::bad_alloc();

  Transfer transfer;
  transfer.curl = handles.curl;
  transfer.timeout = settings.timeout;
  transfer.max_body = settings.max_body_bytes;
  curl_blob certificates{const_cast<char*>(settings.trusted_certificates.data()),
                         settings.trusted_certificates.size(), CURL_BLOB_NOCOPY};
  const long timeout_ms = static_cast<long>(settings.timeout.count());

  CURL* c = handles.curl;
  // No user agent, accepted encodings, cookies, referer or proxy from the
  // environment: libcurl adds none of these unless asked. Without accepted
  // encodings the body arrives as sent, so its size limit is the bytes read.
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
  set(CURLOPT_HTTPHEADER, handles.headers);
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
  if (setup != CURLE_OK) return fetch_error(location, "builder error", href);
  if (curl_multi_add_handle(handles.multi, c) != CURLM_OK) return fetch_error(location, "builder error", href);
  handles.added = true;

  // One head deadline for the whole fetch: neither interim responses nor
  // redirects restart it. The body deadline starts at the final head.
  const Clock::time_point head_deadline = Clock::now() + settings.timeout;
  for (;;) {
    int running = 0;
    if (curl_multi_perform(handles.multi, &running) != CURLM_OK) break;
    if (transfer.stop == Stop::OutOfMemory) throw std::bad_alloc();
    if (running == 0) break;
    if (cancelled(cancel)) return std::unexpected(InlineError{InlineError::Cancelled{}});
    const Clock::time_point deadline = transfer.reading_body ? transfer.body_deadline : head_deadline;
    const Clock::time_point now = Clock::now();
    if (now >= deadline) {
      transfer.stop = Stop::Expired;
      break;
    }
    const auto wait = std::min(wait_slice, std::chrono::ceil<std::chrono::milliseconds>(deadline - now));
    if (curl_multi_poll(handles.multi, nullptr, 0, static_cast<int>(wait.count()), nullptr) != CURLM_OK) break;
  }

  // The transfer's own result, when libcurl finished it.
  std::optional<CURLcode> result;
  int queued = 0;
  while (CURLMsg* done = curl_multi_info_read(handles.multi, &queued)) {
    if (done->msg == CURLMSG_DONE && done->easy_handle == c) result = done->data.result;
  }

  switch (transfer.stop) {
    case Stop::Expired:
      return fetch_error(location, transfer.reading_body ? "request or response body error" : "error sending request",
                         current_url(c, href));
    case Stop::TooLarge:
      return fetch_error(location, "response body larger than " + describe_byte_count(settings.max_body_bytes),
                         current_url(c, href));
    case Stop::BadStatus:
      return fetch_error(location, "HTTP status " + std::to_string(transfer.status), current_url(c, href));
    case Stop::OutOfMemory:
      throw std::bad_alloc();
    case Stop::None:
      break;
  }
  if (!result) return fetch_error(location, "error sending request", current_url(c, href));
  if (*result != CURLE_OK) {
    long redirects = 0;
    curl_easy_getinfo(c, CURLINFO_REDIRECT_COUNT, &redirects);
    return fetch_error(location, describe(*result, transfer, redirects), current_url(c, href));
  }
  // A final head that ended a redirect libcurl did not follow (a Location
  // it ignored) still leaves a failing status here.
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  if (!successful(status)) return fetch_error(location, "HTTP status " + std::to_string(status), current_url(c, href));
  return base::into_valid_utf8(std::move(transfer.body));
}

}  // namespace morvane
