/*
 * Carries out the file steps of an install: the overwrite check that may ask the user, deleting,
 * copying and moving single files, and the wildcard walks over folders. Each public call first
 * turns its paths into native form with NativePath. Copy and move both pass through
 * CheckOverwrite, and every copy writes through CopyFileReplacing. The walks list a folder once
 * into sorted Entry records, handle real subfolders before files, and match names with
 * MatchesPattern, which wraps the case-insensitive Glob. RenameWalk raises when a find pattern has
 * no extension pattern.
 */
#include "install/FileActions.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "core/Text.h"
#include "install/Dialogs.h"
#include "install/FileVersion.h"
#include "lang/LgTable.h"
#include "platform/Files.h"
#include "store/ReplacingFile.h"
#include "store/Stream.h"

namespace velmora {

namespace fs = std::filesystem;

namespace {

// Present as a file, folder or link (a dangling link counts).
bool Exists(const std::string& path) {
  // symlink_status judges a link by itself rather than its target; an error leaves a status that
  // exists() reads as absent.
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

bool IsFolder(const std::string& path) {
  std::error_code ec;
  return fs::is_directory(fs::symlink_status(path, ec));
}

// equivalent needs both paths to exist, so a missing one sets ec and counts as not the same file.
bool SameFile(const std::string& a, const std::string& b) {
  std::error_code ec;
  return fs::equivalent(a, b, ec) && !ec;
}

// Adds one slash unless one is already there, so callers can join folder + name: "a" becomes "a/".
std::string WithSlash(std::string folder) {
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

// Keeps the trailing slash, so folder + name rebuilds the path; a bare name gives an empty folder.
std::string FolderPart(const std::string& path) {
  const size_t at = path.rfind('/');
  return at == std::string::npos ? std::string() : path.substr(0, at + 1);
}

std::string NamePart(const std::string& path) {
  const size_t at = path.rfind('/');
  return at == std::string::npos ? path : path.substr(at + 1);
}

// The extension with its dot, as a file name or a pattern ends; empty when none.
std::string ExtensionOf(std::string_view name) {
  // A dot before the last separator belongs to a folder name: "a.b/c" has no extension, "c.txt"
  // gives ".txt". Both separators count because patterns may hold "\".
  const size_t dot = name.rfind('.');
  const size_t slash = name.find_last_of("/\\");
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
  return std::string(name.substr(dot));
}

// Cuts at the last dot, or appends when there is none: "a.txt" with ".bak" gives "a.bak", and with
// "" gives "a".
std::string ChangeExtension(const std::string& name, std::string_view extension) {
  const size_t dot = name.rfind('.');
  return (dot == std::string::npos ? name : name.substr(0, dot)) + std::string(extension);
}

// Rejects names that would leave the folder or name it: empty, ".", "..", or any separator.
bool IsNameOfThisFolder(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\\') == std::string::npos;
}

// Asks for a new name in the folder of `target` until the name is free or
// the user cancels; true (and `target` renamed) when a free name was given.
bool AskNewName(std::string& target) {
  // The prompt starts from the current name and comes back after each unusable or taken name; only
  // AskInput returning false ends the loop without a name.
  const std::string folder = FolderPart(target);
  std::string name = NamePart(target);
  const TXInputRequest request{LgText(kLgButtonRename), LgText(kLgRenamePrompt)};
  while (AskInput(request, name)) {
    if (IsNameOfThisFolder(name) && !Exists(folder + name)) {
      target = folder + name;
      return true;
    }
  }
  return false;
}

// Copies the bytes through a fresh sibling of the target, so an existing
// target is replaced only by a complete copy; then the permission bits,
// modification time and version of the source follow.
bool CopyFileReplacing(const std::string& source, const std::string& target) {
  // Commit is the last step inside the try, so a throw while opening or copying skips it and
  // returns false.
  try {
    TFileStream in(source, TFileMode::fmOpenRead);
    TXReplacingFile out(target);
    out.Stream().CopyFrom(in, in.Size());
    out.Commit();
  } catch (const std::exception&) {
    return false;
  }
  // The metadata steps share one error_code and their failures are ignored, because the copy
  // already counts as done.
  std::error_code ec;
  fs::permissions(target, fs::status(source, ec).permissions(), ec);
  const auto time = fs::last_write_time(source, ec);
  if (!ec) fs::last_write_time(target, time, ec);
  const TFileVersion version = TFileVersion::FromFile(source);
  if (!version.IsEmpty()) WriteFileVersion(target, version.ToText());
  return true;
}

// Makes the missing folders of `folder` from the top down, reporting each.
void MakeFolders(const std::string& folder, const TXCopyReport& report) {
  // Normalizes and drops a trailing slash, then climbs parents while they are missing. Making them
  // in reverse order puts each parent before its child: for "/a/b/c/" with only "/a" present, it
  // makes /a/b, then /a/b/c. Only folders that create_directory really made are reported.
  fs::path p = fs::path(folder).lexically_normal();
  if (!p.has_filename()) p = p.parent_path();
  std::vector<fs::path> missing;
  for (; p.has_filename() && !Exists(p.string()); p = p.parent_path())
    missing.push_back(p);
  std::error_code ec;
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (fs::create_directory(*it, ec) && report) report(WithSlash(it->string()), true);
  }
}

// List drops any entry that is neither, such as a dangling link or a link to a folder.
struct Entry {
  std::string name;
  bool folder = false;  // a real folder, not a link to one
  bool file = false;    // anything else that exists: a file or a link to a file
};

// The entries of a folder, sorted by name; none when it cannot be read.
std::vector<Entry> List(const std::string& folder) {
  std::vector<Entry> entries;
  std::error_code ec;
  // An error while opening or advancing ends the listing quietly, keeping what was read so far.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code sec;
    // symlink_status decides folder, so links never count as folders; status decides file, so a
    // link to a file is handled like the file.
    const fs::file_status own = it->symlink_status(sec);
    const fs::file_status target = it->status(sec);
    Entry e{it->path().filename().string()};
    e.folder = fs::is_directory(own);
    e.file = !fs::is_directory(target) && fs::exists(target);
    if (e.folder || e.file) entries.push_back(std::move(e));
  }
  // Sorting fixes the order of the work and the reports, whatever order the file system returns.
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return a.name < b.name; });
  return entries;
}

