// Windows and mutexes on Linux. A window is a listening Unix socket in
// $XDG_RUNTIME_DIR/xinstall/windows with a side file naming its class and
// title; a message is (msg, wParam, lParam, wants-answer) and a send reads
// the handler's answer back. A named mutex is a lock file on which holders
// keep a shared open-file-description lock; testing only asks for the lock.
#include "platform/Windows.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>

#include "core/Text.h"
#include "platform/PlatformError.h"
#include "platform/posix/Env.h"

namespace velmora {
namespace fs = std::filesystem;

namespace {

#pragma pack(push, 1)
struct Wire {
  uint32_t msg;
  uint64_t wParam;
  int64_t lParam;
  uint8_t wantsAnswer;
};
#pragma pack(pop)

std::mutex g_appLock;
std::set<std::string>& AppWindows() {
  static std::set<std::string> ids;
  return ids;
}

std::string WindowsDir() {
  return posix::XinstallRuntimeDir("windows");
}

using Clock = std::chrono::steady_clock;

// Milliseconds left until the deadline, at least 0.
int64_t MsLeft(Clock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? left : 0;
}

// Bounds the blocking calls of a stream socket that follow (for a Unix
// socket, connect waits for room in the peer's queue under this bound too).
bool SetSendTimeout(int fd, int64_t ms) {
  const timeval tv{static_cast<time_t>(ms / 1000), static_cast<suseconds_t>(ms % 1000 * 1000)};
  return ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv) == 0;
}

bool WriteAll(int fd, const void* data, size_t size) {
  const auto* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::send(fd, p, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Reads exactly `size` bytes; -1 as timeout means no limit.
bool ReadAll(int fd, void* data, size_t size, int timeoutMs) {
  auto* p = static_cast<char*>(data);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (size > 0) {
    int wait = -1;
    if (timeoutMs >= 0) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      wait = static_cast<int>(left.count());
    }
    pollfd pfd{fd, POLLIN, 0};
    const int r = ::poll(&pfd, 1, wait);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    const ssize_t n = ::recv(fd, p, size, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool SocketAddress(const std::string& path, sockaddr_un& addr) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, path.c_str(), path.size());
  return true;
}

// Connects, writes the message and, when it wants one, reads the answer. With
// a time-out (0 or more) the whole exchange is bounded by it, connecting
// included: a window that does not accept in time does not answer. A time-out
// of 0 (a post) never waits; -1 waits as long as it takes.
bool Deliver(const TNxWindowInfo& w, const Wire& message, int timeoutMs) {
  sockaddr_un addr{};
  if (!SocketAddress(WindowsDir() + "/" + w.Id + ".sock", addr)) return false;
  const bool bounded = timeoutMs >= 0;
  const auto deadline = Clock::now() + std::chrono::milliseconds(bounded ? timeoutMs : 0);
  const int fd =
      ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | (timeoutMs == 0 ? SOCK_NONBLOCK : 0), 0);
  if (fd < 0) return false;
  // A zero SO_SNDTIMEO means no limit, so a bounded wait is at least 1 ms.
  const auto bound = [&] {
    return !bounded || timeoutMs == 0 || SetSendTimeout(fd, std::max<int64_t>(MsLeft(deadline), 1));
  };
  bool ok = bound() && ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
            bound() && WriteAll(fd, &message, sizeof message);
  if (ok && message.wantsAnswer) {
    int64_t answer = 0;
    ok = ReadAll(fd, &answer, sizeof answer, bounded ? static_cast<int>(MsLeft(deadline)) : -1);
  }
  ::close(fd);
  return ok;
}

bool SendAll(std::string_view className, std::string_view title, const Wire& message, int timeoutMs,
             bool pause) {
  const auto windows = FindWindows(className, title);
  for (const auto& w : windows) {
    Deliver(w, message, timeoutMs);
    if (pause) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return !windows.empty();
}

// The lines of a list, one entry a line; empty lines are no entries.
std::vector<std::string_view> NonEmptyLines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    if (end > start) lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

std::string MutexFile(std::string_view name) {
  std::string encoded;
  for (size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if (c == '/' || c == '%' || (i == 0 && c == '.')) {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", static_cast<unsigned char>(c));
      encoded += buf;
    } else {
      encoded += c;
    }
  }
  return posix::XinstallRuntimeDir("mutex") + "/" + encoded;
}

}  // namespace

class TNxMessageWindow::TImpl {
 public:
  TImpl(std::string_view className, std::string_view title, TNxWindowHandler handler,
        bool applicationWindow)
      : handler_(std::move(handler)), applicationWindow_(applicationWindow) {
    static std::atomic<unsigned> counter{0};
    id_ = std::to_string(::getpid()) + "-" + std::to_string(++counter);
    const std::string dir = WindowsDir();
    socketPath_ = dir + "/" + id_ + ".sock";
    infoPath_ = dir + "/" + id_ + ".info";
    sockaddr_un addr{};
    if (!SocketAddress(socketPath_, addr)) {
      throw ENxPlatformError("window socket path too long: " + socketPath_);
    }
    ::unlink(socketPath_.c_str());
    listen_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listen_ < 0 || ::bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listen_, 16) != 0 || ::pipe2(stop_, O_CLOEXEC) != 0) {
      const std::string why = std::strerror(errno);
      Cleanup();
      throw ENxPlatformError("cannot register window " + socketPath_ + ": " + why);
    }
    // The side file appears last, so a window that can be found can be reached.
    const std::string temp = infoPath_ + ".tmp";
    {
      std::ofstream out(temp, std::ios::trunc);
      out << className << '\n' << title << '\n';
    }
    std::error_code ec;
    fs::rename(temp, infoPath_, ec);
    if (ec) {
      Cleanup();
      throw ENxPlatformError("cannot register window " + infoPath_ + ": " + ec.message());
    }
    if (applicationWindow_) {
      std::lock_guard guard(g_appLock);
      AppWindows().insert(id_);
    }
    thread_ = std::thread([this] { Serve(); });
  }

