#pragma once

#include <string>
#include <string_view>

namespace velmora {

// Shell verbs by index.
enum TNxShellVerb : int { svOpen = 0, svPrint = 1, svInstall = 2, svExplore = 3 };
const char* ShellVerbName(int verb);  // "open", ...; empty text for an unknown index

// Starts a document or program through the shell. `file` is an absolute
// path, a path relative to `folder` (empty: the current folder), a program
// name found in PATH, or a URL; the file found is the one run or opened. An
// executable file runs directly with `parameters` in `folder`; documents,
// folders and URLs go to the desktop's opener ("explore" takes folders only).
// One level of surrounding quotes around `file` is ignored. True when the
// program or the opener was started; false, with a log line naming the path,
// when the target does not exist or nothing could be started.
bool ShellExecuteVerb(int verb, std::string_view file, std::string_view folder,
                      std::string_view parameters);
bool ShellExecuteText(std::string_view verb, std::string_view file, std::string_view folder,
                      std::string_view parameters);
inline bool ShellOpen(std::string_view file) {
  return ShellExecuteVerb(svOpen, file, {}, {});
}

// Runs the program with the parameters in `folder` (empty: the program's own
// folder) and waits for it to end. True when it could be started.
// `minimized` has no meaning without a window system and is ignored.
bool RunAndWait(std::string_view file, std::string_view parameters, std::string_view folder,
                bool minimized);

// Creates a shortcut as a desktop entry file at ShortcutFilePath(linkPath).
// Raises ENxPlatformError naming the file when it cannot be written.
void CreateShortcut(std::string_view linkPath, std::string_view description,
                    std::string_view target, int iconIndex, std::string_view iconFile,
                    std::string_view workingFolder, std::string_view arguments);
// The file a shortcut is stored in: a ".lnk" ending becomes ".desktop", no
// ending gets ".desktop" appended. Undo records name this path.
std::string ShortcutFilePath(std::string_view linkPath);

// Tells the desktop that file associations and menu entries changed.
void NotifyAssociationsChanged();

}  // namespace velmora