// Only ASCII A–Z fold; other bytes must match exactly.
bool CharEquals(char a, char b) {
  const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
  return lower(a) == lower(b);
}

// Greedy match that backtracks only to the last "*". On a mismatch the star takes one more name
// character and matching resumes after it. For "a*c" on "abc": a matches, the star is remembered
// at n=1, b fails against c so the star swallows b, then c matches. Trailing stars are skipped,
// and the pattern must be used up.
bool Glob(std::string_view name, std::string_view pattern) {
  size_t n = 0, p = 0, starP = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || CharEquals(pattern[p], name[n]))) {
      ++n;
      ++p;
    } else if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (starP != std::string_view::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*')
    ++p;
  return p == pattern.size();
}

// Holds patterns_ and report_ by reference, so the caller's vector and callback must outlive the
// walker; CopyWalk keeps it only for one call.
class CopyWalker {
 public:
  CopyWalker(TXUIFileOptions options, const std::vector<std::string>& patterns, bool subFolders,
             const TXCopyReport& report)
      : options_(options), patterns_(patterns), subFolders_(subFolders), report_(report) {}

  // Subfolders come before this folder's files. Each pattern then scans all entries, so a file
  // matching two patterns is offered to CopyWithCheck once per pattern.
  bool Walk(const std::string& target, const std::string& source) {
    const std::string tf = WithSlash(target);
    const std::string sf = WithSlash(source);
    // Listed before the target is made: a new target inside the source is
    // not among the entries to copy.
    const std::vector<Entry> entries = List(sf);
    MakeFolders(tf, report_);
    // root_ is the first target folder, set once. Skipping a source subfolder that is that folder
    // keeps a target inside the source from being copied into itself again and again.
    if (root_.empty()) root_ = tf;
    bool ok = true;
    if (subFolders_) {
      for (const Entry& e : entries) {
        if (!e.folder || SameFile(sf + e.name, root_)) continue;
        if (!Walk(tf + e.name, sf + e.name)) ok = false;
      }
    }
    for (const std::string& pattern : patterns_) {
      for (const Entry& e : entries) {
        if (!e.file || !MatchesPattern(e.name, pattern)) continue;
        std::string file = tf + e.name;
        // CopyWithCheck may change `file` when the user renames, so the report gets the name
        // actually written.
        if (CopyWithCheck(options_, file, sf + e.name)) {
          if (report_) report_(file, false);
        } else {
          ok = false;
        }
      }
    }
    return ok;
  }

