#pragma once

// The install context: process-wide values that the wizard sets before a run
// and that the run, the item steps and the path macros read.

#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>

#include "install/Items.h"

namespace velmora {

struct TXInstallContext {
  uint32_t InstallLgID = 9;
  std::string InstallFolder;  // "<install>"
  std::string InstallGroup;   // "<group>"
  std::string OldFolder;      // "<old>"; sets cdOld
  std::string OldVersion;
  std::string ReinstallFolder;
  std::string UndoFolder;  // "<ui>"
  bool CreateDesktopShortcut = false;
  std::bitset<256> SelectedComponents{1};  // {0}
  TXUIConditions InstallConditions;
  bool AllUsersRegistry = false;
};

// The process's context. The wizard writes it on the main thread before a
// run starts; the run's worker only reads or extends it while it runs.
TXInstallContext& InstallContext();
// Back to the reset values; InstallLgID, which start-up sets from the
// command line, is kept.
void ResetInstallContext();

// Replaces "<install>", "<group>", "<old>" and "<ui>" with the current values.
std::string ExpandInstallerPaths(std::string_view text);

// Start-up of the path macros, for the installer and every tool that runs
// scripts: registers the system, application and installer expanders, in
// that order (once; a second call changes nothing).
void RegisterPathExpanders();
// Removes the three expanders again.
void UnregisterPathExpanders();

}  // namespace velmora
