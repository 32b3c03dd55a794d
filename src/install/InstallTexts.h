#pragma once

// The texts of install runs and item actions, looked up by language key.
// Stand-in until the language tables are available: the English texts of the
// keys this subsystem uses. The key names are the language table's.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace velmora {

using TXLgKey = uint32_t;

inline constexpr TXLgKey kLgButtonRename = 0x8100B3C2;  // also the rename input box's title
inline constexpr TXLgKey kLgMessageCaption = 0x8200B1F5;
inline constexpr TXLgKey kLgErrorCaption = 0x810012DE;
inline constexpr TXLgKey kLgClosingApplication = 0x8100C174;
inline constexpr TXLgKey kLgCloseApplicationQuestion = 0x86007C39;  // %s: the application
inline constexpr TXLgKey kLgFolderError = 0x86008B5A;               // %s: the folder
inline constexpr TXLgKey kLgFileError = 0x86002EE5;                 // %s: the file
inline constexpr TXLgKey kLgItemError = 0x8600BD8B;                 // %s: the item's text
inline constexpr TXLgKey kLgInstallAborted = 0x820099CF;
inline constexpr TXLgKey kLgUndoLogNotSaved = 0x86003175;  // %s: the log file
inline constexpr TXLgKey kLgExistingFile = 0x8600E411;     // %s: file, version, time
inline constexpr TXLgKey kLgNewFile = 0x8600D11F;          // %s: version, time
inline constexpr TXLgKey kLgRenamePrompt = 0x8100B981;

// The text of a key; empty for a key that has none.
std::string InstallText(TXLgKey key);
// The text with each "%s" replaced by the next argument ("%%" is "%").
std::string InstallFormat(TXLgKey key, std::initializer_list<std::string_view> args);

}  // namespace velmora
