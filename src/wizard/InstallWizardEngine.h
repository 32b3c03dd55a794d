#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/ClassInfo.h"
#include "engine/Engine.h"
#include "install/Scripts.h"
#include "platform/CommandLine.h"
#include "store/Stream.h"

namespace velmora {

class TRIdodiriDiewGear;
class TXStreamObject;

// The product's named images ("icon", "bg", "logo", "logo_x2"), held by the
// product configuration; the engine only points at them.
class IXImageCollection {
 public:
  virtual ~IXImageCollection() = default;
  // The image of that name, or none.
  virtual const TXStreamObject* FindImage(std::string_view name) const = 0;
};

// The shell calls of the installer's finishing step. The platform's shell
// by default; tests put a recorder in its place.
class IXShellServices {
 public:
  virtual ~IXShellServices() = default;
  // Starts `file` with the verb; true when something was started.
  virtual bool ShellExecute(std::string_view verb, std::string_view file, std::string_view folder,
                            std::string_view parameters) = 0;
};
IXShellServices& PlatformShellServices();

// Whether `link` is an absolute http or https address with a host, and
// nothing a shell could take for a program, a file or an option.
bool IsWebLink(std::string_view link);

// The installer's model and message hub: the product configuration, the
// user's choices, the install script of this run, the service's texts and
// the flags the pages read and write. It knows nothing about windows; pages
// and frames reach it as the owner of their observables, and workers post
// their results through it so that they arrive on the main thread.
class TXInstallWizardEngine : public TXEngine {
  VELMORA_CLASS(TXInstallWizardEngine)
 public:
  TXInstallWizardEngine();
  // Frees the view gear (and with it the page states) first, then the script.
  ~TXInstallWizardEngine() override;

  const IXImageCollection* Images = nullptr;  // not owned
  uint32_t WindowColor = 0;
  uint32_t HeaderColor = 0;
  uint32_t TitleColor = 0;
  int32_t TitleFontSize = 16;
  std::string AppCode;
  std::string ServiceUrl;
  std::string DisplayName;
  std::string Version;
  // The application's title, which the window shows as its caption and the
  // pages as their header.
  std::string AppTitle;
  bool Typical = true;
  bool StartProduct = false;
  // Titles of the entries and components chosen on the components page.
  TXStrings SelectionNames;
  std::string Subtitle;
  std::string Title;
  std::string Link;
  // The main window's observable; it also leads to the window's dock and
  // frame factory. Not owned: the window clears it before it frees it.
  IXObservable* ViewObservable = nullptr;
  // False while the install script runs; nothing may cancel then.
  bool CanCancel = true;
  // The wizard reached its finish page.
  bool Completed = false;
  // Where FinishInstall opens the link and starts the product.
  IXShellServices* Shell = &PlatformShellServices();

  TXInstall& Script() const { return *script_; }
  TNxParams& Params() const { return *params_; }
  TRIdodiriDiewGear* View() const { return view_.get(); }
  // Takes the view gear, which must have this engine as its owner.
  void SetView(std::unique_ptr<TRIdodiriDiewGear> view);

  // InstallLgID := lgid; called whenever the interface language changes.
  void SetInstallLanguage(uint32_t lgid);
  // Back to an empty script, an empty install context and cleared service
  // texts and flags; tells the engine's observers with TXInstallInitAspect.
  void ResetInstall();
  // Replaces Script with the package in `stream` and derives the install
  // folder, group and selected components from it. False when the package
  // cannot be read, with the reason in the error record; Script then holds
  // what was read.
  bool LoadInstallScript(TStream& stream);
  // The same for a package file, whose file bytes stay in the file until
  // the items run (bounded memory for big packages).
  bool LoadInstallScriptFile(const std::string& fileName);
  // The same for a script that is already read.
  void SetInstallScript(std::unique_ptr<TXInstall> script);
  // Appends the items of the package in `stream` to Script and selects the
  // components again. False, with Script unchanged, when the package cannot
  // be read.
  bool MergeInstallScript(TStream& stream);
  bool MergeInstallScriptFile(const std::string& fileName);
  // The same for a script that is already read; its items move to Script.
  void MergeInstallScript(std::unique_ptr<TXInstall> script);
  // Whether the product of the package in `stream` (read from its start)
  // is installed with exactly `version`. Runs the package's version
  // searches, which set ReinstallFolder, OldFolder and OldVersion of the
  // install context; may run on a task thread (it reads no engine field and
  // writes none). False without a stream, for a package that cannot be
  // read and on any error.
  static bool IsSameVersionInstalled(TStream* stream, std::string_view version);
  static bool IsSameVersionInstalled(TXInstall& script, std::string_view version);

  // What the Advanced pages offer for the current script.
  bool HasComponentChoice() const;
  bool HasInstallFolder() const;
  bool HasProgramGroup() const;

  // The end of the run, once the window closes: when the finish page was
  // reached, opens Link (only a web address) and, when StartProduct is set,
  // starts the first application entry's Launch.
  void FinishInstall();

 private:
  void SelectDefaultComponents();

  std::unique_ptr<TXInstall> script_;
  std::unique_ptr<TNxParams> params_;
  std::unique_ptr<TRIdodiriDiewGear> view_;
};

}  // namespace velmora
