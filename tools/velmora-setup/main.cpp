// velmora-setup: the web installer. `--silent` installs without a window;
// otherwise the wizard window opens (it needs a display).
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "app/SetupCommandLine.h"
#include "app/SetupModule.h"
#include "app/SilentSetup.h"
#include "app/WindowSetup.h"
#include "service/Http.h"

namespace {

// Test setting, read only when set: the pause in milliseconds before each
// further attempt of a download that broke off (1, 2 and 4 s otherwise), so
// that tests of cut connections need not wait.
constexpr const char* kRetryPauseVariable = "VELMORA_TEST_RETRY_PAUSE_MS";

bool ApplyTestRetryPause() {
  const char* value = std::getenv(kRetryPauseVariable);
  if (!value) return true;
  const std::string text = value;
  uint32_t ms = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), ms);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
    std::cerr << "velmora-setup: " << kRetryPauseVariable
              << " must be a number of milliseconds, not '" << text << "'\n";
    return false;
  }
  velmora::TNxHttpTimings timings = velmora::HttpTimings();
  timings.RetryPauses.fill(std::chrono::milliseconds(ms));
  velmora::SetHttpTimingsForTesting(timings);
  return true;
}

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
  if (!ApplyTestRetryPause()) return kExitUsage;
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
