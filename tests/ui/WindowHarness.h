#pragma once

#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "engine/AppEngine.h"
#include "lang/AppWizard.h"
#include "ui/ImagesBox.h"
#include "ui/InstallMainFrm.h"
#include "ui/QtDialogs.h"
#include "ui/QtMainLoop.h"
#include "wizard/InstallWizardEngine.h"

namespace velmora::testing {

// Records the shell calls of the finishing step instead of starting anything.
class RecordingShell : public IXShellServices {
 public:
  bool ShellExecute(std::string_view verb, std::string_view file, std::string_view folder,
                    std::string_view parameters) override;
  std::vector<std::string> Calls;  // "verb|file"
};

// What a script built in code offers.
struct ScriptShape {
  // (AppIdx, title, required) of each application entry.
  std::vector<std::tuple<uint8_t, std::string, bool>> Apps = {{1, "Velmora", true}};
  // (AppIdx, Idx, title, required) of each component.
  std::vector<std::tuple<uint8_t, uint8_t, std::string, bool>> Components;
  std::string DefaultFolderName;
  std::string DefaultFolderExt = "Velmora";
  std::string DefaultGroupName;
};
std::unique_ptr<TXInstall> MakeScript(const ScriptShape& shape);

// The window on its engine, built the way start-up builds them: the
// application engine and wizard with the built-in languages, the product's
// pictures, the engine with the product's values, the Qt main loop and
// dialog service, and the wizard shown on its welcome page.
struct WindowHarness {
  // `configure` runs on the engine before the window and the wizard are
  // built. Without `realWork` the download and installing pages do nothing
  // when they start (tests stand in for the service).
  explicit WindowHarness(bool typical = true,
                         const std::function<void(TXInstallWizardEngine&)>& configure = {},
                         bool realWork = false);
  ~WindowHarness();

  TSetupPageID Page() const;
  // Runs the events queued now.
  void Settle();
  // Waits until the wizard shows `page`.
  bool WaitForPage(TSetupPageID page);
  // In Advanced mode, with an empty script fetched on the download page:
  // Next to the start page, Next again; true when the installing page shows.
  bool GoToInstalling();
  // Switches the interface language the way the language box does.
  void SwitchLanguage(uint32_t lgid);
  // Instead of the service: when the download page starts, `script` becomes
  // the engine's and the page completes (Typical: as installed).
  void FetchOnDownload(const ScriptShape& shape);

  TXQtMainLoop loop;
  std::unique_ptr<TXAppEngine> appEngine;
  std::unique_ptr<TXAppWizard> appWizard;
  std::unique_ptr<TXImagesBox> images;
  RecordingShell shell;
  TXQtDialogs dialogs;
  std::unique_ptr<TXInstallWizardEngine> engine;
  std::unique_ptr<TXInstallMainFrm> window;
  std::vector<int> loopEnds;  // exit codes the window ended the loop with
};

}  // namespace velmora::testing
