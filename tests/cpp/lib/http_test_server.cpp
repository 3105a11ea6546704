/*
 * Plays scripted HTTP responses to a client under test, from a thread of its own. run() accepts
 * one connection at a time and hands it to serve(), which reads a request head, records it, asks
 * the handler for a TestResponse and sends that with the delays, stalls or lengths it describes.
 * Each connection is closed after one response. The waits also poll the read end of the stop pipe,
 * which lets the destructor cut a stall short, and the mutex guards the recorded requests, which
 * tests read from another thread.
 */
#include "http_test_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>

namespace morvane::testing {
namespace {

// Port 0 makes the kernel pick a free port, which bound_port() then reads back. The caller owns
// the returned descriptor.
int loopback_socket(std::uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("socket failed");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    throw std::runtime_error("bind failed");
  }
  return fd;
}

std::uint16_t bound_port(int fd) {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  return ntohs(address.sin_port);
}

std::string_view reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 100: return "Continue";
    case 302: return "Found";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
  }
}

// For "GET /a.css HTTP/1.1\r\nHost: x\r\n\r\n" the request line ends at 19, the header line spans
// 21 to 28, and the empty line at 30 ends the loop, so body bytes read along with the head are not
// parsed.
RecordedRequest parse_head(std::string_view head) {
  RecordedRequest request;
  std::size_t line_end = head.find("\r\n");
  request.request_line = std::string(head.substr(0, line_end));
  while (line_end != std::string_view::npos) {
    std::size_t start = line_end + 2;
    line_end = head.find("\r\n", start);
    std::string_view line = head.substr(start, line_end == std::string_view::npos ? line_end : line_end - start);
    if (line.empty()) break;
    std::size_t colon = line.find(':');
    // A line without a colon is kept, as a name with an empty value.
    std::string_view value = colon == std::string_view::npos ? "" : line.substr(colon + 1);
    while (value.starts_with(' ')) value.remove_prefix(1);
    request.headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
  }
  return request;
}

}  // namespace

// Takes what lies between the first and the last space: in "GET /a.css HTTP/1.1" these are at 3
// and 10, giving "/a.css". With fewer than two spaces the result is empty.
std::string RecordedRequest::path() const {
  std::size_t first = request_line.find(' ');
  std::size_t last = request_line.rfind(' ');
  if (first == std::string::npos || last <= first) return "";
  return request_line.substr(first + 1, last - first - 1);
}

