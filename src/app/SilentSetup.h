#pragma once

// The silent installer: the wizard's Typical road on window-free frames, with
// the unattended dialog service, progress lines on stderr and an exit code
// for the outcome.

#include <iosfwd>

#include "app/SetupCommandLine.h"

namespace velmora {

// Exit codes of the silent installer.
inline constexpr int kExitInstalled = 0;
inline constexpr int kExitInstallFailed = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitServiceFailed = 3;
inline constexpr int kExitRunningCopy = 4;

// Runs the installation to its outcome and answers the exit code. Progress
// and messages go to `out`, one line each.
int RunSilentSetup(const TXSetupCommandLine& line, std::ostream& out);

}  // namespace velmora
