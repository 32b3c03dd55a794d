// What each item does when it is executed, and the undo record it yields.
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <system_error>

#include "core/ErrorState.h"
#include "core/Text.h"
#include "install/FileActions.h"
#include "install/InstallContext.h"
#include "install/Items.h"
#include "platform/Files.h"
#include "platform/PathMacros.h"
#include "platform/Registry.h"
#include "platform/Shell.h"
#include "platform/Windows.h"
#include "store/ReplacingFile.h"

namespace velmora {

namespace fs = std::filesystem;

namespace {

bool FolderExists(const std::string& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

bool PathExists(const std::string& path) {
  std::error_code ec;
  // symlink_status is used so that a dangling link still counts as something present at the path.
  return fs::exists(fs::symlink_status(path, ec));
}

// Nothing at the path, not even a dangling link. A path that cannot be
// examined (a folder on the way is not readable) is not gone.
bool IsGone(const std::string& path) {
  std::error_code ec;
  return fs::symlink_status(path, ec).type() == fs::file_type::not_found;
}

// Creates the folder with its parents; an existing folder is success.
bool MakeFolder(const std::string& folder) {
  // An empty path fails here instead of being passed to create_directories.
  if (folder.empty()) return false;
  std::error_code ec;
  fs::create_directories(folder, ec);
  // create_directories returns false for a folder that already exists, so success is judged by
  // whether a folder is there afterwards.
  return FolderExists(folder);
}

// Removes a folder when it is empty; false when it is missing, not empty or
// not a folder.
bool RemoveEmptyFolder(const std::string& folder) {
  std::error_code ec;
  // Because of symlink_status, a link that points to a folder is not treated as a folder and is
  // left alone.
  if (!fs::is_directory(fs::symlink_status(folder, ec))) return false;
  // A folder that still has contents makes remove report an error code, which gives false.
  return fs::remove(folder, ec) && !ec;
}

void MakeParentFolder(const std::string& file) {
  std::error_code ec;
  fs::create_directories(fs::path(file).parent_path(), ec);
}

// Programs need their execute bits, which a package does not carry: a file
// that starts like an executable or a script gets them where it can be read.
void MarkExecutable(const std::string& file) {
  // The buffer is zeroed so that a file shorter than four bytes, or one that cannot be opened,
  // matches neither header.
  char head[4] = {};
  {
    std::ifstream in(file, std::ios::binary);
    in.read(head, sizeof head);
  }
  // Checks for the ELF header or a "#!" first line.
  const bool program = (head[0] == 0x7F && head[1] == 'E' && head[2] == 'L' && head[3] == 'F') ||
                       (head[0] == '#' && head[1] == '!');
  if (!program) return;
  std::error_code ec;
  const fs::perms perms = fs::status(file, ec).permissions();
  fs::perms add = fs::perms::none;
  // Execute is added only for the classes that may read the file, so mode 0640 becomes 0750.
  if ((perms & fs::perms::owner_read) != fs::perms::none) add |= fs::perms::owner_exec;
  if ((perms & fs::perms::group_read) != fs::perms::none) add |= fs::perms::group_exec;
  if ((perms & fs::perms::others_read) != fs::perms::none) add |= fs::perms::others_exec;
  // A failure to change the permissions is ignored, and the write still counts as done.
  fs::permissions(file, add, fs::perm_options::add, ec);
}

// Writes a file through a fresh sibling, so a failed write leaves an
// existing file as it was. Error 30 naming the file on failure.
template <class Fill>
bool WriteInstallFile(const std::string& target, Fill fill) {
  try {
    MakeParentFolder(target);
    TXReplacingFile out(target);
    fill(out.Stream());
    out.Commit();
  } catch (const std::exception&) {
    SetError(errc::FileNotWritten, 0, target);
    return false;
  }
  // This runs only after Commit succeeded; a write that threw has already returned false.
  MarkExecutable(target);
  return true;
}

// A whole number of the text; none when it is not one.
std::optional<int64_t> IntegerOf(std::string_view text) {
  text = Trim(text);
  // from_chars takes no "+" sign, so it is stripped first. "+12" gives 12, " 7 " gives 7, and "7x"
  // gives no value.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// "3.05" is 3 + 5/100: the whole number and the digits after the point, each
// 0 when unreadable.
double DecimalOf(std::string_view text) {
  text = Trim(text);
  const size_t dot = text.find('.');
  const std::string_view whole = text.substr(0, dot);
  // For "-0.5" the whole part reads as 0, so the sign has to be taken from the text further down.
  const double integer = static_cast<double>(IntegerOf(whole).value_or(0));
  double fraction = 0;
  if (dot != std::string_view::npos) {
    const std::string_view digits = text.substr(dot + 1);
    // Only a tail made entirely of digits counts, so "3.0x" and "3." both give 3.
    if (!digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos) {
      double scale = 1;
      for (char c : digits) {
        scale /= 10;
        fraction += (c - '0') * scale;
      }
    }
  }
  const bool negative = !whole.empty() && whole.front() == '-';
  // "-3.05" gives -3 - 0.05 = -3.05, and "-0.5" gives 0 - 0.5 = -0.5.
  return negative ? integer - fraction : integer + fraction;
}

}  // namespace

// ---------------------------------------------------------------- folders

bool TXUIFolderItem::Run(TXUndoRecords& undo) {
  const std::string folder = NativePath(FolderName);
  bool made = false;
  // An exception from creating the folder counts as failure, the same as a folder that is missing
  // afterwards.
  try {
    made = MakeFolder(folder);
  } catch (...) {
  }
  if (!made) {
    SetError(errc::FolderNotCreated, 0, FolderName);
    return false;
  }
  // The undo record removes the folder only when it is empty, so files added to it later keep it
  // in place.
  undo.push_back(TXUIDelFolderItem::Make(FolderName, eoIgnore, UndoOrigin()));
  return true;
}

bool TXUIDelFolderItem::Run(TXUndoRecords&) {
  const std::string folder = NativePath(FolderName);
  // A folder that still has contents fails. When nothing is at the path, the result is left to
  // AlreadyGone.
  return RemoveEmptyFolder(folder) || (IsGone(folder) && AlreadyGone());
}

// ---------------------------------------------------------------- files

bool TXUIFileItem::Run(TXUndoRecords& undo) {
  std::string target = FileName;
  // CheckOverwrite applies Options and may change target. That is why target is a copy of
  // FileName, and why the undo record below names target. The version check receives the protected
  // release along with the packaged time and version.
  if (!CheckOverwrite(Options, target,
                      {ProtectedRelease, data_->TimeStamp, std::string_view(data_->Version)})) {
    return false;
  }
  // When something is already at the path, its help index files are deleted before the new file is
  // written.
  if (PathExists(target)) DeleteHelpIndexFiles(target);
  const bool written = WriteInstallFile(target, [this](TStream& out) {
    // When a source stream is set, it supplies the bytes; otherwise the packaged data does.
    if (source_) {
      source_->CopyTo(out);
    } else {
      const auto bytes = data_->DataStream().Bytes();
      out.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    }
  });
  if (!written) return false;
  // A time stamp of 0 means none was packaged, so the file keeps the write time it just got.
  if (data_->TimeStamp.Value != 0) SetFileLastWriteTime(target, data_->TimeStamp);
  if (!data_->Version.empty()) WriteFileVersion(target, data_->Version);
  undo.push_back(TXUIDelFileItem::Make(target, eoIgnore, UndoOrigin()));
  return true;
}

bool TXUITextFileItem::Run(TXUndoRecords& undo) {
  std::string target = FileName;
  // A text file carries no version or time, so the overwrite check gets empty version information.
  if (!CheckOverwrite(Options, target, {})) return false;
  const bool written = WriteInstallFile(target, [this](TStream& out) {
    out.WriteBuffer(ResolvedText.data(), static_cast<int64_t>(ResolvedText.size()));
  });
  if (!written) return false;
  undo.push_back(TXUIDelFileItem::Make(target, eoIgnore, UndoOrigin()));
  return true;
}

bool TXUICopyFileItem::Run(TXUndoRecords& undo) {
  // The undo record names FileName, the copy's destination; the source file is not recorded.
  if (!CopyWithCheck(Options, FileName, SourceName)) return false;
  undo.push_back(TXUIDelFileItem::Make(FileName, eoIgnore, UndoOrigin()));
  return true;
}

bool TXUIRenameFileItem::Run(TXUndoRecords&) {
  // A rename yields no undo record, so the uninstall does not move the file back.
  return MoveWithCheck(Options, FileName, SourceName);
}

bool TXUIDelFileItem::Run(TXUndoRecords&) {
  // The check happens before the delete because afterwards the path is gone either way. A file
  // that was already missing then reports through AlreadyGone.
  const bool gone = IsGone(NativePath(FileName));
  if (!DeleteInstallFile(FileName)) return false;
  return gone ? AlreadyGone() : true;
}

bool TXUIExecuteItem::Run(TXUndoRecords&) {
  // The file and working folder are converted to native paths; Parameters is passed as it stands.
  return RunAndWait(NativePath(FileName), Parameters, NativePath(WorkingFolder), RunMinimized);
}

// ---------------------------------------------------------------- file walks

bool TXUICopyFilesItem::Run(TXUndoRecords& undo) {
  // The origin is computed once and shared by every record the walk yields.
  const TXItemOrigin origin = UndoOrigin();
  // One record per folder made and per file copied: the uninstall removes
  // what this copy made, not what was there before or was saved later.
  return CopyWalk(Options, FolderName, SourceFolder, SplitPatterns(Filter), IncludeSubFolders,
                  [&](const std::string& path, bool isFolder) {
                    if (isFolder) {
                      undo.push_back(TXUIDelFolderItem::Make(path, eoIgnore, origin));
                    } else {
                      undo.push_back(TXUIDelFileItem::Make(path, eoIgnore, origin));
                    }
                  });
}

bool TXUIDelFilesItem::Run(TXUndoRecords&) {
  // Deleting files yields no undo record.
  return DeleteWalk(FolderName, SplitPatterns(Filter), IncludeSubFolders);
}

bool TXUIRenameFilesItem::Run(TXUndoRecords&) {
  return RenameWalk(Options, FolderName, SplitPatterns(SourceFilter), SplitPatterns(Filter),
                    IncludeSubFolders);
}

// ---------------------------------------------------------------- groups and shortcuts

bool TXUIGroupItem::Run(TXUndoRecords& undo) {
  const std::string special = SpecialFolderPath(FolderID);
  const std::string group = special + NativePath(GroupName);
  bool made = false;
  try {
    // Without its special folder the group would land relative to the
    // current folder.
    made = !special.empty() && MakeFolder(group);
  } catch (...) {
  }
  if (!made) {
    SetError(errc::FolderNotCreated, 0, group);
    return false;
  }
  undo.push_back(TXUIDelFolderItem::Make(group, eoIgnore, UndoOrigin()));
  return true;
}

bool TXUIDelGroupItem::Run(TXUndoRecords&) {
  const std::string special = SpecialFolderPath(FolderID);
  if (special.empty()) return false;
  const std::string group = special + NativePath(GroupName);
  return RemoveEmptyFolder(group) || (IsGone(group) && AlreadyGone());
}

bool TXUIIconItem::Run(TXUndoRecords& undo) {
  // When the wizard left the desktop option off, a desktop icon is skipped: it succeeds and leaves
  // no undo record.
  if (IsDesktop && !InstallContext().CreateDesktopShortcut) return true;
  const std::string special = SpecialFolderPath(FolderID);
  const std::string link = special + NativePath(LinkName);
  try {
    // Throwing here sends a missing special folder to the same FileNotWritten error as a failed
    // CreateShortcut.
    if (special.empty()) throw std::runtime_error("no special folder " + std::to_string(FolderID));
    CreateShortcut(link, Description, NativePath(FileName), IconIndex, {},
                   NativePath(WorkingFolder), Parameters);
  } catch (const std::exception&) {
    SetError(errc::FileNotWritten, 0, link);
    return false;
  }
  // The record names ShortcutFilePath(link), the same mapping that TXUIDelIconItem applies, so the
  // uninstall looks for the same file.
  undo.push_back(TXUIDelFileItem::Make(ShortcutFilePath(link), eoIgnore, UndoOrigin()));
  return true;
}

bool TXUIDelIconItem::Run(TXUndoRecords&) {
  const std::string special = SpecialFolderPath(FolderID);
  // Without its special folder the item fails rather than look for the shortcut relative to the
  // current folder.
  if (special.empty()) return false;
  const std::string file = ShortcutFilePath(special + NativePath(LinkName));
  // A shortcut that is not there reports through AlreadyGone instead of attempting the remove.
  if (IsGone(file)) return AlreadyGone();
  std::error_code ec;
  return fs::remove(file, ec) && !ec;
}

// ---------------------------------------------------------------- extended ini

// There is no extended ini store: writing reports a failure that needs no
// message, deleting has nothing to do.
bool TXUIXIniItem::Run(TXUndoRecords&) {
  return false;
}

// ---------------------------------------------------------------- registry

HKEY TXUICustomRegItem::EffectiveRoot() {
  // The chosen root is written back into RootID. Undo records built from RootID afterwards
  // therefore name the hive that was actually written. For example, HKEY_LOCAL_MACHINE without
  // AllUsersRegistry is recorded as HKEY_CURRENT_USER.
  if (RootID == HKEY_LOCAL_MACHINE && !InstallContext().AllUsersRegistry) {
    RootID = HKEY_CURRENT_USER;
  }
  return RootID;
}

bool TXUIRegKeyItem::Run(TXUndoRecords& undo) {
  const std::string key(Trim(KeyName));
  // A key name that is empty after trimming fails before the registry is opened.
  if (key.empty()) return false;
  try {
    TNxRegistry registry;
    registry.SetRootKey(EffectiveRoot());
    const bool existed = registry.KeyExists(key);
    // With optrFailIfExists, an existing key fails the item; with any other option an existing key
    // is simply opened.
    if (existed && Options == optrFailIfExists) return false;
    if (!registry.CreateKey(key)) return false;
    // A key that was there before (a vendor key other products share) is
    // not this installation's to delete.
    if (!existed) {
      // The record is made with saveUndo false, so running it during an uninstall keeps no records
      // of its own.
      undo.push_back(TXUIDelRegKeyItem::Make(RootID, key, Options, eoIgnore, false, UndoOrigin()));
    }
    return true;
  } catch (...) {
    return false;
  }
}

bool TXUIDelRegKeyItem::Run(TXUndoRecords&) {
  const std::string key(Trim(KeyName));
  if (key.empty()) return false;
  try {
    TNxRegistry registry;
    registry.SetRootKey(EffectiveRoot());
    // The key is checked first only when RootID has a root name; otherwise DeleteKey alone decides
    // the result.
    if (!RootKeyName(RootID).empty() && !registry.KeyExists(key)) return AlreadyGone();
    return registry.DeleteKey(key);
  } catch (...) {
    return false;
  }
}

bool TXUIRegValItem::Run(TXUndoRecords& undo) {
  const std::string key(Trim(KeyName));
  if (key.empty()) return false;
  try {
    TNxRegistry registry;
    registry.SetRootKey(EffectiveRoot());
    // A key that cannot be opened fails the item before any value is checked or written.
    if (!registry.OpenKey(key, true)) return false;
    if (Options == optrFailIfExists && registry.ValueExists(ValueName)) return false;
    switch (ValueType) {
      case optrBoolean: {
        const std::string_view text = Trim(Value);
        bool on = false;
        // Text starting with "T" or "t" is true and text starting with "F" or "f" is false. Other
        // text is read as an integer, so "1" is true while "0" and "yes" are false. Empty text is
        // false.
        if (!text.empty() && (text.front() == 'T' || text.front() == 't')) {
          on = true;
        } else if (!text.empty() && text.front() != 'F' && text.front() != 'f') {
          on = IntegerOf(text).value_or(0) != 0;
        }
        registry.WriteBool(ValueName, on);
        break;
      }
      case optrString:
        registry.WriteString(ValueName, Value);
        break;
      case optrFloat:
        registry.WriteFloat(ValueName, DecimalOf(Value));
        break;
      case optrInteger:
        // Unreadable text writes 0, and the 64-bit value is narrowed to 32 bits.
        registry.WriteInteger(ValueName, static_cast<int32_t>(IntegerOf(Value).value_or(0)));
        break;
      case optrDate:
        // Only a whole number is read, so "45000.5" writes 0.
        registry.WriteDate(ValueName, TDateTime{static_cast<double>(IntegerOf(Value).value_or(0))});
        break;
      case optrTime:
        // The value is read as the digits after a point: "5" becomes "0.5" and gives 0.5. "5.2"
        // becomes "0.5.2", whose tail is not all digits, so it gives 0.
        registry.WriteTime(ValueName, TDateTime{DecimalOf("0." + std::string(Trim(Value)))});
        break;
      case optrDateTime:
        registry.WriteDateTime(ValueName, TDateTime{DecimalOf(Value)});
        break;
    }
    registry.CloseKey();
    // Unlike the key item, a value that existed before is recorded as well, so the uninstall
    // deletes it.
    undo.push_back(TXUIDelRegValItem::Make(RootID, key, ValueName, eoIgnore, false, UndoOrigin()));
    return true;
  } catch (...) {
    return false;
  }
}

bool TXUIDelRegValItem::Run(TXUndoRecords&) {
  const std::string key(Trim(KeyName));
  if (key.empty()) return false;
  try {
    TNxRegistry registry;
    registry.SetRootKey(EffectiveRoot());
    // A missing key or a missing value reports through AlreadyGone, and nothing is deleted.
    if (!registry.OpenKey(key, false)) return AlreadyGone();
    if (!registry.ValueExists(ValueName)) return AlreadyGone();
    return registry.DeleteValue(ValueName);
  } catch (...) {
    return false;
  }
}

// ---------------------------------------------------------------- system

bool TXUISysParametersItem::Run(TXUndoRecords&) {
  constexpr uint32_t kSetDesktopWallpaper = 20;
  // The wallpaper action always passes an empty string with flags 3. Other actions pass no data
  // and take their flags from Options.
  if (Action == kSetDesktopWallpaper) {
    SystemParametersInfo(Action, uiParam, "", 3);
  } else {
    // optsUpdateIniFile gives 1, optsSendChange gives 2, and optsNone gives 0.
    const uint32_t flags = Options == optsUpdateIniFile ? 1 : (Options == optsSendChange ? 2 : 0);
    SystemParametersInfo(Action, uiParam, {}, flags);
  }
  // The result of SystemParametersInfo is not checked, so the item always succeeds.
  return true;
}

bool TXUISysProfilesItem::Run(TXUndoRecords&) {
  const auto orNone = [](const std::string& s) {
    // An empty key or value is passed as no value at all, not as an empty string.
    return s.empty() ? std::nullopt : std::optional<std::string_view>(s);
  };
  switch (ProfileType) {
    case optProfileSection:
      // Writing a whole section needs a non-empty Value, and the private variants also need a
      // FileName.
      return !SectionName.empty() && !Value.empty() && WriteProfileSection(SectionName, Value);
    case optProfileString:
      return !SectionName.empty() &&
             WriteProfileString(SectionName, orNone(KeyName), orNone(Value));
    case optPrivateProfileSection:
      return !SectionName.empty() && !Value.empty() && !FileName.empty() &&
             WritePrivateProfileSection(SectionName, Value, NativePath(FileName));
    case optPrivateProfileString:
      return !SectionName.empty() && !FileName.empty() &&
             WritePrivateProfileString(SectionName, orNone(KeyName), orNone(Value),
                                       NativePath(FileName));
  }
  // A profile type outside the four cases fails.
  return false;
}

bool TXUIMessageItem::Run(TXUndoRecords&) {
  // A message name is registered to obtain its number; without a name, WndMsg is used. A number of
  // 0 fails the item.
  const uint32_t msg = MsgName.empty() ? WndMsg : RegisterWindowMessage(MsgName);
  if (msg == 0) return false;
  // A broadcast sends empty class and title texts, whatever WndClass and WndTitle hold.
  const std::string_view cls = Broadcast ? std::string_view() : std::string_view(WndClass);
  const std::string_view title = Broadcast ? std::string_view() : std::string_view(WndTitle);
  // wParam passes through 32 unsigned bits first, so -1 becomes 0xFFFFFFFF instead of being
  // sign-extended; lParam keeps its sign.
  const auto w = static_cast<uintptr_t>(static_cast<uint32_t>(wParam));
  const auto l = static_cast<intptr_t>(lParam);
  switch (Options) {
    case optmSend:
      SendToWindows(cls, title, msg, w, l);
      break;
    case optmSendTimeout:
      SendToWindowsTimeout(cls, title, msg, w, l, Timeout, 0);
      break;
    case optmPost:
      PostToWindows(cls, title, msg, w, l);
      break;
  }
  // The item succeeds whether or not any window received the message.
  return true;
}

}  // namespace velmora
