// The built-in fetcher's remote half, against servers on the loopback only.

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "fetch_test_support.h"
#include "http_test_server.h"
#include "lib/http_fetch.h"
#include "lib/stylesheet_fetcher.h"

namespace morvane {
namespace {

using testing::HttpTestServer;
using testing::TestResponse;

std::string outcome(const std::expected<std::string, InlineError>& result) {
  return result ? "ok: " + *result : "error: " + message(result.error());
}

std::string fetch(std::string_view location) { return outcome(builtin_fetcher()->fetch(location, {})); }

using namespace std::chrono_literals;

// Routes: /a.css, /missing (404 page), /bad-utf8, /status/N, /to-missing
// (302 to a 404), /endless-404, /r/N (N redirects to /r/0), /slow-r/N (the
// same, each head 150 ms late), /to-ftp, /slow-head, /slow-body,
// /interims/N (N "100 Continue" 20 ms apart, then 200), /size/N and
// /unsized/N (N bytes, with and without Content-Length), /declared-huge,
// /endless (as fast as it goes), /trickle (10 bytes every 20 ms, forever),
// /trailers (a chunked body with a trailer).
TestResponse route(std::string_view path) {
  using testing::respond;
  auto number_after = [&](std::string_view prefix) { return std::stoi(std::string(path.substr(prefix.size()))); };
  if (path == "/a.css") return respond(200, "a{color:red}");
  if (path == "/bad-utf8") return respond(200, "a\xFF" "b\xE2\x82" "c\xF0\x9F\x98\x80");
  if (path == "/to-ftp") return respond(302, "", "Location: ftp://127.0.0.1/x\r\n");
  if (path == "/to-missing") return respond(302, "", "Location: /status/404\r\n");
  if (path.starts_with("/status/")) return respond(number_after("/status/"), "p{}");
  if (path == "/slow-head") {
    TestResponse response;
    response.stall_before_head = true;
    return response;
  }
  if (path == "/slow-body") {
    TestResponse response = respond(200, std::string(1000, 'x'));
    response.stall_in_body = true;
    return response;
  }
  if (path.starts_with("/r/") || path.starts_with("/slow-r/")) {
    const bool slow = path.starts_with("/slow-r/");
    const int n = number_after(slow ? "/slow-r/" : "/r/");
    TestResponse response = n == 0 ? respond(200, "arrived")
                                   : respond(302, "moved", "Location: " + std::string(slow ? "/slow-r/" : "/r/") +
                                                               std::to_string(n - 1) + "\r\n");
    if (slow) response.head_delay = 150ms;
    return response;
  }
  if (path.starts_with("/interims/")) {
    TestResponse response = respond(200, "after interims");
    response.interims = number_after("/interims/");
    response.interim_every = 20ms;
    return response;
  }
  if (path.starts_with("/size/")) return respond(200, std::string(number_after("/size/"), 'x'));
  if (path.starts_with("/unsized/")) {
    TestResponse response = respond(200, std::string(number_after("/unsized/"), 'x'));
    response.length_header = false;
    return response;
  }
  if (path == "/trailers") {
    TestResponse response;
    response.raw = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n"
                   "3\r\na{}\r\n0\r\nHTTP/1.1 200 OK: x\r\n\r\n";
    return response;
  }
  if (path == "/declared-huge") {
    TestResponse response = respond(200, "p{}");
    response.declared_length = std::uint64_t{1} << 40;
    return response;
  }
  if (path == "/endless" || path == "/endless-404" || path == "/trickle") {
    const bool trickle = path == "/trickle";
    TestResponse response = respond(path == "/endless-404" ? 404 : 200, std::string(trickle ? 10 : 64 << 10, 'x'));
    response.endless_body = true;
    if (trickle) response.chunk_every = 20ms;
    return response;
  }
  return respond(404, "<h1>Not Found</h1>");
}

class HttpFetch : public ::testing::Test {
 protected:
  HttpTestServer server{route};
  // The whole message of a failed fetch of `path`: the client's error for
  // the URL that failed, then the location asked for.
  std::string failure(std::string_view what, std::string_view failed_path, std::string_view path) const {
    return "error: " + std::string(what) + " for url (" + server.url(failed_path) + "): " + server.url(path);
  }
};

TEST_F(HttpFetch, BodiesOfSuccessfulResponsesAreTheStylesheet) {
  const std::pair<std::string, std::string> cases[] = {
      {"/a.css", "ok: a{color:red}"},
      {"/bad-utf8", "ok: a\xEF\xBF\xBD" "b\xEF\xBF\xBD" "c\xF0\x9F\x98\x80"},
      {"/r/1", "ok: arrived"},
      {"/r/10", "ok: arrived"},
      {"/status/201", "ok: p{}"},
      {"/status/299", "ok: p{}"},
      // Interim responses are skipped; only the final body counts.
      {"/interims/3", "ok: after interims"},
      // A trailer that looks like a status line starts no new response.
      {"/trailers", "ok: a{}"},
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(fetch(server.url(path)), expected) << path;
}

TEST_F(HttpFetch, SendsOnlyHostAndAccept) {
  ASSERT_EQ(fetch(server.url("/a.css")), "ok: a{color:red}");
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].request_line, "GET /a.css HTTP/1.1");
  std::vector<std::pair<std::string, std::string>> expected = {
      {"Host", "127.0.0.1:" + std::to_string(server.port())}, {"accept", "*/*"}};
  EXPECT_EQ(requests[0].headers, expected);
}

TEST_F(HttpFetch, RedirectFailures) {
  const std::string base = server.url("");
  const std::pair<std::string, std::string> cases[] = {
      // The eleventh redirect is refused; the URL is the one that sent it.
      {"/r/11", "error: error following redirect for url (" + base + "/r/1): " + base + "/r/11"},
      // A redirect off http(s): the refused target is the failing URL.
      {"/to-ftp", "error: error following redirect for url (ftp://127.0.0.1/x): " + base + "/to-ftp"},
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(fetch(server.url(path)), expected) << path;
  EXPECT_EQ(server.hits("/r/1"), 1u);
  EXPECT_EQ(server.hits("/r/0"), 0u);

  // A redirect whose target cannot be reached fails on sending, for the target.
  const std::string dead = "http://127.0.0.1:" + std::to_string(testing::unused_loopback_port()) + "/x.css";
  HttpTestServer redirecting([&](std::string_view) { return testing::respond(301, "", "Location: " + dead + "\r\n"); });
  EXPECT_EQ(fetch(redirecting.url("/a.css")),
            "error: error sending request for url (" + dead + "): " + redirecting.url("/a.css"));
}

TEST_F(HttpFetch, StatusesOutsideTwoHundredsFail) {
  const std::pair<std::string, std::string> cases[] = {
      {"/missing", failure("HTTP status 404", "/missing", "/missing")},
      {"/status/500", failure("HTTP status 500", "/status/500", "/status/500")},
      {"/status/300", failure("HTTP status 300", "/status/300", "/status/300")},
      // A redirect without a Location is final.
      {"/status/302", failure("HTTP status 302", "/status/302", "/status/302")},
      // The URL is the one that answered with the status.
      {"/to-missing", failure("HTTP status 404", "/status/404", "/to-missing")},
      // Refused at the head: the endless body is never read.
      {"/endless-404", failure("HTTP status 404", "/endless-404", "/endless-404")},
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(fetch(server.url(path)), expected) << path;
}

TEST_F(HttpFetch, BodiesOverTheSizeLimitFail) {
  HttpFetchSettings small;
  small.max_body_bytes = 1000;
  const std::string too_large = "response body larger than 1000 bytes";
  const std::pair<std::string, std::string> cases[] = {
      {"/size/1000", "ok: " + std::string(1000, 'x')},
      {"/unsized/1000", "ok: " + std::string(1000, 'x')},
      // Refused from the declared length, before the body.
      {"/size/1001", failure(too_large, "/size/1001", "/size/1001")},
      {"/declared-huge", failure(too_large, "/declared-huge", "/declared-huge")},
      // Refused once the bytes read pass the limit.
      {"/unsized/1001", failure(too_large, "/unsized/1001", "/unsized/1001")},
      {"/endless", failure(too_large, "/endless", "/endless")},
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(outcome(http_fetch(server.url(path), small)), expected) << path;

  // The shipped limit names itself in MiB.
  EXPECT_EQ(fetch(server.url("/endless")), failure("response body larger than 64 MiB", "/endless", "/endless"));
}

// Each case would finish, or run on, under a deadline that restarted with
// every head; one head deadline and one body deadline per fetch end them.
TEST_F(HttpFetch, OneHeadDeadlineAndOneBodyDeadlinePerFetch) {
  HttpFetchSettings quick;
  quick.timeout = 300ms;
  const std::pair<std::string, std::string> cases[] = {
      {"/slow-head", failure("error sending request", "/slow-head", "/slow-head")},
      {"/slow-body", failure("request or response body error", "/slow-body", "/slow-body")},
      // 100 interim heads over two seconds, each well within 300 ms.
      {"/interims/100", failure("error sending request", "/interims/100", "/interims/100")},
      // Never stalls, never ends.
      {"/trickle", failure("request or response body error", "/trickle", "/trickle")},
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(outcome(http_fetch(server.url(path), quick)), expected) << path;

  // Four redirects, each head 150 ms after its request: the deadline runs
  // out during the second or third, whichever the machine's timing gives.
  const std::string slow = outcome(http_fetch(server.url("/slow-r/4"), quick));
  const std::string prefix = "error: error sending request for url (" + server.url("/slow-r/");
  EXPECT_TRUE(slow.starts_with(prefix) && slow.ends_with("): " + server.url("/slow-r/4"))) << slow;
  EXPECT_EQ(server.hits("/slow-r/0"), 0u);
}

// Sets the flag from another thread after `delay`.
class CancelLater {
 public:
  explicit CancelLater(std::chrono::milliseconds delay)
      : thread_([this, delay] {
          std::this_thread::sleep_for(delay);
          flag_.cancel();
        }) {}
  ~CancelLater() { thread_.join(); }
  const CancelFlag* flag() const { return &flag_; }

 private:
  CancelFlag flag_;
  std::thread thread_;
};

std::string kind_of(const std::expected<std::string, InlineError>& result) {
  if (result) return "ok";
  return std::holds_alternative<InlineError::Cancelled>(result.error().kind) ? "cancelled"
                                                                             : "error: " + message(result.error());
}

TEST_F(HttpFetch, CancellingStopsAFetchThatIsWaiting) {
  // Deadlines far beyond the cancellation: an uncancellable wait would end
  // in a timeout error instead.
  HttpFetchSettings patient;
  patient.timeout = 20s;
  for (std::string_view path : {"/slow-head", "/trickle", "/interims/1000"}) {
    CancelLater cancel(50ms);
    EXPECT_EQ(kind_of(http_fetch(server.url(path), patient, cancel.flag())), "cancelled") << path;
  }
  // Through the built-in fetcher's context.
  CancelLater cancel(50ms);
  EXPECT_EQ(kind_of(builtin_fetcher()->fetch(server.url("/slow-head"), {cancel.flag(), false})), "cancelled");

  // Already cancelled: no request is sent.
  CancelFlag done;
  done.cancel();
  EXPECT_EQ(kind_of(http_fetch(server.url("/a.css"), {}, &done)), "cancelled");
  EXPECT_EQ(server.hits("/a.css"), 0u);
}

TEST(HttpFetchErrors, FailuresBeforeAnyResponse) {
  const std::string dead = "http://127.0.0.1:" + std::to_string(testing::unused_loopback_port());
  const std::pair<std::string, std::string> cases[] = {
      {dead + "/a.css", "error: error sending request for url (" + dead + "/a.css): " + dead + "/a.css"},
      // The location is handed over in its standard serialization.
      {dead, "error: error sending request for url (" + dead + "/): " + dead},
      // Starts with "http" but is no URL at all, or not an http(s) one.
      {"httpdocs/a.css", "error: builder error: httpdocs/a.css"},
      {"http://[::1", "error: builder error: http://[::1"},
      {"httpx://127.0.0.1/a.css", "error: builder error for url (httpx://127.0.0.1/a.css): httpx://127.0.0.1/a.css"},
  };
  for (const auto& [location, expected] : cases) EXPECT_EQ(fetch(location), expected) << location;
}

// An `openssl s_server` on the loopback with a self-signed certificate made
// for this test run.
class TlsServer {
 public:
  explicit TlsServer(const testing::TempDir& dir) {
    cert_ = dir.at("cert.pem");
    const std::string key = dir.at("key.pem");
    const std::string make_cert = "openssl req -x509 -newkey rsa:2048 -nodes -subj /CN=127.0.0.1 -addext "
                                  "subjectAltName=IP:127.0.0.1 -days 1 -keyout '" + key + "' -out '" + cert_ +
                                  "' >/dev/null 2>&1";
    if (std::system(make_cert.c_str()) != 0) return;
    port_ = testing::unused_loopback_port();
    const std::string accept = "127.0.0.1:" + std::to_string(port_);
    pid_ = ::fork();
    if (pid_ == 0) {
      int null = ::open("/dev/null", O_RDWR);
      ::dup2(null, 0);
      ::dup2(null, 1);
      ::dup2(null, 2);
      ::execlp("openssl", "openssl", "s_server", "-accept", accept.c_str(), "-cert", cert_.c_str(), "-key",
               key.c_str(), "-www", "-quiet", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    // Ready once it accepts a TCP connection; give up after five seconds.
    for (int i = 0; i < 100 && !listening(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ~TlsServer() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  bool ready() const { return ready_; }
  std::string url() const { return "https://127.0.0.1:" + std::to_string(port_) + "/"; }
  std::string certificate() const {
    std::ifstream in(cert_);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

 private:
  bool listening() {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port_);
    ready_ = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ready_;
  }
  std::string cert_;
  std::uint16_t port_ = 0;
  pid_t pid_ = -1;
  bool ready_ = false;
};

TEST(HttpsFetch, CertificatesAreVerifiedAgainstTheEmbeddedStore) {
  EXPECT_NE(builtin_root_certificates().find("-----BEGIN CERTIFICATE-----"), std::string_view::npos);
  testing::TempDir dir;
  TlsServer tls(dir);
  ASSERT_TRUE(tls.ready()) << "openssl s_server did not start";
  // Self-signed: not in the embedded store, so the handshake must fail.
  EXPECT_EQ(fetch(tls.url()), "error: error sending request for url (" + tls.url() + "): " + tls.url());
  // Trusting exactly that certificate, the same server answers.
  const std::string certificate = tls.certificate();
  HttpFetchSettings trusting;
  trusting.trusted_certificates = certificate;
  auto result = http_fetch(tls.url(), trusting);
  ASSERT_TRUE(result) << message(result.error());
  EXPECT_NE(result->find("s_server"), std::string::npos) << *result;
}

}  // namespace
}  // namespace morvane
