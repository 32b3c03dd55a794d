#pragma once

// Registering an installed application in the system's list of installed
// programs: the key under "...\Uninstall" with its display values and the
// uninstaller's command line, which names the application's undo log.

#include <string>
#include <string_view>
#include <vector>

#include "install/Scripts.h"
#include "platform/Registry.h"

namespace velmora {

inline constexpr std::string_view kUninstallKey =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
inline constexpr std::string_view kRunKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// "\"UNINSTALLER\" /file:\"LOG\"".
std::string UninstallCommand(std::string_view uninstaller, std::string_view log);
// The log an uninstall command line names: the text between `/file:"` and
// the next double quote; empty when there is none.
std::string LogOfUninstallCommand(std::string_view command);

// The name of the Uninstall subkey for an application titled `title` whose
// undo log is `log`: the existing key (`title` or `title_iN`, letter case
// ignored, in the order of `existingKeys`) whose command line names the same
// log, else `title`, else the first free `title_iN` (N = 1, 2, ...).
std::string ChooseUninstallKeyName(std::string_view title, std::string_view log,
                                   const std::vector<std::string>& existingKeys, HKEY root);

// Appends to the script the items that register `entry` for uninstall under
// `root` (the key, its values, and the record that makes the uninstaller
// delete the log), each with the entry's LogIdx. `log` is the entry's undo
// log (its entry holds the expanded paths); `existingKeys` are the sorted
// names under the Uninstall key. Nothing happens without optSaveLog or in
// card mode. An entry without LogTitle is registered under its Title; with
// neither, it gets no key (never the Uninstall key itself), only the record
// that deletes its log.
void RegisterUninstall(TXInstall& script, const TXUIAppItem& entry, TXUndo& log,
                       const std::vector<std::string>& existingKeys, HKEY root);

// The text of `entry`'s UIInfo named `name` in the install language, with
// the fallbacks of localized texts (base language, the collection's own,
// neutral, English); empty when there is none.
std::string UIInfoText(const TXUIAppItem& entry, const std::string& name);

}  // namespace velmora
