/*
 * Starts a program directly with posix_spawn and sends its standard output and error to two files
 * under TMPDIR (or /tmp) named after the current process id. It waits for the program to end,
 * returns its exit code and both outputs, and deletes the files. Since the names depend only on
 * the pid, two calls running at once in one process would share the same files.
 */
#include "support/RunTool.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "support/TempHome.h"

extern char** environ;

namespace velmora::testing {

ToolResult RunTool(const std::string& program, const std::vector<std::string>& args) {
  namespace fs = std::filesystem;
  const char* tmp = std::getenv("TMPDIR");
  const fs::path dir = fs::path(tmp ? tmp : "/tmp");
  const fs::path out = dir / ("tool-" + std::to_string(getpid()) + ".out");
  const fs::path err = dir / ("tool-" + std::to_string(getpid()) + ".err");

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Standard input is /dev/null, so a program that reads it sees end of file at once instead of
  // waiting.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);

  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args)
    argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  pid_t pid = 0;
  const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("cannot start " + program);
  int status = 0;
  waitpid(pid, &status, 0);

  ToolResult r;
  // A child ended by a signal reports 128 plus the signal number, as shells do; SIGTERM (15) gives
  // 143.
  r.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.Out = ReadFile(out);
  r.Err = ReadFile(err);
  fs::remove(out);
  fs::remove(err);
  return r;
}

}  // namespace velmora::testing
