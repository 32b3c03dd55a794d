#include "platform/posix/Env.h"

#include <pwd.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/PlatformError.h"

extern char** environ;

namespace velmora::posix {
namespace fs = std::filesystem;

std::string EnvOr(const char* name, const std::string& fallback) {
  const char* v = std::getenv(name);
  return (v && *v) ? std::string(v) : fallback;
}

namespace {

// A folder as the rest of the backend joins onto it: without repeated or
// trailing separators ("/" stays "/").
std::string NormalFolder(const std::string& folder) {
  std::string normal = fs::path(folder).lexically_normal().string();
  while (normal.size() > 1 && normal.back() == '/')
    normal.pop_back();
  return normal;
}

// An XDG base folder from the environment; relative values count as unset.
std::string XdgFolder(const char* name) {
  const std::string value = EnvOr(name, "");
  return value.empty() || value.front() != '/' ? std::string() : NormalFolder(value);
}

std::string UserDatabaseHome() {
  passwd pw{};
  passwd* found = nullptr;
  std::vector<char> buf(16384);
  if (getpwuid_r(geteuid(), &pw, buf.data(), buf.size(), &found) != 0 || !found || !pw.pw_dir ||
      pw.pw_dir[0] != '/') {
    return {};
  }
  return pw.pw_dir;
}

}  // namespace

std::string Home() {
  std::string home = EnvOr("HOME", "");
  if (home.empty()) home = UserDatabaseHome();
  if (home.empty()) {
    throw ENxPlatformError("no home folder: HOME is not set and user " + std::to_string(geteuid()) +
                           " has no home in the user database");
  }
  return NormalFolder(home);
}
std::string DataHome() {
  const std::string dir = XdgFolder("XDG_DATA_HOME");
  return dir.empty() ? Home() + "/.local/share" : dir;
}
std::string ConfigHome() {
  const std::string dir = XdgFolder("XDG_CONFIG_HOME");
  return dir.empty() ? Home() + "/.config" : dir;
}

// The fall-back lies in a folder that every user may write to, so someone
// else may have made it first: it is used only when it is a real folder of
// this user that nobody else can enter.
std::string RuntimeDir() {
  const std::string set = XdgFolder("XDG_RUNTIME_DIR");
  if (!set.empty()) return set;
  const std::string dir =
      NormalFolder(EnvOr("TMPDIR", "/tmp")) + "/xinstall-" + std::to_string(geteuid());
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    throw ENxPlatformError("cannot create runtime folder " + dir + ": " + std::strerror(errno));
  }
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid() ||
      (st.st_mode & 077) != 0) {
    throw ENxPlatformError("runtime folder " + dir +
                           " is not a private folder of this user; remove it or set "
                           "XDG_RUNTIME_DIR");
  }
  return dir;
}

bool SystemWide() {
  return geteuid() == 0 && XdgFolder("XDG_DATA_HOME").empty();
}

std::string XinstallRuntimeDir(const char* sub) {
  const fs::path dir = fs::path(RuntimeDir()) / "xinstall" / sub;
  std::error_code ec;
  fs::create_directories(dir, ec);
  ::chmod(dir.parent_path().c_str(), 0700);
  ::chmod(dir.c_str(), 0700);
  return dir.string();
}

int Spawn(const std::vector<std::string>& argv, const std::string& folder) {
  if (argv.empty() || argv[0].empty()) {
    errno = ENOENT;
    return -1;
  }
  // The child enters `folder` before it looks the program up, so a relative
  // path is made absolute here against the caller's own folder.
  std::string program = argv[0];
  if (!folder.empty() && program[0] != '/' && program.find('/') != std::string::npos) {
    std::error_code ec;
    const fs::path absolute = fs::absolute(program, ec);
    if (!ec) program = absolute.string();
  }
  std::vector<char*> args{program.data()};
  for (size_t i = 1; i < argv.size(); ++i)
    args.push_back(const_cast<char*>(argv[i].c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    errno = rc;
    return -1;
  }
  return pid;
}

bool SpawnDetached(const std::vector<std::string>& argv, const std::string& folder) {
  // The intermediate runs this same spawn and ends with its result; the
  // program it started is then adopted by init and reaped there.
  const pid_t mid = fork();
  if (mid < 0) return false;
  if (mid == 0) {
    setsid();
    _exit(Spawn(argv, folder) > 0 ? 0 : 1);
  }
  return WaitProcess(mid) == 0;
}

int WaitProcess(int pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

std::string FindInPath(const std::string& program) {
  const std::string path = EnvOr("PATH", "/usr/local/bin:/usr/bin:/bin");
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    const fs::path candidate = fs::path(path.substr(start, end - start)) / program;
    struct stat st {};
    if (end > start && ::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        ::access(candidate.c_str(), X_OK) == 0) {
      return candidate.string();
    }
    start = end + 1;
  }
  return {};
}

}  // namespace velmora::posix
