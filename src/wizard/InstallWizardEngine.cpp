/*
 * Holds the installer's model: the current install script, the install context derived from it,
 * and the texts and flags that pages read and write. Setting a script fills the install folder,
 * program group and default components. Merging appends another package's items and selects again,
 * and ResetInstall empties it all and notifies observers. FinishInstall, once the finish page was
 * reached, opens the link through Shell when it is a web address, then starts the product.
 */
#include "wizard/InstallWizardEngine.h"

#include <vector>

#include "core/Text.h"
#include "install/FileVersion.h"
#include "install/InstallContext.h"
#include "install/PackageFiler.h"
#include "install/PackageReader.h"
#include "platform/PathMacros.h"
#include "platform/PlatformError.h"
#include "platform/Shell.h"
#include "wizard/InstallEvents.h"
#include "wizard/ViewGear.h"

namespace velmora {

const ClassInfo& TXInstallWizardEngine::StaticClass() {
  static const ClassInfo info =
      DeclareClass<TXInstallWizardEngine, TXEngine>("TXInstallWizardEngine").Build();
  return info;
}

namespace {

class TXPlatformShellServices final : public IXShellServices {
 public:
  bool ShellExecute(std::string_view verb, std::string_view file, std::string_view folder,
                    std::string_view parameters) override {
    return ShellExecuteText(verb, file, folder, parameters);
  }
};

}  // namespace

IXShellServices& PlatformShellServices() {
  // A function-local instance, made on first use and shared by every engine whose Shell keeps its
  // default.
  static TXPlatformShellServices shell;
  return shell;
}

bool IsWebLink(std::string_view link) {
  std::string_view rest;
  for (std::string_view scheme : {"https://", "http://"}) {
    if (link.size() > scheme.size() && SameText(link.substr(0, scheme.size()), scheme)) {
      rest = link.substr(scheme.size());
      break;
    }
  }
  // A host must follow the scheme; blanks and control characters have no
  // place in an address and would let the text read as more than one.
  if (rest.empty() || rest.front() == '/') return false;
  for (unsigned char c : link) {
    if (c <= ' ' || c == 0x7F) return false;
  }
  return true;
}

TXInstallWizardEngine::TXInstallWizardEngine()
    : script_(New<TXInstall>()), params_(std::make_unique<TNxParams>()) {}

TXInstallWizardEngine::~TXInstallWizardEngine() {
  // The view gear goes first because its page states hold a reference to this engine.
  view_.reset();
  Images = nullptr;
  SelectionNames.clear();
  script_.reset();
  params_.reset();
}

void TXInstallWizardEngine::SetView(std::unique_ptr<TRIdodiriDiewGear> view) {
  view_ = std::move(view);
}

void TXInstallWizardEngine::SetInstallLanguage(uint32_t lgid) {
  InstallContext().InstallLgID = lgid;
}

void TXInstallWizardEngine::ResetInstall() {
  script_ = New<TXInstall>();
  SelectionNames.clear();
  ResetInstallContext();
  CanCancel = true;
  Subtitle.clear();
  Title.clear();
  Link.clear();
  StartProduct = false;
  Completed = false;
  Notify(Notification<TXInstallInitAspect>(this));
}

namespace {

// The folder text with a trailing separator; empty stays empty.
std::string WithTrailingSeparator(std::string folder) {
  // Either separator counts: "C:/Prod" becomes "C:/Prod/", while a text already ending in a
  // backslash is kept as it is.
  if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') folder += '/';
  return folder;
}

// The file name of a path written with either separator.
std::string_view FileNamePart(std::string_view path) {
  const size_t slash = path.find_last_of("/\\");
  // With no separator the whole text is the name; a path ending in a separator gives an empty
  // name.
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

bool TXInstallWizardEngine::LoadInstallScript(TStream& stream) {
  auto script = New<TXInstall>();
  if (!LoadInstallPackage(stream, *script)) {
    // SetInstallScript is skipped, so the install folder, group and selected components keep the
    // previous script's values.
    script_ = std::move(script);
    return false;
  }
  SetInstallScript(std::move(script));
  return true;
}

bool TXInstallWizardEngine::LoadInstallScriptFile(const std::string& fileName) {
  auto script = New<TXInstall>();
  if (!OpenInstallPackage(fileName, *script)) {
    script_ = std::move(script);
    return false;
  }
  SetInstallScript(std::move(script));
  return true;
}

bool TXInstallWizardEngine::MergeInstallScript(TStream& stream) {
  try {
    auto script = New<TXInstall>();
    // A failed read returns before anything is merged, and any exception becomes false.
    if (!LoadInstallPackage(stream, *script)) return false;
    MergeInstallScript(std::move(script));
    return true;
  } catch (...) {
    return false;
  }
}

bool TXInstallWizardEngine::MergeInstallScriptFile(const std::string& fileName) {
  try {
    auto script = New<TXInstall>();
    if (!OpenInstallPackage(fileName, *script)) return false;
    MergeInstallScript(std::move(script));
    return true;
  } catch (...) {
    return false;
  }
}

bool TXInstallWizardEngine::IsSameVersionInstalled(TStream* stream, std::string_view version) {
  if (!stream) return false;
  try {
    stream->SetPosition(0);
    auto script = New<TXInstall>();
    return LoadInstallPackage(*stream, *script) && IsSameVersionInstalled(*script, version);
  } catch (...) {
    return false;
  }
}

void TXInstallWizardEngine::SetInstallScript(std::unique_ptr<TXInstall> script) {
  script_ = std::move(script);
  TXInstallContext& context = InstallContext();
  if (!context.ReinstallFolder.empty()) {
    context.InstallFolder = context.ReinstallFolder;
  } else {
    context.InstallFolder = WithTrailingSeparator(ExpandPath(script_->DefaultFolderName));
  }
  if (!script_->DefaultGroupName.empty()) {
    context.InstallGroup = script_->DefaultGroupName;
    context.CreateDesktopShortcut = script_->optShowCreateDesktopShortcut;
  }
  script_->SplitItems();
  SelectDefaultComponents();
}

void TXInstallWizardEngine::MergeInstallScript(std::unique_ptr<TXInstall> script) {
  // Taken from the back, so that no element moves up, then appended in order.
  TXUIObjectList& from = script->Items();
  // Extracting from the back leaves the lower indices in place, and each item lands at its own
  // index in the vector, so appending the vector keeps the package's order.
  std::vector<std::unique_ptr<TObject>> items(static_cast<size_t>(from.Count()));
  for (int32_t i = from.Count() - 1; i >= 0; --i)
    items[static_cast<size_t>(i)] = from.Extract(i);
  script.reset();
  for (std::unique_ptr<TObject>& item : items)
    script_->Items().TXObjectList::Add(std::move(item));
  script_->SplitItems();
  SelectDefaultComponents();
}

bool TXInstallWizardEngine::IsSameVersionInstalled(TXInstall& script, std::string_view version) {
  try {
    TXInstallContext& context = InstallContext();
    // The package's folder and group are set as if it were being installed, with only component 0
    // selected and no reinstall folder, so its version searches start from a clean context.
    context.InstallFolder = WithTrailingSeparator(ExpandPath(script.DefaultFolderName));
    context.InstallGroup = script.DefaultGroupName;
    context.SelectedComponents.reset();
    context.SelectedComponents.set(0);
    context.ReinstallFolder.clear();
    script.SplitItems();
    script.FindOldVersions();
    if (context.ReinstallFolder.empty()) return false;
    const TFileVersion wanted = TFileVersion::FromText(version);
    const std::string launch = ExpandPath(script.AppItems().First().Launch);
    const std::string_view name = FileNamePart(launch);
    if (name.empty()) return false;
    // The launch file's name is looked up in the found folder: an expanded launch of
    // "C:/Apps/tool.exe" reads the reinstall folder plus "tool.exe".
    const TFileVersion installed =
        TFileVersion::FromFile(WithTrailingSeparator(context.ReinstallFolder) + std::string(name));
    // A file whose version cannot be read gives an empty version, which never counts as a match.
    return !installed.IsEmpty() && installed == wanted;
  } catch (...) {
    return false;
  }
}

bool TXInstallWizardEngine::HasComponentChoice() const {
  const int32_t apps = script_->AppItems().Count();
  // A single entry without components leaves nothing to choose: one entry with no components gives
  // false, and two entries give true.
  return apps > 1 || (apps == 1 && !script_->Components().empty());
}

bool TXInstallWizardEngine::HasInstallFolder() const {
  return !script_->DefaultFolderName.empty();
}

bool TXInstallWizardEngine::HasProgramGroup() const {
  return !script_->DefaultGroupName.empty();
}

void TXInstallWizardEngine::SelectDefaultComponents() {
  TXInstallContext& context = InstallContext();
  context.SelectedComponents.reset();
  // Component 0 is selected in every case. Each component is then added when it is marked for all
  // languages (LgID 0) or for the install language.
  context.SelectedComponents.set(0);
  for (TXUICustomItem* item : script_->Components()) {
    auto* component = dynamic_cast<TXUIComponentItem*>(item);
    if (!component) continue;
    // An InstallLgID with its top bit set reads as negative and counts as no known language; then
    // only LgID 0 components are selected.
    const bool languageKnown = static_cast<int32_t>(context.InstallLgID) >= 0;
    if (component->LgID == 0 || (languageKnown && component->LgID == context.InstallLgID))
      context.SelectedComponents.set(component->Idx);
  }
}

void TXInstallWizardEngine::FinishInstall() {
  if (!Completed) return;
  if (!Link.empty()) {
    if (IsWebLink(Link)) {
      Shell->ShellExecute("open", Link, {}, {});
    } else {
      PlatformLog("The installer service's link \"" + Link +
                  "\" is not a web address; it was not opened.");
    }
  }
  // The link is opened even when the product is not started. Starting the product needs
  // StartProduct and at least one application entry.
  if (!StartProduct || script_->AppItems().Count() == 0) return;
  const TXUIAppItem& app = script_->AppItems().First();
  if (app.Launch.empty()) return;
  // The entry holds the script's texts; its macros name the folders this
  // run installed to.
  Shell->ShellExecute(app.LaunchOperation, ExpandPath(app.Launch), {},
                      ExpandPath(app.LaunchParams));
}

}  // namespace velmora