 private:
  TXUIFileOptions options_;
  const std::vector<std::string>& patterns_;
  bool subFolders_;
  const TXCopyReport& report_;
  std::string root_;
};

// Same shape as the copy walk: one listing, subfolders first, then each pattern over the entries.
// A failure is recorded and the rest still runs.
bool DeleteWalkIn(const std::string& folder, const std::vector<std::string>& patterns,
                  bool subFolders) {
  const std::string f = WithSlash(folder);
  const std::vector<Entry> entries = List(f);
  bool ok = true;
  if (subFolders) {
    for (const Entry& e : entries) {
      if (e.folder && !DeleteWalkIn(f + e.name, patterns, true)) ok = false;
    }
  }
  for (const std::string& pattern : patterns) {
    for (const Entry& e : entries) {
      if (e.file && MatchesPattern(e.name, pattern) && !DeleteInstallFile(f + e.name)) ok = false;
    }
  }
  return ok;
}

// Lists the folder again for each find pattern, so files renamed by an earlier pattern are seen
// under their new names. MoveWithCheck then treats a file that is already its own target as
// success.
bool RenameWalkIn(TXUIFileOptions options, const std::string& folder,
                  const std::vector<std::string>& find, const std::vector<std::string>& extensions,
                  bool subFolders) {
  const std::string f = WithSlash(folder);
  bool ok = true;
  if (subFolders) {
    for (const Entry& e : List(f)) {
      if (e.folder && !RenameWalkIn(options, f + e.name, find, extensions, true)) ok = false;
    }
  }
  for (size_t k = 0; k < find.size(); ++k) {
    // Only the extension of the extension pattern is used: "*.bak" gives ".bak", and a pattern
    // without a dot gives "", which strips the extension.
    const std::string extension = ExtensionOf(extensions[k]);
    for (const Entry& e : List(f)) {
      if (!e.file || !MatchesPattern(e.name, find[k])) continue;
      if (extension.find_first_of("*?") != std::string::npos) {
        ok = false;  // a wildcard is not an extension a file can have
        continue;
      }
      std::string target = f + ChangeExtension(e.name, extension);
      if (!MoveWithCheck(options, target, f + e.name)) ok = false;
    }
  }
  return ok;
}

}  // namespace

std::string DateTimeText(TDateTime time) {
  if (time.Value == 0) return {};
  // Value holds days with fractions. Subtracting kUnixEpochDays and scaling by 86400 gives
  // seconds, rounded: 25569.5 becomes 43200, shown as "1970-01-01 12:00:00".
  constexpr double kUnixEpochDays = 25569.0;
  const auto seconds =
      static_cast<std::time_t>(std::llround((time.Value - kUnixEpochDays) * 86400));
  std::tm tm{};
  // A value gmtime_r cannot break down gives empty text.
  if (!gmtime_r(&seconds, &tm)) return {};
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
  return text;
}

