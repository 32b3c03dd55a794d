#include "platform/Shell.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

#include "core/Text.h"
#include "platform/CommandLine.h"
#include "platform/PathMacros.h"
#include "platform/PlatformError.h"
#include "platform/posix/Env.h"

namespace velmora {
namespace fs = std::filesystem;

namespace {

bool IsExecutableFile(const std::string& file) {
  struct stat st {};
  return ::stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(file.c_str(), X_OK) == 0;
}

// "https://...", "mailto:...": handed to the desktop as they stand. A scheme
// has at least two letters, so no path is taken for one.
bool HasUrlScheme(std::string_view s) {
  const size_t colon = s.find(':');
  if (colon == std::string_view::npos || colon < 2 ||
      !std::isalpha(static_cast<unsigned char>(s[0])))
    return false;
  for (size_t i = 1; i < colon; ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return false;
  }
  return true;
}

// The file that a shell call means by `target`, made absolute, or empty when
// there is none: an absolute path as it stands; otherwise the path relative
// to `folder` (the current folder when empty); otherwise, for a bare program
// name, the program found in PATH. The caller runs or opens exactly this file.
std::string ResolveTarget(const std::string& target, std::string_view folder) {
  std::error_code ec;
  if (target.front() == '/') return fs::exists(target, ec) ? target : std::string();
  const fs::path base = folder.empty() ? fs::current_path(ec) : fs::absolute(fs::path(folder), ec);
  if (!ec) {
    const fs::path local = (base / target).lexically_normal();
    if (fs::exists(local, ec)) return local.string();
  }
  if (target.find('/') == std::string::npos) return posix::FindInPath(target);
  return {};
}

bool OpenWithDesktop(const std::string& target) {
  const std::string opener = posix::FindInPath("xdg-open");
  if (opener.empty()) {
    PlatformLog("cannot open " + target + ": xdg-open is not installed");
    return false;
  }
  if (posix::SpawnDetached({opener, target}, {})) return true;
  PlatformLog("cannot open " + target + ": " + opener + " could not be started");
  return false;
}

// An argument of a desktop entry's Exec key, quoted when it holds a reserved character.
std::string ExecArgument(const std::string& arg) {
  static const std::string kReserved = " \t\n\"'\\><~|&;$*?#()`";
  std::string out;
  if (!arg.empty() && arg.find_first_of(kReserved) == std::string::npos) {
    out = arg;
  } else {
    out = "\"";
    for (char c : arg) {
      if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
      out += c;
    }
    out += '"';
  }
  std::string escaped;
  for (char c : out) {
    escaped += c;
    if (c == '%') escaped += '%';
  }
  return escaped;
}

// A string value of a desktop entry (the escapes of the format).
std::string EntryValue(std::string_view s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace

const char* ShellVerbName(int verb) {
  switch (verb) {
    case svOpen:
      return "open";
    case svPrint:
      return "print";
    case svInstall:
      return "install";
    case svExplore:
      return "explore";
    default:
      return "";
  }
}

bool ShellExecuteVerb(int verb, std::string_view file, std::string_view folder,
                      std::string_view parameters) {
  return ShellExecuteText(ShellVerbName(verb), file, folder, parameters);
}

bool ShellExecuteText(std::string_view verb, std::string_view file, std::string_view folder,
                      std::string_view parameters) {
  const std::string target = RemoveQuotes(file);
  if (target.empty()) return false;
  const bool open = verb.empty() || SameText(verb, "open");
  if (!open && !SameText(verb, "explore")) {
    PlatformLog("shell verb \"" + std::string(verb) + "\" is not available here for " + target);
    return false;
  }
  if (HasUrlScheme(target)) return OpenWithDesktop(target);
  const std::string path = ResolveTarget(target, folder);
  const std::string what = open ? "open " : "explore ";
  if (path.empty()) {
    PlatformLog("cannot " + what + target + (folder.empty() ? "" : " in " + std::string(folder)) +
                ": no such file or folder");
    return false;
  }
  std::error_code ec;
  if (!open) {
    if (fs::is_directory(path, ec)) return OpenWithDesktop(path);
    PlatformLog("cannot explore " + path + ": not a folder");
    return false;
  }
  if (IsExecutableFile(path)) {
    std::vector<std::string> argv{path};
    for (auto& a : SplitArguments(parameters))
      argv.push_back(std::move(a));
    if (posix::SpawnDetached(argv, std::string(folder))) return true;
    PlatformLog("cannot start " + path + (folder.empty() ? "" : " in " + std::string(folder)));
    return false;
  }
  return OpenWithDesktop(path);
}

bool RunAndWait(std::string_view file, std::string_view parameters, std::string_view folder,
                bool /*minimized*/) {
  const std::string program = RemoveQuotes(file);
  std::string dir(folder);
  if (dir.empty()) dir = fs::path(program).parent_path().string();
  std::vector<std::string> argv{program};
  for (auto& a : SplitArguments(parameters))
    argv.push_back(std::move(a));
  const int pid = posix::Spawn(argv, dir);
  if (pid < 0) return false;
  posix::WaitProcess(pid);
  return true;
}

std::string ShortcutFilePath(std::string_view linkPath) {
  fs::path p{std::string(linkPath)};
  if (SameText(p.extension().string(), ".lnk")) {
    p.replace_extension(".desktop");
  } else if (p.extension() != ".desktop") {
    p += ".desktop";
  }
  return p.string();
}

void CreateShortcut(std::string_view linkPath, std::string_view description,
                    std::string_view target, int iconIndex, std::string_view iconFile,
                    std::string_view workingFolder, std::string_view arguments) {
  const fs::path file = ShortcutFilePath(linkPath);
  if (target.empty()) throw ENxPlatformError("shortcut " + file.string() + ": no target");
  // The file always ends in ".desktop"; a dot elsewhere belongs to the name.
  std::string name = file.stem().string();
  if (name.empty()) name = fs::path(std::string(target)).filename().string();

  // A document (or folder, or URL) cannot be run: the desktop's opener opens
  // it, as the shell would. A target that does not exist yet is a program.
  const std::string targetPath = RemoveQuotes(target);
  std::error_code ec;
  const bool document =
      HasUrlScheme(targetPath) || (fs::exists(targetPath, ec) && !IsExecutableFile(targetPath));
  std::string exec;
  if (document) {
    exec = "xdg-open " + ExecArgument(targetPath);
    if (!arguments.empty())
      PlatformLog("shortcut " + file.string() + ": arguments are ignored for document " +
                  targetPath);
  } else {
    exec = ExecArgument(targetPath);
    for (const auto& a : SplitArguments(arguments))
      exec += ' ' + ExecArgument(a);
  }

  std::ostringstream entry;
  entry << "[Desktop Entry]\nType=Application\nVersion=1.0\nName=" << EntryValue(name) << '\n';
  if (!description.empty()) entry << "Comment=" << EntryValue(description) << '\n';
  entry << "Exec=" << EntryValue(exec) << '\n';
  if (!workingFolder.empty()) entry << "Path=" << EntryValue(workingFolder) << '\n';
  // An icon file wins; an index above 0 names the target's own icon. Class
  // default icons do not exist here, so index -1 sets none.
  if (!iconFile.empty()) {
    entry << "Icon=" << EntryValue(iconFile) << '\n';
  } else if (iconIndex > 0) {
    entry << "Icon=" << EntryValue(RemoveQuotes(target)) << '\n';
  }
  entry << "Terminal=false\n";

  if (file.has_parent_path()) fs::create_directories(file.parent_path(), ec);
  const fs::path temp = file.string() + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << entry.str();
    out.close();
    if (!out) {
      fs::remove(temp, ec);
      throw ENxPlatformError("cannot write shortcut " + file.string());
    }
  }
  ::chmod(temp.c_str(), 0755);
  fs::rename(temp, file, ec);
  if (ec) {
    fs::remove(temp, ec);
    throw ENxPlatformError("cannot write shortcut " + file.string() + ": " + ec.message());
  }
}

void NotifyAssociationsChanged() {
  const std::string tool = posix::FindInPath("update-desktop-database");
  const std::string apps = posix::DataHome() + "/applications";
  std::error_code ec;
  if (tool.empty() || !fs::is_directory(apps, ec)) return;
  const int pid = posix::Spawn({tool, "-q", apps}, {});
  if (pid > 0) posix::WaitProcess(pid);
}

std::string ProcessCommandLine() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  const std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> argv;
  size_t start = 0;
  while (start < raw.size()) {
    size_t end = raw.find('\0', start);
    if (end == std::string::npos) end = raw.size();
    argv.push_back(raw.substr(start, end - start));
    start = end + 1;
  }
  return JoinArguments(argv);
}

}  // namespace velmora