  ~TImpl() {
    if (thread_.joinable()) {
      const char c = 0;
      (void)!::write(stop_[1], &c, 1);
      thread_.join();
    }
    Cleanup();
  }

  const std::string& Id() const { return id_; }

 private:
  void Serve() {
    while (true) {
      pollfd fds[2] = {{listen_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (fds[1].revents) return;
      const int conn = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
      if (conn < 0) continue;
      Wire m{};
      if (ReadAll(conn, &m, sizeof m, 5000)) {
        int64_t answer = 0;
        try {
          answer = handler_ ? handler_(m.msg, m.wParam, m.lParam) : 0;
        } catch (...) {
          answer = 0;
        }
        if (m.wantsAnswer) WriteAll(conn, &answer, sizeof answer);
      }
      ::close(conn);
    }
  }

  void Cleanup() {
    if (applicationWindow_) {
      std::lock_guard guard(g_appLock);
      AppWindows().erase(id_);
    }
    ::unlink(infoPath_.c_str());
    ::unlink(socketPath_.c_str());
    for (int fd : {listen_, stop_[0], stop_[1]}) {
      if (fd >= 0) ::close(fd);
    }
    listen_ = stop_[0] = stop_[1] = -1;
  }

  TNxWindowHandler handler_;
  bool applicationWindow_;
  std::string id_, socketPath_, infoPath_;
  int listen_ = -1;
  int stop_[2] = {-1, -1};
  std::thread thread_;
};

TNxMessageWindow::TNxMessageWindow(std::string_view className, std::string_view title,
                                   TNxWindowHandler handler, bool applicationWindow)
    : impl_(std::make_unique<TImpl>(className, title, std::move(handler), applicationWindow)) {}
TNxMessageWindow::~TNxMessageWindow() = default;
const std::string& TNxMessageWindow::Id() const {
  return impl_->Id();
}

std::vector<TNxWindowInfo> FindWindows(std::string_view className, std::string_view title) {
  std::vector<TNxWindowInfo> found;
  const std::string dir = WindowsDir();
  std::error_code ec;
  std::set<std::string> files;
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    if (entry.path().extension() == ".info") files.insert(entry.path().string());
  }
  for (const auto& file : files) {
    TNxWindowInfo w;
    w.Id = fs::path(file).stem().string();
    w.ProcessId = std::atoi(w.Id.c_str());
    if (w.ProcessId <= 0) continue;
    if (::kill(w.ProcessId, 0) != 0 && errno == ESRCH) {
      // Left behind by a process that ended without unregistering.
      fs::remove(file, ec);
      fs::remove(dir + "/" + w.Id + ".sock", ec);
      continue;
    }
    {
      std::lock_guard guard(g_appLock);
      if (AppWindows().count(w.Id)) continue;
    }
    std::ifstream in(file);
    if (!std::getline(in, w.ClassName) || !std::getline(in, w.Title)) continue;
    if (!className.empty() && w.ClassName != className) continue;
    if (!title.empty() && w.Title != title) continue;
    found.push_back(std::move(w));
  }
  return found;
}

bool SendToWindows(std::string_view className, std::string_view title, uint32_t msg,
                   uintptr_t wParam, intptr_t lParam) {
  return SendAll(className, title, Wire{msg, wParam, lParam, 1}, -1, true);
}

bool SendToWindowsTimeout(std::string_view className, std::string_view title, uint32_t msg,
                          uintptr_t wParam, intptr_t lParam, uint32_t timeoutMs,
                          uint32_t /*flags*/) {
  return SendAll(className, title, Wire{msg, wParam, lParam, 1}, static_cast<int>(timeoutMs), true);
}

bool PostToWindows(std::string_view className, std::string_view title, uint32_t msg,
                   uintptr_t wParam, intptr_t lParam) {
  return SendAll(className, title, Wire{msg, wParam, lParam, 0}, 0, false);
}

uint32_t RegisterWindowMessage(std::string_view name) {
  uint32_t h = 2166136261u;
  for (char c : LowerCase(name)) {
    h ^= static_cast<unsigned char>(c);
    h *= 16777619u;
  }
  return 0xC000u + (h % 0x4000u);
}

bool CloseRunningCopies(std::string_view titles) {
  const uint32_t msg = RegisterWindowMessage(kActivationMessageName);
  bool any = false;
  // An empty line would match every product window; the caller means none.
  for (const std::string_view title : NonEmptyLines(titles))
    any |= SendToWindowsTimeout(kProductWindowClass, title, msg, kActivateTerminate, 0, 5000, 0);
  return any;
}

namespace {
// The whole file, as an open-file-description lock: it belongs to the open
// file, so holders in one process and in others are seen alike.
struct flock WholeFile(short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  return lock;
}
}  // namespace

TNxNamedMutex::TNxNamedMutex(std::string_view name) {
  const std::string file = MutexFile(name);
  fd_ = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  // Holders share a read lock. A test asks whether a write lock could be
  // taken without taking one, so testers never see each other.
  struct flock lock = WholeFile(F_RDLCK);
  if (fd_ < 0 || ::fcntl(fd_, F_OFD_SETLK, &lock) != 0) {
    const std::string why = std::strerror(errno);
    if (fd_ >= 0) ::close(fd_);
    throw ENxPlatformError("cannot hold mutex " + file + ": " + why);
  }
}

TNxNamedMutex::~TNxNamedMutex() {
  ::close(fd_);
}

bool MutexExists(std::string_view names) {
  for (const std::string_view name : NonEmptyLines(names)) {
    const int fd = ::open(MutexFile(name).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    struct flock query = WholeFile(F_WRLCK);
    const bool held = ::fcntl(fd, F_OFD_GETLK, &query) == 0 && query.l_type != F_UNLCK;
    ::close(fd);
    if (held) return true;
  }
  return false;
}

}  // namespace velmora
