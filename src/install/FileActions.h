#pragma once

// The file operations of install steps: the overwrite check with its
// questions, deleting, copying and moving single files, and the wildcard
// walks of the files items. Paths may use "\" or "/" between folders.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/ClassInfo.h"
#include "install/Items.h"

namespace velmora {

// What the overwrite check knows of the file about to be written.
struct TXNewFileInfo {
  std::string_view ProtectedRelease;
  TDateTime Time;            // 0: unknown
  std::string_view Version;  // empty: unknown
};

// Whether `target` may be (over)written under `options`; may ask the user,
// and with optfRename may let the user pick another name, which then
// replaces `target`. An existing target that may be replaced gets its
// read-only attribute cleared.
bool CheckOverwrite(TXUIFileOptions options, std::string& target, const TXNewFileInfo& file);

// Deletes a file (clearing its read-only attribute first); a missing file
// is success. For a help file (".HLP") its ".GID" and ".FTS" companions go
// too, also when the help file itself is missing.
bool DeleteInstallFile(std::string_view path);
// For a help file (".HLP", any letter case): deletes its ".GID" and ".FTS"
// index files, which describe the help file they were made for.
void DeleteHelpIndexFiles(std::string_view path);

// Copies `source` to `target` under the overwrite check, creating the
// target's folder; the copy replaces an existing target only once it is
// complete. False (no error code) when refused, when both name the same
// file, or when the copy fails.
bool CopyWithCheck(TXUIFileOptions options, std::string& target, std::string_view source);
// Moves `source` to `target` under the overwrite check; an existing target
// is replaced in one step, so a failed move loses neither file. A source
// that is already its own target is left alone (success).
bool MoveWithCheck(TXUIFileOptions options, std::string& target, std::string_view source);

// The patterns of a filter: separated by ";", an empty last one dropped.
std::vector<std::string> SplitPatterns(std::string_view filter);
// Wildcard match of a file name ("*", "?"; ASCII letters without case; a
// pattern ending in ".*" also matches a name without extension).
bool MatchesPattern(std::string_view name, std::string_view pattern);

// Called for each folder the copy walk made and each file it copied, in
// the order of the work.
using TXCopyReport = std::function<void(const std::string& path, bool isFolder)>;

// Copies the files matching `patterns` from `sourceFolder` to `targetFolder`
// (with subfolders when asked). The source is listed before the target is
// made, a target inside the source is not copied into itself, and links to
// folders are not followed. False when any copy failed.
bool CopyWalk(TXUIFileOptions options, std::string_view targetFolder, std::string_view sourceFolder,
              const std::vector<std::string>& patterns, bool subFolders,
              const TXCopyReport& report);
// Deletes the files matching `patterns` (with subfolders when asked; links
// to folders are not followed; folders stay). False when any delete failed.
bool DeleteWalk(std::string_view folder, const std::vector<std::string>& patterns, bool subFolders);
// Moves each file matching find pattern k to the same name with the
// extension of extension pattern k. Raises std::invalid_argument, before
// anything moves, when a find pattern has no extension pattern.
bool RenameWalk(TXUIFileOptions options, std::string_view folder,
                const std::vector<std::string>& findPatterns,
                const std::vector<std::string>& extensionPatterns, bool subFolders);

// A local date-time as "YYYY-MM-DD HH:MM:SS"; empty for 0.
std::string DateTimeText(TDateTime time);

}  // namespace velmora
