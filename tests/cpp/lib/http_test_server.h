#pragma once
// A tiny HTTP/1.1 server on 127.0.0.1 (ephemeral port) for the fetch tests.
// One connection at a time on its own thread; it records every request head
// so tests can check the headers sent and count hits per path.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace morvane::testing {

struct TestResponse {
  int status = 200;
  std::string extra_headers;  // whole lines, each ending in "\r\n"
  std::string body;
  // Never answer: the client must time out waiting for the head.
  bool stall_before_head = false;
  // Send the head and the first half of the body, then go quiet.
  bool stall_in_body = false;
  // Wait this long before the head.
  std::chrono::milliseconds head_delay{0};
  // First send this many "100 Continue" interim responses, one every
  // `interim_every`.
  int interims = 0;
  std::chrono::milliseconds interim_every{0};
  // The Content-Length sent; by default the body's size. With `endless_body`
  // or `length_header` false there is none, and the body ends at the close.
  std::optional<std::uint64_t> declared_length;
  bool length_header = true;
  // Repeat `body` until the client hangs up (or 256 MiB are sent), pausing
  // `chunk_every` between copies.
  bool endless_body = false;
  std::chrono::milliseconds chunk_every{0};
  // Sent as it is instead of everything above.
  std::optional<std::string> raw;
};

// A complete response; `extra_headers` are whole lines ending in "\r\n".
inline TestResponse respond(int status, std::string body, std::string extra_headers = "") {
  TestResponse response;
  response.status = status;
  response.body = std::move(body);
  response.extra_headers = std::move(extra_headers);
  return response;
}

struct RecordedRequest {
  std::string request_line;                                 // "GET /a.css HTTP/1.1"
  std::vector<std::pair<std::string, std::string>> headers;  // as sent
  std::string path() const;
};

class HttpTestServer {
 public:
  using Handler = std::function<TestResponse(std::string_view path)>;
  explicit HttpTestServer(Handler handler);
  ~HttpTestServer();
  HttpTestServer(const HttpTestServer&) = delete;
  HttpTestServer& operator=(const HttpTestServer&) = delete;

  std::uint16_t port() const { return port_; }
  // "http://127.0.0.1:PORT" followed by `path`.
  std::string url(std::string_view path) const;
  std::vector<RecordedRequest> requests() const;
  std::size_t hits(std::string_view path) const;

 private:
  void run();
  void serve(int client);
  // Both false once the server is stopping; send_all also when the client
  // has gone.
  bool send_all(int client, std::string_view data);
  bool pause(std::chrono::milliseconds duration);

  Handler handler_;
  int listener_ = -1;
  int stop_[2] = {-1, -1};  // a pipe; writing to it ends run() and any stall
  std::uint16_t port_ = 0;
  mutable std::mutex mutex_;
  std::vector<RecordedRequest> requests_;
  std::thread thread_;
};

// A loopback port with nothing listening on it (bound, then released).
std::uint16_t unused_loopback_port();

}  // namespace morvane::testing
