#include "platform/posix/Env.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

extern char** environ;

namespace velmora::posix {
namespace fs = std::filesystem;

std::string EnvOr(const char* name, const std::string& fallback) {
  const char* v = std::getenv(name);
  return (v && *v) ? std::string(v) : fallback;
}

std::string Home() {
  return EnvOr("HOME", "/");
}
std::string DataHome() {
  return EnvOr("XDG_DATA_HOME", Home() + "/.local/share");
}
std::string ConfigHome() {
  return EnvOr("XDG_CONFIG_HOME", Home() + "/.config");
}
std::string RuntimeDir() {
  return EnvOr("XDG_RUNTIME_DIR", "/tmp/xinstall-" + std::to_string(geteuid()));
}

bool SystemWide() {
  return geteuid() == 0 && EnvOr("XDG_DATA_HOME", "").empty();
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
