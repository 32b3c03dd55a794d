#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/Text.h"

namespace velmora::testing {

struct TestRequest {
  std::string Method;
  std::string Target;  // path and query as sent
  std::map<std::string, std::string, TextLess> Headers;
  std::string Body;

  std::string Header(const std::string& name) const {
    const auto it = Headers.find(name);
    return it == Headers.end() ? std::string() : it->second;
  }
};

// One accepted connection; the handler writes the answer byte for byte, so
// a test can cut, stall or garble it anywhere.
class TestConnection {
 public:
  TestConnection(int socket, const std::atomic<bool>& stopping)
      : socket_(socket), stopping_(stopping) {}
  // Sends everything; false once the peer is gone.
  bool Send(std::string_view bytes);
  // A status line, the given header lines and "Connection: close".
  bool Head(int status, const std::vector<std::string>& headers = {});
  // Sleeps, or returns early when the server stops.
  void Pause(std::chrono::milliseconds time);
  // Ends the connection with a reset instead of an orderly close.
  void Reset() { reset_ = true; }
  bool WasReset() const { return reset_; }

 private:
  int socket_;
  bool reset_ = false;
  const std::atomic<bool>& stopping_;
};

using TestHandler = std::function<void(const TestRequest&, TestConnection&)>;

// A plain HTTP/1.1 server on 127.0.0.1 with a free port; every connection
// runs the handler on a thread of its own and is closed after one answer.
class TestServer {
 public:
  explicit TestServer(TestHandler handler);
  ~TestServer();
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  std::string Url(std::string_view target = "/") const;
  std::vector<TestRequest> Requests() const;

 private:
  void Accept();
  void Serve(int socket);

  TestHandler handler_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::vector<TestRequest> requests_;
  std::vector<std::thread> connections_;
  std::thread acceptor_;
};

// Answers `body` as a file: Content-Length, "Accept-Ranges: bytes" and an
// ETag when `ranges` is set, and a 206 for "Range: bytes=N-" then. `cutAt`
// ends the connection after that many body bytes of this answer.
void ServeFile(const TestRequest& request, TestConnection& connection, std::string_view body,
               bool ranges = true, size_t cutAt = std::string::npos,
               std::string_view etag = "\"v1\"");

// Bytes that do not repeat in short stretches.
std::string PatternBytes(size_t size, uint32_t seed = 1);

}  // namespace velmora::testing
