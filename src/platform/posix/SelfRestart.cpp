/*
 * Replaces the running installer's executable with a new setup image, starts that copy, and lets
 * the new copy delete the old one. RestartWithNewSetup renames the running executable to a free
 * backup name beside it. If that rename fails, the old file stays and the new setup goes to a
 * fresh temporary file instead. It then writes the stream, makes the file executable and launches
 * it with -mode, -lg and, when a backup exists, -d parameters. On the next run ReadOptions reads
 * those parameters back into the install options. It deletes the file named by -d only when
 * IsOwnBackup accepts it as this executable's backup.
 */
#include "platform/SelfRestart.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/PlatformError.h"
#include "platform/Shell.h"
#include "platform/posix/Env.h"

namespace velmora {
namespace fs = std::filesystem;

namespace {
constexpr auto kPause = std::chrono::milliseconds(100);

// Uses the given path when it is non-empty, otherwise the link target of /proc/self/exe, which is
// empty when that link cannot be read.
std::string RunningExecutable(std::string_view given) {
  if (!given.empty()) return std::string(given);
  std::error_code ec;
  return fs::read_symlink("/proc/self/exe", ec).string();
}

bool ParseDecimal(const std::string& s, int32_t& out) {
  // from_chars takes "-" but not "+"; one sign, not "+-".
  const char* first = s.data();
  // Skips a single leading "+", so "+12" parses as 12; "+-3" keeps its plus and fails, and a lone
  // "+" is passed on and fails.
  if (s.size() > 1 && s[0] == '+' && s[1] != '-') ++first;
  const char* last = s.data() + s.size();
  const auto [ptr, ec] = std::from_chars(first, last, out);
  // Empty input fails, an out-of-range value fails through ec, and trailing text fails because
  // parsing stops early: for "12x", ptr points at 'x', not at last.
  return !s.empty() && ec == std::errc() && ptr == last;
}

void ClearAttributes(const fs::path& file) {
  struct stat st {};
  // lstat does not follow a symlink, so only a regular file itself gets the owner write bit added.
  if (::lstat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    ::chmod(file.c_str(), st.st_mode | S_IWUSR);
  }
}
}  // namespace

// Accepts only an absolute path in the same canonical folder as the executable, named stem +
// "_bkp" + optional digits + the executable's extension: for /opt/a/setup.bin, "setup_bkp.bin" and
// "setup_bkp3.bin" match, "setup_bkpx.bin" does not.
bool IsOwnBackup(std::string_view file, std::string_view executable) {
  const fs::path f{std::string(file)};
  const fs::path exe{std::string(executable)};
  if (!f.is_absolute() || exe.empty()) return false;
  std::error_code ec;
  const fs::path folder = fs::weakly_canonical(f.parent_path(), ec);
  if (ec) return false;
  const fs::path exeFolder = fs::weakly_canonical(fs::absolute(exe).parent_path(), ec);
  if (ec || folder != exeFolder) return false;
  const std::string prefix = exe.stem().string() + "_bkp";
  const std::string ext = exe.extension().string();
  const std::string name = f.filename().string();
  if (name.size() < prefix.size() + ext.size() || name.compare(0, prefix.size(), prefix) != 0 ||
      name.compare(name.size() - ext.size(), ext.size(), ext) != 0) {
    return false;
  }
  // The number may be empty, since the first backup has none; find_first_not_of on an empty string
  // gives npos, so it is accepted.
  const std::string number = name.substr(prefix.size(), name.size() - prefix.size() - ext.size());
  return number.find_first_not_of("0123456789") == std::string::npos;
}

void ReadOptions(const TNxParams& params, TNxInstallOptions& options, std::string_view executable) {
  // Without mode or lg the options stay untouched; with either, both are set, and lg falls back to
  // 9 when it is missing or not a decimal.
  if (!params.HasParam("mode") && !params.HasParam("lg")) return;
  options.Typical = params.GetParam("mode") == "t";
  int32_t lg = 9;
  options.InstallLgID = ParseDecimal(params.GetParam("lg"), lg) ? lg : 9;
  if (!params.HasParam("d")) return;

  std::this_thread::sleep_for(kPause);
  const std::string file = RemoveQuotes(params.GetParam("d"));
  const std::string exe = RunningExecutable(executable);
  std::error_code ec;
  const fs::file_status st = fs::symlink_status(file, ec);
  // A missing entry or a status error ends here without a log; symlink_status judges a link
  // itself, not its target.
  if (ec || !fs::exists(st)) return;
  if (!IsOwnBackup(file, exe) || fs::is_directory(st)) {
    PlatformLog("option d ignored: " + file + " is not the backup of " + exe);
    return;
  }
  ClearAttributes(file);
  fs::remove(file, ec);
  if (ec) PlatformLog("cannot delete " + file + ": " + ec.message());
}

// Tries "<stem>_bkp<ext>", then "<stem>_bkp1<ext>", "<stem>_bkp2<ext>" and so on, until no entry,
// even a dangling link, has that name.
std::string UniqueBackupName(std::string_view executable) {
  const fs::path exe{std::string(executable)};
  const fs::path base = exe.parent_path() / (exe.stem().string() + "_bkp");
  const std::string ext = exe.extension().string();
  std::error_code ec;
  fs::path candidate = base.string() + ext;
  for (int n = 1; fs::exists(fs::symlink_status(candidate, ec)); ++n)
    candidate = base.string() + std::to_string(n) + ext;
  return candidate.string();
}

TNxRestartResult RestartWithNewSetup(const TNxInstallOptions& options, std::istream& newSetup,
                                     std::string_view executable) {
  TNxRestartResult result;
  const fs::path exe = RunningExecutable(executable);
  std::error_code ec;
  if (exe.has_parent_path()) fs::create_directories(exe.parent_path(), ec);
  const fs::path backup = UniqueBackupName(exe.string());
  // Another process may create the name in between; make sure it is free.
  for (int attempt = 0; attempt < 101 && fs::exists(fs::symlink_status(backup, ec)); ++attempt) {
    ClearAttributes(backup);
    fs::remove(backup, ec);
    if (fs::exists(fs::symlink_status(backup, ec))) std::this_thread::sleep_for(kPause);
  }

  fs::path target = exe;
  // On success the old executable lives on as the backup and the new setup takes the original
  // path.
  fs::rename(exe, backup, ec);
  if (!ec) {
    result.Backup = backup.string();
  } else {
    // The pattern's XXXXXX is filled by mkstemp, and the file is then renamed to carry the
    // executable's extension, if it has one.
    const std::string pattern = (fs::path(posix::EnvOr("TMPDIR", "/tmp")) / "tmpXXXXXX").string();
    std::string temp = pattern;
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
      throw ENxPlatformError("cannot create a temporary file " + pattern + ": " +
                             std::strerror(errno));
    ::close(fd);
    target = temp + exe.extension().string();
    if (target != fs::path(temp)) fs::rename(temp, target, ec);
    if (ec) throw ENxPlatformError("cannot create " + target.string() + ": " + ec.message());
  }
  result.Executable = target.string();
  // A failed write must not leave the installer without its executable: the
  // partial file goes and the old one returns to its place.
  const auto fail = [&](const std::string& why) {
    fs::remove(target, ec);
    // The old executable is moved back only when a backup was made; in the temporary-file case it
    // never moved.
    if (!result.Backup.empty()) fs::rename(result.Backup, exe, ec);
    throw ENxPlatformError(why);
  };

  std::this_thread::sleep_for(kPause);
  // Clearing the state and seeking to 0 copies the whole stream even if it was read before or sits
  // at EOF.
  newSetup.clear();
  newSetup.seekg(0);
  {
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out << newSetup.rdbuf();
    out.close();
    if (!out) fail("cannot write the new setup " + target.string());
  }
  if (::chmod(target.c_str(), 0755) != 0) {
    fail("cannot make " + target.string() + " executable: " + std::strerror(errno));
  }

  // For example, Typical with language 9 and a backup gives "-mode:t -lg:9 -d:" followed by the
  // quoted backup path, which ReadOptions parses in the new process.
  result.Parameters = std::string("-mode:") + (options.Typical ? "t" : "a") +
                      " -lg:" + std::to_string(options.InstallLgID);
  if (!result.Backup.empty()) result.Parameters += " -d:" + AddQuotes(result.Backup);
  if (!options.PassOn.empty()) result.Parameters += " " + JoinArguments(options.PassOn);
  // A failed start throws without restoring the backup or removing the new file.
  if (!ShellExecuteVerb(svOpen, result.Executable, {}, result.Parameters)) {
    throw ENxPlatformError("cannot start the new setup " + result.Executable);
  }
  return result;
}

}  // namespace velmora