bool CheckOverwrite(TXUIFileOptions options, std::string& target, const TXNewFileInfo& file) {
  target = NativePath(target);
  // A missing target is allowed without asking and is left untouched.
  if (!Exists(target)) return true;
  const TFileVersion existing = TFileVersion::FromFile(target);
  const TDateTime existingTime = GetFileLastWriteTime(target);
  const TFileVersion source = TFileVersion::FromText(file.Version);
  bool allowed = true;
  bool ask = false;
  // optfNone replaces freely and optfFailIfExists never does; optfConfirmOverwrite and optfRename
  // always ask; the two version options compare the files.
  switch (options) {
    case optfNone:
      break;
    case optfFailIfExists:
      allowed = false;
      break;
    case optfConfirmOverwrite:
    case optfRename:
      allowed = false;
      ask = true;
      break;
    case optfIfNewer:
    case optfConfirmIfOlder:
      // Unless both files have versions, times decide, and an unknown time on either side allows
      // the write. Otherwise IsNewerVersion decides with the protected release. Example: new time
      // 45000 against existing 44000 is allowed.
      if (source.IsEmpty() || existing.IsEmpty()) {
        allowed = file.Time.Value == 0 || existingTime.Value == 0 ||
                  file.Time.Value >= existingTime.Value;
      } else {
        allowed = IsNewerVersion(existing, TFileVersion::FromText(file.ProtectedRelease), source);
      }
      // optfConfirmIfOlder asks only when the comparison refused, while optfIfNewer refuses
      // without asking.
      ask = options == optfConfirmIfOlder && !allowed;
      break;
  }
  if (ask) {
    const std::string old =
        LgFormat(kLgExistingFile, {target, existing.ToText(), DateTimeText(existingTime)});
    const std::string fresh = LgFormat(kLgNewFile, {file.Version, DateTimeText(file.Time)});
    TXMessageRequest question{LgText(kLgMessageCaption), {}, TXDialogIcon::Question};
    if (options == optfRename) {
      question.Text = old + fresh;
      question.Buttons = TXButtons::RenameOverwriteCancel;
      question.Default = TXAnswer::Rename;
      question.Unattended = TXAnswer::Cancel;  // keeps the user's file
      switch (AskUser(question)) {
        case TXAnswer::Rename:
          // Cancelling the name prompt refuses the write; a given name is free, so nothing is
          // overwritten.
          allowed = AskNewName(target);
          break;
        case TXAnswer::Overwrite:
          allowed = true;
          break;
        default:
          allowed = false;
      }
    } else {
      question.Text = old + "\r\n" + fresh;
      question.Buttons = TXButtons::YesNo;
      question.Default = TXAnswer::Yes;
      question.Unattended = TXAnswer::No;  // keeps the user's file
      allowed = AskUser(question) == TXAnswer::Yes;
    }
  }
  // Exists is checked again because a renamed target does not exist yet and has no attributes to
  // clear.
  if (allowed && Exists(target)) ClearFileAttributes(target);
  return allowed;
}

void DeleteHelpIndexFiles(std::string_view path) {
  const std::string file = NativePath(path);
  if (!SameText(ExtensionOf(NamePart(file)), ".hlp")) return;
  const std::string base = ChangeExtension(file, "");
  std::error_code ec;
  // Both letter cases of each companion are tried for file systems that tell case apart. A folder
  // with a companion's name stays, and a failed removal is ignored.
  for (const char* companion : {".GID", ".FTS", ".gid", ".fts"}) {
    if (!IsFolder(base + companion)) fs::remove(base + companion, ec);
  }
}

bool DeleteInstallFile(std::string_view path) {
  const std::string file = NativePath(path);
  // Companions go before the existence check, so they are removed even when the help file is
  // already gone.
  DeleteHelpIndexFiles(file);
  std::error_code ec;
  if (!Exists(file)) return true;
  if (IsFolder(file)) return false;
  // A link is removed itself, and its target's attributes are left untouched.
  if (!fs::is_symlink(fs::symlink_status(file, ec))) ClearFileAttributes(file);
  return fs::remove(file, ec) && !ec;
}

