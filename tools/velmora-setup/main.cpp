// velmora-setup: the web installer. `--silent` installs without a window;
// otherwise the wizard window opens (it needs a display).
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "app/SetupCommandLine.h"
#include "app/SetupModule.h"
#include "app/SilentSetup.h"
#include "app/WindowSetup.h"

namespace {

// A window system to show the window on; an explicitly chosen Qt platform
// (offscreen, vnc) counts as one.
bool HasDisplay() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    const char* value = std::getenv(name);
    if (value && *value) return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace velmora;
  std::vector<std::string> args(argv + 1, argv + argc);
  const char* service = std::getenv("VELMORA_SETUP_SERVICE");
  TXSetupCommandLine line;
  try {
    line = ParseSetupCommandLine(args, service ? service : "");
  } catch (const ESetupUsage& e) {
    std::cerr << "velmora-setup: " << e.what() << '\n';
    return kExitUsage;
  }
  if (line.Help) {
    std::cout << SetupUsage();
    return 0;
  }
  if (line.Version) {
    std::cout << "velmora-setup " << kProductVersion << " (" << kApplicationTitle << ")\n";
    return 0;
  }
  if (line.Silent) {
    try {
      return RunSilentSetup(line, std::cerr);
    } catch (const std::exception& e) {
      std::cerr << "velmora-setup: error: " << e.what() << '\n';
      return kExitInstallFailed;
    }
  }
  if (!HasDisplay()) {
    std::cerr << "velmora-setup: the installer's window needs a display (DISPLAY is not set); "
                 "use --silent to install without one\n";
    return kExitUsage;
  }
  try {
    return RunWindowSetup(line, argc, argv);
  } catch (const std::exception& e) {
    std::cerr << "velmora-setup: error: " << e.what() << '\n';
    return kExitInstallFailed;
  }
}
