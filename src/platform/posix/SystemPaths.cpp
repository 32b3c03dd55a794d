// Path values and special folders on Linux: the Windows folders map to the
// XDG locations (see docs/platform-posix-notes.md).
#include <pwd.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>

#include "platform/PathMacros.h"
#include "platform/posix/Env.h"

namespace velmora {
namespace fs = std::filesystem;

namespace {

// Adds one "/" unless the string is empty or already ends in one.
std::string WithSlash(std::string s) {
  if (!s.empty() && s.back() != '/') s += '/';
  return s;
}

// Made when missing; empty when it cannot be made.
std::string EnsureFolder(const std::string& folder) {
  // Empty input stays empty; a path that exists but is not a directory also yields empty, and any
  // result ends in "/".
  if (folder.empty()) return {};
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (!fs::is_directory(folder, ec)) return {};
  return WithSlash(folder);
}

// XDG_<NAME>_DIR from the environment, else from user-dirs.dirs; empty when unset.
std::string UserDir(const std::string& name) {
  // For name "MUSIC" this is XDG_MUSIC_DIR; an environment value wins over the file and gets no
  // $HOME expansion.
  const std::string var = "XDG_" + name + "_DIR";
  std::string value = posix::EnvOr(var.c_str(), "");
  if (value.empty()) {
    std::ifstream in(posix::ConfigHome() + "/user-dirs.dirs");
    std::string line;
    while (std::getline(in, line)) {
      // The loop reads on after a match, so the last matching line of user-dirs.dirs wins.
      if (line.rfind(var + "=", 0) != 0) continue;
      value = line.substr(var.size() + 1);
      if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
        value = value.substr(1, value.size() - 2);
      }
    }
    // Only a leading "$HOME" is expanded: "$HOME/Docs" becomes Home() + "/Docs".
    if (value.rfind("$HOME", 0) == 0) value = posix::Home() + value.substr(5);
  }
  // A relative entry or the home folder itself means "not configured".
  if (value.empty() || value.front() != '/' || fs::path(value) == fs::path(posix::Home())) {
    return {};
  }
  return value;
}

std::string DocumentsFolder() {
  const std::string dir = UserDir("DOCUMENTS");
  return dir.empty() ? posix::Home() + "/Documents" : dir;
}

std::string ProgramFilesFolder() {
  return posix::SystemWide() ? "/opt" : posix::Home() + "/.local/opt";
}

// Music and pictures fall back under Documents, e.g. Home() + "/Documents/My Music"; an unknown id
// gives empty, which SpecialFolderPath passes on unchanged.
std::string FolderOf(int csidl) {
  switch (csidl) {
    case CSIDL_DESKTOP:
    case CSIDL_DESKTOPDIRECTORY: {
      const std::string dir = UserDir("DESKTOP");
      return dir.empty() ? posix::Home() + "/Desktop" : dir;
    }
    case CSIDL_PERSONAL:
      return DocumentsFolder();
    case CSIDL_MYMUSIC: {
      const std::string dir = UserDir("MUSIC");
      return dir.empty() ? DocumentsFolder() + "/My Music" : dir;
    }
    case CSIDL_MYPICTURES: {
      const std::string dir = UserDir("PICTURES");
      return dir.empty() ? DocumentsFolder() + "/My Pictures" : dir;
    }
    case CSIDL_APPDATA:
      return posix::ConfigHome();
    case CSIDL_LOCAL_APPDATA:
      return posix::DataHome();
    case CSIDL_PROGRAMS:
    case CSIDL_STARTMENU:
      return posix::DataHome() + "/applications";
    case CSIDL_STARTUP:
      return posix::ConfigHome() + "/autostart";
    case CSIDL_PROGRAM_FILES:
      return ProgramFilesFolder();
    default:
      return {};
  }
}

std::string HostName() {
  char buf[256] = {};
  // One byte is kept back so the buffer stays terminated even if the name is cut; the result is
  // then limited to 15 characters.
  if (gethostname(buf, sizeof buf - 1) != 0) return {};
  return std::string(buf).substr(0, 15);
}

std::string UserName() {
  passwd pw{};
  passwd* found = nullptr;
  char buf[4096];
  // Takes the name from the password entry of the effective uid; otherwise it falls back to USER,
  // which may be empty.
  if (getpwuid_r(geteuid(), &pw, buf, sizeof buf, &found) == 0 && found) return found->pw_name;
  return posix::EnvOr("USER", "");
}

TSystemPathValues ReadSystemValues() {
  TSystemPathValues v;
  v.Win = "/etc/";
  v.Sys = "/usr/lib/";
  v.Tmp = WithSlash(posix::EnvOr("TMPDIR", "/tmp"));
  // Each SpecialFolderPath call creates its folder when missing, so reading these values can
  // create directories.
  v.Pf = SpecialFolderPath(CSIDL_PROGRAM_FILES);
  v.Home = WithSlash(posix::Home());
  v.Wpf = v.Home + "Programs/";
  v.Desk = SpecialFolderPath(CSIDL_DESKTOP);
  v.AppData = SpecialFolderPath(CSIDL_APPDATA);
  v.MyDoc = SpecialFolderPath(CSIDL_PERSONAL);
  v.MyMusic = SpecialFolderPath(CSIDL_MYMUSIC);
  v.MyPictures = SpecialFolderPath(CSIDL_MYPICTURES);
  v.Com = HostName();
  v.User = UserName();
  return v;
}

TApplicationPathValues ReadApplicationValues() {
  TApplicationPathValues v;
  std::error_code ec;
  // When the link cannot be read, ExeName and Exe stay empty.
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    v.ExeName = exe.string();
    v.Exe = WithSlash(exe.parent_path().string());
  }
  return v;
}