HttpTestServer::HttpTestServer(Handler handler) : handler_(std::move(handler)) {
  listener_ = loopback_socket(0);
  if (::listen(listener_, 16) != 0) throw std::runtime_error("listen failed");
  port_ = bound_port(listener_);
  if (::pipe2(stop_, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  // Started last because run() uses the listener and the pipe at once. The socket is already
  // listening, so clients may connect as soon as the constructor returns.
  thread_ = std::thread([this] { run(); });
}

HttpTestServer::~HttpTestServer() {
  // Nobody reads this byte, so the pipe stays readable and every later poll sees the stop too. The
  // descriptors are closed only after the join, since the thread uses them until then.
  char byte = 0;
  (void)!::write(stop_[1], &byte, 1);
  thread_.join();
  ::close(listener_);
  ::close(stop_[0]);
  ::close(stop_[1]);
}

std::string HttpTestServer::url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

std::vector<RecordedRequest> HttpTestServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::size_t HttpTestServer::hits(std::string_view path) const {
  std::lock_guard lock(mutex_);
  std::size_t count = 0;
  for (const auto& request : requests_) count += request.path() == path;
  return count;
}

void HttpTestServer::run() {
  for (;;) {
    pollfd fds[2] = {{listener_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // Looked at before the listener, so a stop wins over a client that is waiting to be accepted.
    if (fds[1].revents) return;
    int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    serve(client);
    ::close(client);
  }
}

bool HttpTestServer::send_all(int client, std::string_view data) {
  // Bounded, and given up when the server stops, so a client that stops
  // reading cannot hold the server thread.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!data.empty()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    pollfd fds[2] = {{client, POLLOUT, 0}, {stop_[0], POLLIN, 0}};
    // Wakes at least once a second so that the deadline above is checked even while the client
    // reads nothing.
    if (::poll(fds, 2, 1000) < 0 && errno != EINTR) return false;
    if (fds[1].revents) return false;
    if (!(fds[0].revents & (POLLOUT | POLLERR | POLLHUP))) continue;
    // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE that
    // would end the test process. MSG_DONTWAIT keeps a large block from waiting inside send(),
    // where the stop pipe goes unseen.
    ssize_t n = ::send(client, data.data(), data.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (n <= 0) return false;  // the client went away
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool HttpTestServer::pause(std::chrono::milliseconds duration) {
  if (duration.count() <= 0) return true;
  pollfd stop = {stop_[0], POLLIN, 0};
  // Zero means the full time passed; a stop makes the pipe readable and yields 1, hence false.
  return ::poll(&stop, 1, static_cast<int>(duration.count())) == 0;
}

void HttpTestServer::serve(int client) {
  // Waits until the client hangs up or the server stops; bounded so a stuck
  // test cannot hang forever.
  auto wait_for_hangup = [&] {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    char scratch[512];
    while (std::chrono::steady_clock::now() < deadline) {
      pollfd fds[2] = {{client, POLLIN, 0}, {stop_[0], POLLIN, 0}};
      if (::poll(fds, 2, 1000) < 0 && errno != EINTR) return;
      if (fds[1].revents) return;
      // Further bytes from the client are read and dropped; a result of 0 or less means it hung
      // up.
      if (fds[0].revents && ::recv(client, scratch, sizeof scratch, 0) <= 0) return;
    }
  };

  std::string head;
  char buffer[4096];
  // The head may arrive in pieces that split the blank line, so the search covers all the bytes so
  // far. Ten seconds of silence drop the client.
  while (head.find("\r\n\r\n") == std::string::npos) {
    pollfd fds[2] = {{client, POLLIN, 0}, {stop_[0], POLLIN, 0}};
    if (::poll(fds, 2, 10'000) <= 0 || fds[1].revents) return;
    ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
    if (n <= 0) return;
    head.append(buffer, static_cast<std::size_t>(n));
  }
  RecordedRequest request = parse_head(head);
  const std::string path = request.path();
  {
    std::lock_guard lock(mutex_);
    // Recorded before the handler runs, so a client that has its answer finds its request in the
    // list. The lock is released first, which lets a handler call hits() or requests() without a
    // deadlock.
    requests_.push_back(std::move(request));
  }
  TestResponse response = handler_(path);
  if (response.raw) {
    send_all(client, *response.raw);
    return;
  }
  if (response.stall_before_head) return wait_for_hangup();
  for (int i = 0; i < response.interims; ++i) {
    if (!pause(response.interim_every) || !send_all(client, "HTTP/1.1 100 Continue\r\n\r\n")) return;
  }
  if (!pause(response.head_delay)) return;

  std::string out = "HTTP/1.1 " + std::to_string(response.status) + " " + std::string(reason(response.status)) +
                    "\r\nConnection: close\r\n" + response.extra_headers;
  if (response.length_header && !response.endless_body)
    out += "Content-Length: " + std::to_string(response.declared_length.value_or(response.body.size())) + "\r\n";
  out += "\r\n";
  if (response.stall_in_body) {
    // A body of 7 bytes sends 3, while the Content-Length, unless declared otherwise, still says
    // 7, so the client keeps waiting for the rest.
    out.append(response.body, 0, response.body.size() / 2);
    send_all(client, out);
    return wait_for_hangup();
  }
  if (response.endless_body) {
    // Ends by itself after 256 MiB, so a client without a size limit fails
    // its test instead of exhausting the machine.
    constexpr std::size_t most = std::size_t{256} << 20;
    // An empty body would never advance `sent`, so the response ends after its head.
    if (!send_all(client, out) || response.body.empty()) return;
    for (std::size_t sent = 0; sent < most; sent += response.body.size()) {
      if (!send_all(client, response.body) || !pause(response.chunk_every)) return;
    }
    return;
  }
  out += response.body;
  send_all(client, out);
}

// Binds without listening, so the kernel picks a port that is free at that moment.
std::uint16_t unused_loopback_port() {
  int fd = loopback_socket(0);
  std::uint16_t port = bound_port(fd);
  ::close(fd);
  return port;
}

}  // namespace morvane::testing
