#include "install/UndoLog.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <unordered_map>
#include <variant>
#include <vector>

#include "core/ErrorState.h"
#include "core/Text.h"
#include "install/PackageFiler.h"
#include "install/RunLog.h"
#include "install/UninstallRegistration.h"
#include "platform/Files.h"
#include "platform/PathMacros.h"
#include "platform/PlatformError.h"
#include "platform/Registry.h"

namespace velmora {
namespace fs = std::filesystem;
namespace {

// A hash over the simple properties that SameItem compares (a subset of them
// is enough: equal items hash equally), so that merging a large log with a
// large run does not compare every pair.
size_t ItemHash(const TXUICustomItem& item) {
  size_t h = std::hash<const void*>{}(&item.GetClass());
  const auto mix = [&h](size_t v) { h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2); };
  for (const PropertyInfo* p : item.GetClass().Properties()) {
    if (p->Kind() == PropertyKind::Object || p->Kind() == PropertyKind::Stream) continue;
    const PropertyValue value = p->Get(item);
    if (const auto* i = std::get_if<int64_t>(&value)) {
      mix(std::hash<int64_t>{}(*i));
    } else if (const auto* s = std::get_if<std::string>(&value)) {
      mix(std::hash<std::string>{}(*s));
    }
  }
  return h;
}

class TXRecordSet {
 public:
  // Adds the record unless an equal one is there; answers whether it was added.
  bool Add(const TXUICustomItem& item) {
    const size_t h = ItemHash(item);
    const auto [first, last] = records_.equal_range(h);
    for (auto it = first; it != last; ++it) {
      if (SameItem(it->second, &item)) return false;
    }
    records_.emplace(h, &item);
    return true;
  }

 private:
  std::unordered_multimap<size_t, const TXUICustomItem*> records_;
};

std::vector<std::unique_ptr<TObject>> TakeAll(TXUIObjectList& list) {
  std::vector<std::unique_ptr<TObject>> taken(static_cast<size_t>(list.Count()));
  for (auto it = taken.rbegin(); it != taken.rend(); ++it)
    *it = list.Extract(list.Count() - 1);
  return taken;
}

void NoteInRunLog(const std::string& line) {
  if (TXRunLog* log = CurrentRunLog()) log->Line(line);
  PlatformLog(line);
}

// The uninstall key whose command this run registered (the key of its
// "UninstallString" undo record) is pointed at `newLog`.
bool Reregister(const TXUndo& log, const TXUIAppItem& entry, const std::string& newLog) {
  for (int32_t i = 0; i < log.Items().Count(); ++i) {
    const auto* record = dynamic_cast<const TXUIDelRegValItem*>(log.Items().Items(i));
    if (!record || !SameText(record->ValueName, "UninstallString")) continue;
    try {
      TNxRegistry registry;
      registry.SetRootKey(record->RootID);
      if (!registry.OpenKey(record->KeyName, false)) return false;
      registry.WriteString("UninstallString", UninstallCommand(entry.UIExe, newLog));
      return true;
    } catch (const std::exception&) {
      return false;
    }
  }
  return true;
}

bool IsNameChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-';
}

// Whether `command` names the file `path` (ASCII letters without case): the
// path must stand on its own, not be inside a longer name or path.
bool NamesFile(const std::string& command, const std::string& path) {
  const std::string haystack = LowerCase(command);
  const std::string needle = LowerCase(path);
  for (size_t at = haystack.find(needle); at != std::string::npos;
       at = haystack.find(needle, at + 1)) {
    const size_t end = at + needle.size();
    const bool startsFree = at == 0 || !(IsNameChar(haystack[at - 1]) || haystack[at - 1] == '/' ||
                                         haystack[at - 1] == '\\');
    const bool endsFree = end == haystack.size() || !IsNameChar(haystack[end]);
    if (startsFree && endsFree) return true;
  }
  return false;
}

}  // namespace

void MergeUndoRecords(TXUndo& log, TXUndo& earlier) {
  TXRecordSet seen;
  for (int32_t i = 0; i < log.Items().Count(); ++i) {
    if (const TXUICustomItem* record = log.Items().Items(i)) seen.Add(*record);
  }
  // Taken from the last earlier record to the first: of equal earlier
  // records the last one stays.
  std::vector<std::unique_ptr<TObject>> kept;
  while (earlier.Items().Count() > 0) {
    std::unique_ptr<TObject> obj = earlier.Items().Extract(earlier.Items().Count() - 1);
    const auto* record = dynamic_cast<const TXUICustomItem*>(obj.get());
    if (record && !seen.Add(*record)) continue;
    kept.push_back(std::move(obj));
  }
  std::vector<std::unique_ptr<TObject>> current = TakeAll(log.Items());
  for (auto it = kept.rbegin(); it != kept.rend(); ++it)
    log.Items().TXObjectList::Insert(log.Items().Count(), std::move(*it));
  for (auto& obj : current)
    log.Items().TXObjectList::Insert(log.Items().Count(), std::move(obj));
}

