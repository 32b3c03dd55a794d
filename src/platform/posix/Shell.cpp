#include "platform/Shell.h"

#include <sys/stat.h>
#include <unistd.h>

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

bool OpenWithDesktop(const std::string& target) {
  const std::string opener = posix::FindInPath("xdg-open");
  if (opener.empty()) {
    PlatformLog("cannot open " + target + ": xdg-open is not installed");
    return false;
  }
  return posix::SpawnDetached({opener, target}, {});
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
  if (verb.empty() || SameText(verb, "open")) {
    if (IsExecutableFile(target)) {
      std::vector<std::string> argv{target};
      for (auto& a : SplitArguments(parameters))
        argv.push_back(std::move(a));
      return posix::SpawnDetached(argv, std::string(folder));
    }
    return OpenWithDesktop(target);
  }
  if (SameText(verb, "explore")) return OpenWithDesktop(target);
  PlatformLog("shell verb \"" + std::string(verb) + "\" is not available here for " + target);
  return false;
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

  std::string exec = ExecArgument(RemoveQuotes(target));
  for (const auto& a : SplitArguments(arguments))
    exec += ' ' + ExecArgument(a);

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

  std::error_code ec;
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
