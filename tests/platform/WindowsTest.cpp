#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <thread>
#include <vector>

#include "platform/PlatformError.h"
#include "platform/Windows.h"
#include "support/TempHome.h"

extern char** environ;

namespace velmora {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

template <class F>
bool WaitFor(F pred, std::chrono::milliseconds limit = 5000ms) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (pred()) return true;
    std::this_thread::sleep_for(20ms);
  }
  return pred();
}

// A running product played by the helper program.
class Stub {
 public:
  Stub(const std::string& mutex, const std::string& title, const fs::path& log) {
    std::vector<std::string> args = {VELMORA_PRODUCT_STUB, mutex, title, log.string()};
    std::vector<char*> argv;
    for (auto& a : args)
      argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) pid_ = -1;
  }
  ~Stub() {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  bool Started() const { return pid_ > 0; }
  // True when the program ended by itself with status 0 within the limit.
  bool EndsCleanly() {
    int status = 0;
    const bool ended = WaitFor([&] { return waitpid(pid_, &status, WNOHANG) == pid_; });
    exited_ = ended;
    return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

 private:
  pid_t pid_ = -1;
  bool exited_ = false;
};

TEST(Windows, RunningCopyIsFoundMessagedAndAskedToQuit) {
  const fs::path log = fs::path(std::getenv("HOME")) / "stub.log";
  const std::string mutexName = "Velmora/Running.Mutex";
  EXPECT_FALSE(MutexExists(mutexName));
  Stub stub(mutexName, "Velmora 5.3", log);
  ASSERT_TRUE(stub.Started());
  ASSERT_TRUE(WaitFor([] { return !FindWindows("TPUtilWindow", "Velmora 5.3").empty(); }));
  EXPECT_TRUE(MutexExists("\nOther\n" + mutexName));
  EXPECT_FALSE(MutexExists("Other\n\n"));
  EXPECT_TRUE(FindWindows("TPUtilWindow", "velmora 5.3").empty());  // titles compare exactly
  EXPECT_TRUE(FindWindows("Other", "").empty());
  EXPECT_EQ(FindWindows("", "Velmora 5.3").size(), 1u);

  EXPECT_TRUE(SendToWindows("TPUtilWindow", "Velmora 5.3", 0x400, 5, -6));
  EXPECT_EQ(testing::ReadFile(log), "1024 5 -6\n");  // a send returns after the handler ran
  EXPECT_FALSE(SendToWindows("TPUtilWindow", "Nobody", 0x400, 1, 1));
  EXPECT_TRUE(PostToWindows("TPUtilWindow", "", 0x401, 1, 2));
  ASSERT_TRUE(
      WaitFor([&] { return testing::ReadFile(log).find("1025 1 2") != std::string::npos; }));

  EXPECT_TRUE(CloseRunningCopies("Some other product\r\nVelmora 5.3"));
  EXPECT_TRUE(stub.EndsCleanly());
  EXPECT_FALSE(MutexExists(mutexName));
  EXPECT_TRUE(FindWindows("TPUtilWindow", "").empty());
  EXPECT_FALSE(CloseRunningCopies("Velmora 5.3"));
}

TEST(Windows, OwnApplicationWindowIsLeftOutAndTimeoutsEnd) {
  std::atomic<int> calls{0};
  TNxMessageWindow app(
      "TPUtilWindow", "Setup",
      [&](uint32_t, uintptr_t, intptr_t) {
        ++calls;
        return intptr_t{0};
      },
      true);
  // The slow window answers only once the test lets it, so the send can only
  // come back through its own time-out.
  std::atomic<bool> released{false};
  std::atomic<bool> answered{false};
  TNxMessageWindow slow("Slow", "Setup", [&](uint32_t, uintptr_t, intptr_t) {
    for (int i = 0; i < 1000 && !released; ++i)
      std::this_thread::sleep_for(10ms);
    answered = true;
    return intptr_t{0};
  });
  EXPECT_TRUE(FindWindows("TPUtilWindow", "Setup").empty());
  EXPECT_FALSE(SendToWindows("TPUtilWindow", "", 1, 0, 0));
  EXPECT_EQ(calls, 0);
  EXPECT_TRUE(SendToWindowsTimeout("Slow", "Setup", 1, 0, 0, 200, 0));
  EXPECT_FALSE(answered);
  released = true;
}

TEST(Windows, MessageNumbersAreStableAndCaseInsensitive) {
  const uint32_t m = RegisterWindowMessage("CVMActivateApplication");
  EXPECT_GE(m, 0xC000u);
  EXPECT_LE(m, 0xFFFFu);
  EXPECT_EQ(m, RegisterWindowMessage("cvmactivateapplication"));
  EXPECT_NE(m, RegisterWindowMessage("OtherMessage"));
}

TEST(Windows, MutexHeldInThisProcessIsSeen) {
  {
    TNxNamedMutex held("Local.Test");
    TNxNamedMutex again("Local.Test");  // a second holder opens the same mutex
    EXPECT_TRUE(MutexExists("Local.Test"));
  }
  EXPECT_FALSE(MutexExists("Local.Test"));
}

fs::path RuntimeFolder(const char* sub) {
  return fs::path(std::getenv("XDG_RUNTIME_DIR")) / "xinstall" / sub;
}

// Testing is not holding: two installers that test the same mutex at once
// must both answer "free" while nobody holds it.
TEST(Windows, MutexTestsAtTheSameTimeDoNotSeeEachOther) {
  { TNxNamedMutex earlier("Probe.Me"); }  // its lock file stays, as after a product ran
  std::atomic<int> wrong{0};
  const auto probe = [&] {
    for (int i = 0; i < 5000; ++i)
      wrong += MutexExists("Probe.Me") ? 1 : 0;
  };
  std::thread first(probe), second(probe);
  first.join();
  second.join();
  EXPECT_EQ(wrong, 0);
  TNxNamedMutex held("Probe.Me");
  EXPECT_TRUE(MutexExists("Probe.Me"));
}

// A name is a name, not a path: each lock file stays in the mutex folder.
TEST(Windows, MutexNamesStayInTheMutexFolder) {
  const char* names[] = {"../escape", "Velmora/5.3", "/abs", ".hidden", "50%/../x"};
  std::vector<std::unique_ptr<TNxNamedMutex>> held;
  for (const char* name : names) {
    held.push_back(std::make_unique<TNxNamedMutex>(name));
    EXPECT_TRUE(MutexExists(name)) << name;
  }
  size_t files = 0;
  for (const auto& entry : fs::directory_iterator(RuntimeFolder("mutex"))) {
    EXPECT_TRUE(entry.is_regular_file()) << entry.path();
    ++files;
  }
  EXPECT_EQ(files, std::size(names));
  EXPECT_FALSE(fs::exists(RuntimeFolder("escape")));
  EXPECT_FALSE(fs::exists(RuntimeFolder("mutex").parent_path().parent_path() / "x"));
  held.clear();
  for (const char* name : names)
    EXPECT_FALSE(MutexExists(name)) << name;
}

// A stalled product stops accepting connections; once its queue of waiting
// connections is full, a connection attempt blocks. A send with a time-out
// must still return within its time-out, connecting included.
TEST(Windows, SendWithTimeOutToAStalledWindowReturns) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<void> stalledPromise;
  auto stalled = stalledPromise.get_future();
  TNxMessageWindow hung("Hung", "Velmora 5.3", [&](uint32_t, uintptr_t, intptr_t) {
    stalledPromise.set_value();
    released.wait();
    return intptr_t{0};
  });
  ASSERT_TRUE(PostToWindows("Hung", "", 1, 0, 0));
  stalled.wait();

  // Fill the stalled window's queue of waiting connections.
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string path = (RuntimeFolder("windows") / (hung.Id() + ".sock")).string();
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  std::vector<int> waiting;
  for (int i = 0; i < 1000; ++i) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      ::close(fd);
      break;
    }
    waiting.push_back(fd);
  }
  ASSERT_FALSE(waiting.empty());

  auto send = std::async(std::launch::async, [] {
    const bool found = SendToWindowsTimeout("Hung", "", 2, 0, 0, 100, 0);
    PostToWindows("Hung", "", 3, 0, 0);
    return found;
  });
  // Far beyond the time-out: only a send that never returns gets here.
  const bool returned = send.wait_for(30s) == std::future_status::ready;
  release.set_value();
  for (int fd : waiting)
    ::close(fd);
  EXPECT_TRUE(returned) << "the send blocked on connecting";
  EXPECT_TRUE(send.get());
}