// Shared by all accessors below; lock guards the lazy creation and the data folder, which is kept
// apart so it survives a reset.
struct Values {
  std::mutex lock;
  std::unique_ptr<TSystemPathValues> system;
  std::unique_ptr<TApplicationPathValues> application;
  std::string dataFolder;
};
Values& TheValues() {
  static Values values;
  return values;
}

}  // namespace

const TSystemPathValues& SystemPathValues() {
  Values& values = TheValues();
  std::lock_guard guard(values.lock);
  // Built on the first call and cached until ResetPathValues; the returned reference is valid only
  // until then.
  if (!values.system) values.system = std::make_unique<TSystemPathValues>(ReadSystemValues());
  return *values.system;
}

const TApplicationPathValues& ApplicationPathValues() {
  Values& values = TheValues();
  std::lock_guard guard(values.lock);
  if (!values.application) {
    values.application = std::make_unique<TApplicationPathValues>(ReadApplicationValues());
    // Copies a folder set earlier; a later SetApplicationDataFolder updates the cached value in
    // place.
    values.application->Data = values.dataFolder;
  }
  return *values.application;
}

void SetApplicationDataFolder(std::string_view folder) {
  Values& values = TheValues();
  std::lock_guard guard(values.lock);
  // Stored even before the values exist, so the next ApplicationPathValues picks it up.
  values.dataFolder = folder;
  if (values.application) values.application->Data = values.dataFolder;
}

void ResetPathValues() {
  Values& values = TheValues();
  std::lock_guard guard(values.lock);
  // dataFolder is not cleared, so the data folder carries over into the rebuilt values.
  values.system.reset();
  values.application.reset();
}

std::string SpecialFolderPath(int csidl) {
  return EnsureFolder(FolderOf(csidl));
}

std::string ShortPathName(std::string_view path) {
  return std::string(path);
}

TDateTime NowAsDateTime() {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const std::time_t t = system_clock::to_time_t(now);
  std::tm tm{};
  localtime_r(&t, &tm);
  const year_month_day date{year{tm.tm_year + 1900}, month{static_cast<unsigned>(tm.tm_mon + 1)},
                            day{static_cast<unsigned>(tm.tm_mday)}};
  // Counts days from 1899-12-30, so 1900-01-01 gives 2; the time of day is added as a fraction,
  // 12:00 adding 0.5.
  const auto days = (sys_days(date) - sys_days(year{1899} / December / 30)).count();
  // The milliseconds come from the clock, since the tm fields stop at whole seconds.
  const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
  const double seconds = tm.tm_hour * 3600.0 + tm.tm_min * 60.0 + tm.tm_sec + ms / 1000.0;
  return TDateTime{static_cast<double>(days) + seconds / 86400.0};
}

}  // namespace velmora
