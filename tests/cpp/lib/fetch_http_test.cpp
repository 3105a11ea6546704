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

std::string fetch(std::string_view location) { return outcome(builtin_fetcher()->fetch(location)); }

// Routes: /a.css, /missing (404 page), /bad-utf8, /r/N (N redirects to
// /r/0), /loop, /to-ftp, /slow-head, /slow-body.
TestResponse route(std::string_view path) {
  using testing::respond;
  if (path == "/a.css") return respond(200, "a{color:red}");
  if (path == "/bad-utf8") return respond(200, "a\xFF" "b\xE2\x82" "c\xF0\x9F\x98\x80");
  if (path == "/to-ftp") return respond(302, "", "Location: ftp://127.0.0.1/x\r\n");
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
  if (path.starts_with("/r/")) {
    int n = std::stoi(std::string(path.substr(3)));
    if (n == 0) return respond(200, "arrived");
    return respond(302, "moved", "Location: /r/" + std::to_string(n - 1) + "\r\n");
  }
  return respond(404, "<h1>Not Found</h1>");
}

class HttpFetch : public ::testing::Test {
 protected:
  HttpTestServer server{route};
};

TEST_F(HttpFetch, BodiesOfAnyStatusAreTheStylesheet) {
  const std::pair<std::string, std::string> cases[] = {
      {"/a.css", "ok: a{color:red}"},
      {"/missing", "ok: <h1>Not Found</h1>"},
      {"/bad-utf8", "ok: a\xEF\xBF\xBD" "b\xEF\xBF\xBD" "c\xF0\x9F\x98\x80"},
      {"/r/1", "ok: arrived"},
      {"/r/10", "ok: arrived"},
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

TEST_F(HttpFetch, DeadlinesForTheHeadAndForTheBody) {
  HttpFetchSettings quick;
  quick.timeout = std::chrono::milliseconds(300);
  EXPECT_EQ(outcome(http_fetch(server.url("/slow-head"), quick)),
            "error: error sending request for url (" + server.url("/slow-head") + "): " + server.url("/slow-head"));
  EXPECT_EQ(outcome(http_fetch(server.url("/slow-body"), quick)),
            "error: request or response body error for url (" + server.url("/slow-body") +
                "): " + server.url("/slow-body"));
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
