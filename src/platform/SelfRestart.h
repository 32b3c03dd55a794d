#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/CommandLine.h"

namespace velmora {

// The installer's options that survive a restart.
struct TNxInstallOptions {
  bool Typical = true;
  int32_t InstallLgID = 9;
  // Further arguments the new setup gets as they are (the options a person
  // or script gave the installer), after "mode", "lg" and "d"; each is
  // quoted where it needs it, so the new process receives it unchanged.
  std::vector<std::string> PassOn;
};

// Reads "mode", "lg" and "d" into `options`, only when the command line was
// written by a restart (it carries "mode" or "lg"); otherwise the defaults
// stay. "d" deletes the previous executable's backup, and only that: a file
// in the folder of `executable` named like its backup (name, "_bkp", an
// optional number, extension). Anything else is logged and left alone.
// `executable` defaults to the running program.
void ReadOptions(const TNxParams& params, TNxInstallOptions& options,
                 std::string_view executable = {});

// Whether `file` is a backup name of `executable` in its own folder.
bool IsOwnBackup(std::string_view file, std::string_view executable);

// The first backup name of `executable` that does not exist: folder, name,
// "_bkp", then nothing or 1, 2, 3 ..., extension.
std::string UniqueBackupName(std::string_view executable);

struct TNxRestartResult {
  std::string Executable;  // where the new setup was written and started
  std::string Backup;      // the old executable's new name; empty when it stayed in place
  std::string Parameters;  // the options the new setup was started with
};

// Replaces `executable` (default: the running program) with the content of
// `newSetup`, made executable, and starts it with the options. When the old
// file cannot be renamed to its backup name, the new setup goes to a new
// temporary file instead and no "-d:" option is written. Raises
// ENxPlatformError naming the file when writing or starting fails; a failed
// write puts the old executable back. The caller ends its message loop
// afterwards.
TNxRestartResult RestartWithNewSetup(const TNxInstallOptions& options, std::istream& newSetup,
                                     std::string_view executable = {});

}  // namespace velmora