// Without XDG_RUNTIME_DIR the fall-back folder in the temporary folder is
// made private, and one that someone else could have planted is refused.
TEST(Windows, FallBackRuntimeFolderMustBeThisUsersPrivateFolder) {
  ::unsetenv("XDG_RUNTIME_DIR");
  const fs::path runtime =
      fs::path(std::getenv("TMPDIR")) / ("xinstall-" + std::to_string(::geteuid()));
  {
    TNxNamedMutex held("Fresh");
    EXPECT_TRUE(MutexExists("Fresh"));
  }
  ASSERT_TRUE(fs::is_directory(runtime));
  struct stat st {};
  ASSERT_EQ(::stat(runtime.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  const fs::path elsewhere = fs::path(std::getenv("TMPDIR")) / "elsewhere";
  fs::create_directories(elsewhere);
  ::chmod(elsewhere.c_str(), 0700);
  const struct {
    const char* name;
    std::function<void()> plant;
  } cases[] = {
      {"open to others", [&] { ::chmod(runtime.c_str(), 0777); }},
      {"a link", [&] { fs::create_directory_symlink(elsewhere, runtime); }},
      {"a file", [&] { std::ofstream(runtime) << "x"; }},
      {"someone else's",
       [&] {
         fs::create_directory(runtime);
         ::chmod(runtime.c_str(), 0700);
         if (::geteuid() != 0 || ::chown(runtime.c_str(), 65534, 65534) != 0) fs::remove(runtime);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.plant();
    if (!fs::exists(fs::symlink_status(runtime))) continue;  // cannot be played here
    try {
      TNxNamedMutex planted("Planted");
      ADD_FAILURE() << "a planted runtime folder was used";
    } catch (const ENxPlatformError& e) {
      EXPECT_NE(std::string(e.what()).find(runtime.string()), std::string::npos) << e.what();
    }
    EXPECT_THROW(FindWindows("", ""), ENxPlatformError);
    fs::remove_all(runtime);
  }
  EXPECT_TRUE(fs::is_empty(elsewhere));
}

}  // namespace
}  // namespace velmora
