// The version searches that detect an existing installation.
#include <string>
#include <string_view>

#include "install/FileVersion.h"
#include "install/InstallContext.h"
#include "install/Scripts.h"
#include "platform/Files.h"
#include "platform/PathMacros.h"
#include "platform/Registry.h"

namespace velmora {

namespace {

bool IsSeparator(char c) {
  return c == '/' || c == '\\';
}

std::string WithSeparator(std::string folder) {
  if (folder.empty() || !IsSeparator(folder.back())) folder += '/';
  return folder;
}

// Up to and including the last separator.
std::string FolderPart(std::string_view path) {
  const size_t at = path.find_last_of("/\\");
  return at == std::string_view::npos ? std::string() : std::string(path.substr(0, at + 1));
}

std::string NamePart(std::string_view path) {
  const size_t at = path.find_last_of("/\\");
  return std::string(at == std::string_view::npos ? path : path.substr(at + 1));
}

// The path an uninstall command line names: the text after the first marker
// found, up to the next double quote; the whole line without a marker.
std::string PathOfCommandLine(std::string_view line) {
  for (std::string_view marker : {"-f\"", "/file:\"", "\"/UNINST=", " \"", "\""}) {
    const size_t at = line.find(marker);
    if (at == std::string_view::npos) continue;
    std::string_view rest = line.substr(at + marker.size());
    return std::string(rest.substr(0, rest.find('"')));
  }
  return std::string(line);
}

enum class OtherCheck { NoMatch, Match };

// The candidate exists and its version lies in the item's range.
bool Matches(const TXUICustomSearchVersionItem& item, const std::string& candidate,
             OtherCheck other, TFileVersion& version) {
  if (GetFileAttributes(NativePath(candidate)) == faInvalid) return false;
  version = TFileVersion::FromFile(candidate);
  const TFileVersion low = TFileVersion::FromText(item.FromVersion);
  const TFileVersion high = TFileVersion::FromText(item.ToVersion);
  switch (item.Options) {
    case optcVersion:
      return IsVersionInRange(version, low, high);
    case optcBuild:
      return IsVersionInRange(version, low, high) && low.Build <= version.Build &&
             version.Build <= high.Build;
  }
  return other == OtherCheck::Match;
}

// The folder a registry search points at: the folder of the path in the
// uninstall command line stored in its value; empty when there is none.
std::string RegistryFolder(TXUIRegSearchVersionItem& item) {
  item.KeyName = ExpandPath(item.KeyName);
  item.ValueName = ExpandPath(item.ValueName);
  try {
    HKEY root = item.RootID;
    if (root == HKEY_LOCAL_MACHINE && !InstallContext().AllUsersRegistry) root = HKEY_CURRENT_USER;
    TNxRegistry registry;
    registry.SetRootKey(root);
    if (!registry.OpenKey(item.KeyName, false) || !registry.ValueExists(item.ValueName)) return {};
    return FolderPart(PathOfCommandLine(registry.ReadString(item.ValueName)));
  } catch (...) {
    return {};
  }
}

}  // namespace

bool TXInstall::IsReinstall(const std::string& folder) {
  SplitItems();
  try {
    for (TXUICustomItem* entry : Searches()) {
      auto* item = dynamic_cast<TXUICustomSearchVersionItem*>(entry);
      if (!item || item->Find != optfReinstall) continue;
      const bool registry = dynamic_cast<TXUIRegSearchVersionItem*>(item) != nullptr;
      if (!registry && !dynamic_cast<TXUIFolderSearchVersionItem*>(item)) continue;
      item->FileName = ExpandPath(item->FileName);
      const std::string candidate =
          WithSeparator(folder) + (registry ? item->FileName : NamePart(item->FileName));
      TFileVersion version;
      if (Matches(*item, candidate, OtherCheck::NoMatch, version)) return true;
    }
  } catch (...) {
    return false;
  }
  return false;
}

void TXInstall::FindOldVersions() {
  SplitItems();
  TXInstallContext& context = InstallContext();
  context.OldVersion.clear();
  context.OldFolder.clear();
  context.ReinstallFolder.clear();
  for (TXUICustomItem* entry : Searches()) {
    auto* item = dynamic_cast<TXUICustomSearchVersionItem*>(entry);
    if (!item) continue;
    if (item->Find == optfOld && !context.OldFolder.empty()) continue;
    if (item->Find == optfReinstall && !context.ReinstallFolder.empty()) continue;
    try {
      item->FileName = ExpandPath(item->FileName);
      std::string candidate;
      if (auto* registry = dynamic_cast<TXUIRegSearchVersionItem*>(item)) {
        const std::string folder = RegistryFolder(*registry);
        if (folder.empty()) continue;
        candidate = folder + item->FileName;
      } else if (dynamic_cast<TXUIFolderSearchVersionItem*>(item)) {
        candidate = item->FileName;
      } else {
        continue;
      }
      TFileVersion version;
      if (!Matches(*item, candidate, OtherCheck::Match, version)) continue;
      if (item->Find == optfOld) {
        context.OldFolder = FolderPart(candidate);
        context.OldVersion = version.ToText();
      } else {
        context.ReinstallFolder = FolderPart(candidate);
      }
    } catch (...) {
      // A search that fails finds nothing; the next one follows.
    }
  }
}

}  // namespace velmora
