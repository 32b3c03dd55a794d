#pragma once

#include <string>
#include <string_view>

#include "core/ClassInfo.h"

namespace velmora {

// An expander replaces its own macros in a text and returns the result.
using TMacroExpander = std::string (*)(std::string_view text);

// The expander chain: registration appends, unregistration removes the pair
// equal to the given function and owner.
void RegisterMacroExpander(TMacroExpander expander, const void* owner);
void UnregisterMacroExpander(TMacroExpander expander, const void* owner);

// Runs the text through the chain in registration order, then applies the
// text macros "<now>", "<low>", "<up>", "<short>" and "<reg>" in that order.
// Never fails; a text without macros comes back unchanged.
std::string ExpandPath(std::string_view text);
// The same with a given clock reading for "<now>".
std::string ExpandPathAt(std::string_view text, TDateTime now);
// Local time now, as days since 1899-12-30.
TDateTime NowAsDateTime();

// Every occurrence of `macro` (matched exactly, letter case included) replaced by `value`.
std::string ReplaceMacro(std::string_view text, std::string_view macro, std::string_view value);

// The system path values, read once on first use and kept; every folder
// ends with "/". ResetPathValues makes the next use read them again (for
// tests that move HOME).
struct TSystemPathValues {
  std::string Win, Sys, Tmp, Pf, Wpf, Home, Desk, AppData, MyDoc, MyMusic, MyPictures;
  std::string Com, User;  // no separator
};
const TSystemPathValues& SystemPathValues();
// Application values: "<exe>" the running program's folder with a separator,
// "<exen>" its full name, "<data>" the data folder the application sets.
struct TApplicationPathValues {
  std::string Exe, ExeName, Data;
};
const TApplicationPathValues& ApplicationPathValues();
void SetApplicationDataFolder(std::string_view folder);
void ResetPathValues();

// The expanders of the system and application values, for the objects that
// own them to register at start-up.
std::string ExpandSystemPaths(std::string_view text);
std::string ExpandApplicationPaths(std::string_view text);

// Special folders by CSIDL number.
enum : int {
  CSIDL_DESKTOP = 0,
  CSIDL_PROGRAMS = 2,
  CSIDL_PERSONAL = 5,
  CSIDL_STARTUP = 7,
  CSIDL_STARTMENU = 11,
  CSIDL_MYMUSIC = 13,
  CSIDL_DESKTOPDIRECTORY = 16,
  CSIDL_APPDATA = 26,
  CSIDL_LOCAL_APPDATA = 28,
  CSIDL_PROGRAM_FILES = 38,
  CSIDL_MYPICTURES = 39,
};
// The folder with a trailing "/", created when missing; empty when the number
// is unknown or the folder cannot be made.
std::string SpecialFolderPath(int csidl);

// The short (8.3) form of a path; on this platform the path itself.
std::string ShortPathName(std::string_view path);

}  // namespace velmora
