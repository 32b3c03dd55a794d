/*
 * Builds and parses the uninstaller's command line, chooses the name of an application's Uninstall
 * subkey, and appends to an install script the items that register the application.
 * ChooseUninstallKeyName keeps only the existing names that are the title or one of its "_i"
 * variants. It reuses the first of those whose UninstallString, read under `root`, names the same
 * log; otherwise it takes the first free name. RegisterUninstall then adds a key item, one value
 * item per display value and an undo-time record that deletes the log, each tagged with the
 * entry's LogIdx.
 */
#include "install/UninstallRegistration.h"

#include <algorithm>
#include <exception>

#include "core/Text.h"
#include "install/InstallContext.h"
#include "lang/LgTable.h"
#include "platform/Files.h"
#include "platform/PathMacros.h"

namespace velmora {
namespace {

constexpr std::string_view kFileMarker = "/file:\"";
// Joins title and counter in generated names, so title "App" gives "App_i1", "App_i2"; IsCandidate
// accepts any name that is the title followed by this marker, whatever comes after it.
constexpr std::string_view kCounterMarker = "_i";

// The English text of kLgInstallFolderLabel, for tools that run without the
// built-in language tables.
constexpr std::string_view kInstallFolderLabel = "Installation folder";

std::string KeyPath(std::string_view name) {
  return std::string(kUninstallKey) + "\\" + std::string(name);
}

// Letter case is ignored throughout: for title "App", the names "app", "APP_i3" and "App_iX" all
// pass, while "App2" and "Ap" do not.
bool IsCandidate(std::string_view name, std::string_view title) {
  if (SameText(name, title)) return true;
  const size_t prefix = title.size() + kCounterMarker.size();
  return name.size() >= prefix && SameText(name.substr(0, title.size()), title) &&
         SameText(name.substr(title.size(), kCounterMarker.size()), kCounterMarker);
}

// The candidate whose uninstall command names `log`; empty when none does
// or the registry cannot be read.
std::string KeyNamingLog(const std::vector<std::string>& candidates, std::string_view log,
                         HKEY root) {
  const std::string wanted = NativePath(log);
  try {
    TNxRegistry registry(KEY_READ);
    registry.SetRootKey(root);
    for (const std::string& name : candidates) {
      // A candidate key that cannot be opened ends the search with no reuse, so the candidates
      // after it are not examined and a new name is chosen.
      if (!registry.OpenKeyReadOnly(KeyPath(name))) return {};
      const std::string command =
          registry.ValueExists("UninstallString") ? registry.ReadString("UninstallString") : "";
      registry.CloseKey();
      if (command.empty()) continue;
      // Both paths go through NativePath and a case-insensitive compare, so a log named with other
      // separators or letter case still matches.
      if (SameText(NativePath(LogOfUninstallCommand(command)), wanted)) return name;
    }
  } catch (const std::exception&) {
    return {};
  }
  return {};
}

}  // namespace

std::string UninstallCommand(std::string_view uninstaller, std::string_view log) {
  std::string command = "\"";
  command += uninstaller;
  command += "\" ";
  command += kFileMarker;
  command += log;
  command += '"';
  return command;
}

std::string LogOfUninstallCommand(std::string_view command) {
  const size_t start = command.find(kFileMarker);
  if (start == std::string_view::npos) return {};
  const size_t from = start + kFileMarker.size();
  const size_t end = command.find('"', from);
  if (end == std::string_view::npos) return {};
  return std::string(command.substr(from, end - from));
}

std::string ChooseUninstallKeyName(std::string_view title, std::string_view log,
                                   const std::vector<std::string>& existingKeys, HKEY root) {
  std::vector<std::string> candidates;
  for (const std::string& name : existingKeys) {
    if (IsCandidate(name, title)) candidates.push_back(name);
  }
  // Reuse is tried first, so that reinstalling with the same log rewrites its own key rather than
  // adding another "_iN" key.
  if (std::string reused = KeyNamingLog(candidates, log, root); !reused.empty()) return reused;
  const auto taken = [&](std::string_view name) {
    return std::any_of(candidates.begin(), candidates.end(),
                       [&](const std::string& c) { return SameText(c, name); });
  };
  // Only candidates count as taken. For example, with candidates "App" and "app_i1" and no log
  // match, "App" and "App_i1" are both taken and the result is "App_i2".
  std::string name(title);
  for (int counter = 1; taken(name); ++counter)
    name = std::string(title) + std::string(kCounterMarker) + std::to_string(counter);
  return name;
}

std::string UIInfoText(const TXUIAppItem& entry, const std::string& name) {
  const TXStringCollection& info = entry.UIInfo();
  // A negative index means no text in the install language or any fallback, and the result is then
  // empty.
  const int32_t i = info.IndexOfLgIDFallback(name, InstallContext().InstallLgID, true);
  return i < 0 ? std::string() : info.Items(i)->s;
}

void RegisterUninstall(TXInstall& script, const TXUIAppItem& entry, TXUndo& log,
                       const std::vector<std::string>& existingKeys, HKEY root) {
  // In these cases not even the log-deletion record is added.
  if (!entry.optSaveLog || InstallContext().InstallConditions.Contains(cdCardMode)) return;
  // A LogTitle that is only blanks counts as missing, so Title is used instead.
  const std::string title = !Trim(entry.LogTitle).empty() ? entry.LogTitle : entry.Title;
  if (!Trim(title).empty()) {
    // The key name is matched against the log path held by the undo log's first application item,
    // not against entry.UILog.
    const std::string key =
        KeyPath(ChooseUninstallKeyName(title, log.AppItems().First().UILog, existingKeys, root));
    script.Add(TXUIRegKeyItem::Make(root, key, optrNone, eoShow, true))->LogIdx = entry.LogIdx;

    // The English label stands in when the language table has no text for kLgInstallFolderLabel.
    std::string label = LgText(kLgInstallFolderLabel);
    if (label.empty()) label = kInstallFolderLabel;
    // Every value is written, even one whose text is empty. Comments holds, for example,
    // "Installation folder: <expanded folder>" then CRLF then the entry's Comments text.
    const std::pair<const char*, std::string> values[] = {
        {"DisplayName", entry.Title},
        {"DisplayIcon", entry.Icon},
        {"DisplayVersion", entry.Version},
        {"Publisher", UIInfoText(entry, "Publisher")},
        {"URLInfoAbout", UIInfoText(entry, "URLInfoAbout")},
        {"URLUpdateInfo", UIInfoText(entry, "URLUpdateInfo")},
        {"HelpLink", UIInfoText(entry, "HelpLink")},
        {"Contact", UIInfoText(entry, "Contact")},
        {"Comments",
         label + ": " + ExpandPath(entry.Folder) + "\r\n" + UIInfoText(entry, "Comments")},
        {"UninstallString", UninstallCommand(entry.UIExe, entry.UILog)},
    };
    for (const auto& [name, value] : values) {
      script
          .Add(TXUIRegValItem::Make(root, key, name, value, optrString, optrNone, eoIgnore, true))
          ->LogIdx = entry.LogIdx;
    }
  }
  // This record is added whether or not a key was registered; IsUndo marks it for the undo run,
  // and eoIgnore lets it go on when it cannot delete the file.
  auto deleteLog = TXUIDelFileItem::Make(entry.UILog, eoIgnore);
  deleteLog->IsUndo = true;
  deleteLog->LogIdx = entry.LogIdx;
  script.Add(std::move(deleteLog));
}

}  // namespace velmora
