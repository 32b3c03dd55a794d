#pragma once

#include <string>
#include <vector>

// Locations and process helpers shared by the Linux backend. Every location
// follows the standard variables, so tests move the installer by setting them.
namespace velmora::posix {

std::string EnvOr(const char* name, const std::string& fallback);
// Folders without a trailing separator. Each raises ENxPlatformError naming
// the folder or variable when there is no safe answer.
// $HOME, else the user's home from the user database; never "/" by default.
std::string Home();
std::string DataHome();    // $XDG_DATA_HOME, else $HOME/.local/share
std::string ConfigHome();  // $XDG_CONFIG_HOME, else $HOME/.config
// $XDG_RUNTIME_DIR, else $TMPDIR/xinstall-UID (TMPDIR defaults to /tmp),
// created with mode 0700 and refused unless it is this user's folder and
// closed to everyone else.
std::string RuntimeDir();
// True for root in a session that did not set XDG_DATA_HOME: then the
// machine-wide registry and program folders are the system's. A root session
// with XDG_DATA_HOME (a test, a sandbox) stays inside it.
bool SystemWide();
// A folder of the backend's own below the runtime folder, made private.
std::string XinstallRuntimeDir(const char* sub);

// Starts argv[0] (searched in PATH when it has no "/"; a relative path is
// taken from the current folder) with the given arguments in `folder`
// (none: the current one). Returns the process id, or
// -1 with errno set when it could not be started.
int Spawn(const std::vector<std::string>& argv, const std::string& folder);
// Starts a program that is not waited for: it is handed to a short-lived
// intermediate process so that no zombie is left. True when it started.
bool SpawnDetached(const std::vector<std::string>& argv, const std::string& folder);
// Waits for the process; its exit status (128 + signal when killed), -1 on failure.
int WaitProcess(int pid);
// The full path of a program found in PATH, or empty.
std::string FindInPath(const std::string& program);

}  // namespace velmora::posix
