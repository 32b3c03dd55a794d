/*
 * Runs a small HTTP/1.1 server on the loopback address for tests, with one request and one answer
 * per connection. The constructor binds a free port and starts an acceptor thread. Each accepted
 * socket gets its own thread, which reads one request, records it under the mutex and hands a
 * TestConnection to the handler; the handler writes the whole answer itself. Afterwards the socket
 * is half-closed, or reset if the handler asked for that. ServeFile and PatternBytes build file
 * answers and test bodies for handlers.
 */
#include "TestServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace velmora::testing {

namespace {

// Only the statuses the tests send get their own reason phrase; any other code goes out with the
// generic word "Status".
std::string ReasonOf(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 206:
      return "Partial Content";
    case 302:
      return "Found";
    case 404:
      return "Not Found";
    default:
      return "Status";
  }
}

// Reads one request (head and a Content-Length body); false when the peer
// sent nothing usable.
bool ReadRequest(int socket, TestRequest& request) {
  std::string data;
  char buffer[4096];
  size_t headEnd;
  // Reads until the blank line that ends the head; bytes received past it already belong to the
  // body.
  while ((headEnd = data.find("\r\n\r\n")) == std::string::npos) {
    const ssize_t n = ::recv(socket, buffer, sizeof buffer, 0);
    if (n <= 0) return false;
    data.append(buffer, static_cast<size_t>(n));
  }
  const std::string head = data.substr(0, headEnd);
  size_t lineEnd = head.find("\r\n");
  const std::string first = head.substr(0, lineEnd);
  const size_t s1 = first.find(' ');
  const size_t s2 = first.find(' ', s1 + 1);
  request.Method = first.substr(0, s1);
  request.Target = first.substr(s1 + 1, s2 - s1 - 1);
  // Each header line runs from one CRLF to the next. Leading spaces of a value are dropped and
  // trailing ones kept, and a repeated name keeps its last value.
  while (lineEnd != std::string::npos && lineEnd < head.size()) {
    const size_t next = head.find("\r\n", lineEnd + 2);
    const std::string line = head.substr(
        lineEnd + 2, next == std::string::npos ? std::string::npos : next - lineEnd - 2);
    const size_t colon = line.find(':');
    if (colon != std::string::npos) {
      size_t v = colon + 1;
      while (v < line.size() && line[v] == ' ')
        ++v;
      request.Headers[line.substr(0, colon)] = line.substr(v);
    }
    lineEnd = next;
  }
  request.Body = data.substr(headEnd + 4);
  const std::string length = request.Header("Content-Length");
  // A request without Content-Length has no body. With "Content-Length: 5" the loop reads until at
  // least 5 body bytes are in, and any extra bytes stay in Body.
  const size_t want = length.empty() ? 0 : std::stoul(length);
  while (request.Body.size() < want) {
    const ssize_t n = ::recv(socket, buffer, sizeof buffer, 0);
    if (n <= 0) return false;
    request.Body.append(buffer, static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

bool TestConnection::Send(std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL turns a write to a closed peer into an error return, so no SIGPIPE ends the
    // test process.
    const ssize_t n = ::send(socket_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

bool TestConnection::Head(int status, const std::vector<std::string>& headers) {
  std::string head = "HTTP/1.1 " + std::to_string(status) + " " + ReasonOf(status) + "\r\n";
  for (const std::string& h : headers)
    head += h + "\r\n";
  head += "Connection: close\r\n\r\n";
  return Send(head);
}

void TestConnection::Pause(std::chrono::milliseconds time) {
  const auto end = std::chrono::steady_clock::now() + time;
  // Checks the stop flag every 5 ms, so a long stall in a handler does not hold up the server's
  // destructor.
  while (!stopping_ && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

TestServer::TestServer(TestHandler handler) : handler_(std::move(handler)) {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener_ < 0) throw std::runtime_error("socket: " + std::string(std::strerror(errno)));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  // The zeroed address leaves port 0, which lets the kernel pick a free port; getsockname then
  // reads the chosen port back.
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
      ::listen(listener_, 16) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    ::close(listener_);
    throw std::runtime_error("cannot listen on 127.0.0.1: " + std::string(std::strerror(errno)));
  }
  port_ = ntohs(address.sin_port);
  acceptor_ = std::thread([this] { Accept(); });
}

TestServer::~TestServer() {
  stopping_ = true;
  ::shutdown(listener_, SHUT_RDWR);
  // The acceptor is joined before the connection threads, so no thread is added to connections_
  // while they are being joined.
  acceptor_.join();
  ::close(listener_);
  for (std::thread& t : connections_)
    t.join();
}

std::string TestServer::Url(std::string_view target) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(target);
}

std::vector<TestRequest> TestServer::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void TestServer::Accept() {
  while (!stopping_) {
    pollfd p{listener_, POLLIN, 0};
    // The 50 ms poll timeout lets the loop notice the stop flag even when no client connects.
    if (::poll(&p, 1, 50) <= 0) continue;
    const int socket = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (socket < 0) continue;
    // Disabling Nagle's delay sends each piece the handler writes at once, so a cut or stalled
    // answer reaches the client exactly as written.
    const int one = 1;
    ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    std::lock_guard lock(mutex_);
    connections_.emplace_back([this, socket] { Serve(socket); });
  }
}

void TestServer::Serve(int socket) {
  TestRequest request;
  // When no usable request arrives, the socket is half-closed and closed without an answer.
  if (ReadRequest(socket, request)) {
    {
      std::lock_guard lock(mutex_);
      // The request is recorded before the handler runs, so Requests already shows it while the
      // handler stalls.
      requests_.push_back(request);
    }
    TestConnection connection(socket, stopping_);
    handler_(request, connection);
    if (connection.WasReset()) {
      // Closing with a zero linger time sends a reset.
      linger l{1, 0};
      ::setsockopt(socket, SOL_SOCKET, SO_LINGER, &l, sizeof l);
      ::close(socket);
      return;
    }
  }
  ::shutdown(socket, SHUT_WR);
  ::close(socket);
}

void ServeFile(const TestRequest& request, TestConnection& connection, std::string_view body,
               bool ranges, size_t cutAt, std::string_view etag) {
  size_t from = 0;
  std::vector<std::string> headers;
  const std::string range = request.Header("Range");
  const std::string ifRange = request.Header("If-Range");
  // Only the open-ended form "bytes=N-" is honored, and only when If-Range is absent or matches
  // the ETag. On an empty Range the starts-with test fails before back() is reached.
  const bool useRange = ranges && range.rfind("bytes=", 0) == 0 && range.back() == '-' &&
                        (ifRange.empty() || ifRange == etag);
  if (useRange) from = std::stoul(range.substr(6));
  if (ranges) {
    headers.push_back("Accept-Ranges: bytes");
    headers.push_back("ETag: " + std::string(etag));
  }
  // Example: a 10-byte body with "Range: bytes=4-" gives from 4, Content-Length 6, "Content-Range:
  // bytes 4-9/10" and status 206.
  headers.push_back("Content-Length: " + std::to_string(body.size() - from));
  if (useRange) {
    headers.push_back("Content-Range: bytes " + std::to_string(from) + "-" +
                      std::to_string(body.size() - 1) + "/" + std::to_string(body.size()));
  }
  if (!connection.Head(useRange ? 206 : 200, headers)) return;
  const std::string_view rest = body.substr(from);
  // cutAt limits only the bytes sent, not Content-Length: with cutAt 3 the client gets 3 of the 6
  // announced bytes before the close.
  connection.Send(rest.substr(0, std::min(cutAt, rest.size())));
}

std::string PatternBytes(size_t size, uint32_t seed) {
  std::string bytes(size, '\0');
  // Each byte is the top 8 bits of the state after three shift-and-xor steps, so the same size and
  // seed always give the same bytes.
  uint32_t x = seed * 2654435761u + 1;
  for (char& c : bytes) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x >> 24);
  }
  return bytes;
}

}  // namespace velmora::testing