bool CopyWithCheck(TXUIFileOptions options, std::string& target, std::string_view source) {
  const std::string from = NativePath(source);
  target = NativePath(target);
  // Copying a file onto itself does nothing a reader could find.
  if (Exists(target) && SameFile(from, target)) return false;
  const TFileVersion version = TFileVersion::FromFile(from);
  const std::string versionText = version.IsEmpty() ? std::string() : version.ToText();
  // CheckOverwrite judges the copy by the source's own time and version, with no protected
  // release.
  if (!CheckOverwrite(options, target, {{}, GetFileLastWriteTime(from), versionText})) {
    return false;
  }
  std::error_code ec;
  // Errors here are not checked; if the folder is still missing, the copy fails and returns false.
  fs::create_directories(fs::path(target).parent_path(), ec);
  return CopyFileReplacing(from, target);
}

bool MoveWithCheck(TXUIFileOptions options, std::string& target, std::string_view source) {
  const std::string from = NativePath(source);
  target = NativePath(target);
  if (!Exists(from)) return false;
  // Renaming a file to itself (a name that differs only in letter case on a
  // file system that ignores it, a file listed again after its rename):
  // replacing the "existing target" would delete the source.
  if (Exists(target) && SameFile(from, target)) return true;
  const TFileVersion version = TFileVersion::FromFile(from);
  const std::string versionText = version.IsEmpty() ? std::string() : version.ToText();
  if (!CheckOverwrite(options, target, {{}, GetFileLastWriteTime(from), versionText})) {
    return false;
  }
  std::error_code ec;
  // A plain rename replaces an existing target in one step. Only across file systems does it copy
  // and then delete the source, and a failed delete returns false with both files present.
  fs::rename(from, target, ec);
  if (!ec) return true;
  if (ec != std::errc::cross_device_link) return false;
  if (!CopyFileReplacing(from, target)) return false;
  return fs::remove(from, ec) && !ec;
}

// The loop runs once past the last ";", so "a;;b" gives "a", "", "b". Each part is trimmed, and
// "a;" and an empty filter lose their empty last part.
std::vector<std::string> SplitPatterns(std::string_view filter) {
  std::vector<std::string> patterns;
  size_t start = 0;
  while (start <= filter.size()) {
    const size_t end = std::min(filter.find(';', start), filter.size());
    patterns.emplace_back(Trim(filter.substr(start, end - start)));
    start = end + 1;
  }
  if (!patterns.empty() && patterns.back().empty()) patterns.pop_back();
  return patterns;
}

bool MatchesPattern(std::string_view name, std::string_view pattern) {
  // An empty pattern never matches. "*.*" fails Glob on "README", but the ".*" rule retries with
  // "*" and matches; "data.*" matches "data" the same way.
  if (pattern.empty()) return false;
  if (Glob(name, pattern)) return true;
  return pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*" &&
         name.find('.') == std::string_view::npos &&
         Glob(name, pattern.substr(0, pattern.size() - 2));
}

bool CopyWalk(TXUIFileOptions options, std::string_view targetFolder, std::string_view sourceFolder,
              const std::vector<std::string>& patterns, bool subFolders,
              const TXCopyReport& report) {
  CopyWalker walker(options, patterns, subFolders, report);
  // NativePath runs once here, and the walker joins the native paths it gets.
  return walker.Walk(NativePath(targetFolder), NativePath(sourceFolder));
}

bool DeleteWalk(std::string_view folder, const std::vector<std::string>& patterns,
                bool subFolders) {
  return DeleteWalkIn(NativePath(folder), patterns, subFolders);
}

bool RenameWalk(TXUIFileOptions options, std::string_view folder,
                const std::vector<std::string>& findPatterns,
                const std::vector<std::string>& extensionPatterns, bool subFolders) {
  // Checked before anything moves, so a bad filter changes nothing; extension patterns beyond the
  // find patterns are ignored.
  if (findPatterns.size() > extensionPatterns.size()) {
    throw std::invalid_argument("the rename filter of " + std::string(folder) +
                                " gives no extension for the pattern \"" +
                                findPatterns[extensionPatterns.size()] + "\"");
  }
  return RenameWalkIn(options, NativePath(folder), findPatterns, extensionPatterns, subFolders);
}

}  // namespace velmora
