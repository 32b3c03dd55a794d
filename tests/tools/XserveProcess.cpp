/*
 * Starts xserve with the given arguments and its standard output on a pipe, then blocks until it
 * prints its first line. That line must begin with "listening on ", and the rest of it, without
 * the newline, becomes the URL. Stop sends SIGTERM, waits for the process and returns its exit
 * code, or -1 once already stopped. The destructor calls it, so the server ends with the object.
 */
#include "XserveProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

extern char** environ;

namespace velmora::testing {

XserveProcess::XserveProcess(const std::vector<std::string>& args) {
  int out[2];
  // O_CLOEXEC keeps both pipe ends out of the child; the dup2 action still gives it the write end
  // as standard output, since dup2 clears the flag on the new descriptor.
  if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  std::vector<std::string> all = {XSERVE_BINARY};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  const int rc = posix_spawn(&pid_, XSERVE_BINARY, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (rc != 0) {
    ::close(out[0]);
    throw std::runtime_error("cannot start " XSERVE_BINARY);
  }
  std::string line;
  char c;
  pollfd p{out[0], POLLIN, 0};
  while (line.find('\n') == std::string::npos && ::poll(&p, 1, 10000) > 0 &&
         ::read(out[0], &c, 1) == 1)
    line += c;
  ::close(out[0]);
  const std::string prefix = "listening on ";
  if (line.rfind(prefix, 0) != 0) {
    Stop();
    throw std::runtime_error("xserve did not start: '" + line + "'");
  }
  url_ = line.substr(prefix.size(), line.size() - prefix.size() - 1);
}

XserveProcess::~XserveProcess() {
  Stop();
}

int XserveProcess::Stop() {
  // pid_ becomes -1 after the first call, so later calls and the destructor do nothing more.
  if (pid_ <= 0) return -1;
  ::kill(pid_, SIGTERM);
  int status = 0;
  ::waitpid(pid_, &status, 0);
  pid_ = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace velmora::testing
