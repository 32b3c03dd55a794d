/*
 * Holds the one process-wide install context and feeds its folder values into the path macros.
 * ResetInstallContext rebuilds the context from its defaults. RegisterPathExpanders adds three
 * expanders under a lock and a flag, so a repeated call does nothing, and unregistering removes
 * them in reverse order.
 */
#include "install/InstallContext.h"

#include <mutex>

#include "platform/PathMacros.h"

namespace velmora {

namespace {
// The owners the expanders are registered with.
const char kSystemOwner = 0;
// Each owner is a separate object, so its address tells the three registrations apart; the shown
// code never reads its value.
const char kApplicationOwner = 0;
const char kInstallerOwner = 0;

std::mutex& RegistrationLock() {
  static std::mutex lock;
  return lock;
}
bool registered = false;
}  // namespace

TXInstallContext& InstallContext() {
  static TXInstallContext context;
  return context;
}

void ResetInstallContext() {
  TXInstallContext& context = InstallContext();
  const uint32_t lgid = context.InstallLgID;
  // The language id is saved before this reassignment, which would otherwise reset it to 9.
  context = TXInstallContext{};
  context.InstallLgID = lgid;
}

std::string ExpandInstallerPaths(std::string_view text) {
  const TXInstallContext& context = InstallContext();
  std::string out = ReplaceMacro(text, "<install>", context.InstallFolder);
  out = ReplaceMacro(out, "<group>", context.InstallGroup);
  out = ReplaceMacro(out, "<old>", context.OldFolder);
  return ReplaceMacro(out, "<ui>", context.UndoFolder);
}

void RegisterPathExpanders() {
  std::lock_guard lock(RegistrationLock());
  if (registered) return;
  RegisterMacroExpander(&ExpandSystemPaths, &kSystemOwner);
  RegisterMacroExpander(&ExpandApplicationPaths, &kApplicationOwner);
  RegisterMacroExpander(&ExpandInstallerPaths, &kInstallerOwner);
  registered = true;
}

void UnregisterPathExpanders() {
  std::lock_guard lock(RegistrationLock());
  if (!registered) return;
  UnregisterMacroExpander(&ExpandInstallerPaths, &kInstallerOwner);
  UnregisterMacroExpander(&ExpandApplicationPaths, &kApplicationOwner);
  UnregisterMacroExpander(&ExpandSystemPaths, &kSystemOwner);
  registered = false;
}

}  // namespace velmora