std::string FreeSiblingName(const std::string& path) {
  const fs::path p(path);
  const std::string stem = p.stem().string();
  const std::string ext = p.extension().string();
  std::error_code ec;
  for (int n = 1;; ++n) {
    const fs::path candidate = p.parent_path() / (stem + "_" + std::to_string(n) + ext);
    if (!fs::exists(fs::symlink_status(candidate, ec))) return candidate.string();
  }
}

bool SaveUndoLog(TXUndo& log) {
  TXUIAppItem& entry = log.AppItems().First();
  std::string file = entry.UILog;
  if (Trim(file).empty()) {
    SetError(errc::WriteFailed, 0, "the application entry names no undo log file");
    return false;
  }
  // A relative name would land in whatever folder the installer runs in,
  // where the uninstaller would not find it.
  if (!fs::path(NativePath(file)).is_absolute()) {
    SetError(errc::WriteFailed, 0, "the undo log " + file + " is not an absolute path");
    return false;
  }
  bool moved = false;
  std::error_code ec;
  if (fs::exists(fs::symlink_status(file, ec))) {
    auto earlier = New<TXUndo>();
    if (LoadUndoLogFile(file, *earlier)) {
      MergeUndoRecords(log, *earlier);
    } else {
      // The earlier installation's records are in that file and nowhere else:
      // keep it as it is and give this run's log a name of its own.
      const TXErrorData why = LastErrorData();
      const std::string beside = FreeSiblingName(file);
      for (int32_t i = 0; i < log.Items().Count(); ++i) {
        auto* record = dynamic_cast<TXUIDelFileItem*>(log.Items().Items(i));
        if (record && record->IsUndo && record->FileName == file) record->FileName = beside;
      }
      entry.UILog = beside;
      NoteInRunLog("undo log " + file + " could not be read (error " + std::to_string(why.Code) +
                   (why.Text.empty() ? "" : ": " + why.Text) +
                   "); it is kept, and this installation's undo log is " + beside);
      file = beside;
      moved = true;
    }
  }
  // A log whose folder is missing could never be written: the folder is made.
  fs::create_directories(fs::path(file).parent_path(), ec);
  if (!SaveUndoLogFile(file, log)) return false;
  if (moved && !Reregister(log, entry, file)) {
    NoteInRunLog("the uninstall entry could not be pointed at the undo log " + file);
  }
  return true;
}

void CleanRunKey(const TXUndo& log) {
  try {
    std::vector<std::string> files;
    std::vector<std::string> ownValues;
    for (int32_t i = log.Items().Count() - 1; i >= 0; --i) {
      const TXUICustomItem* record = log.Items().Items(i);
      if (const auto* del = dynamic_cast<const TXUIDelFileItem*>(record)) {
        std::string path = ExpandPath(del->FileName);
        if (!Trim(path).empty()) files.push_back(std::move(path));
      } else if (const auto* value = dynamic_cast<const TXUIDelRegValItem*>(record)) {
        if (value->RootID == HKEY_CURRENT_USER && SameText(Trim(value->KeyName), kRunKey))
          ownValues.push_back(value->ValueName);
      }
    }
    if (files.empty()) return;
    TNxRegistry registry;
    registry.SetRootKey(HKEY_CURRENT_USER);
    if (!registry.OpenKey(kRunKey, false)) return;
    for (const std::string& name : registry.GetValueNames()) {
      if (std::any_of(ownValues.begin(), ownValues.end(),
                      [&](const std::string& own) { return SameText(own, name); }))
        continue;
      std::string command;
      try {
        command = registry.ReadString(name);
      } catch (const std::exception&) {
        continue;
      }
      if (command.empty()) continue;
      for (const std::string& file : files) {
        if (NamesFile(command, file)) {
          registry.DeleteValue(name);
          break;
        }
      }
    }
    registry.CloseKey();
  } catch (const std::exception&) {
    // Cleaning the Run key is a courtesy before the uninstall; it never fails.
  }
}

void TXUndoLogWriter::RegisterUninstall(TXInstall& script, const TXUIAppItem& entry, TXUndo& log,
                                        const std::vector<std::string>& existingKeys, HKEY root) {
  velmora::RegisterUninstall(script, entry, log, existingKeys, root);
}

bool TXUndoLogWriter::SaveUndoLog(TXUndo& log) {
  return velmora::SaveUndoLog(log);
}

void TXUndoLogWriter::CleanRunKey(TXUndo& log) {
  velmora::CleanRunKey(log);
}

void UseUndoLogs() {
  static TXUndoLogWriter writer;
  SetUndoLogWriter(&writer);
}

}  // namespace velmora
