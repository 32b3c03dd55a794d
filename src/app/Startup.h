#pragma once

// The installer's start-up and shut-down without a window: the process-wide
// objects, the product configuration, the language, the install wizard
// engine with the product's values and the command line's choices, and the
// wizard built on a view that the caller supplies (the Qt main window, or the
// silent installer's window-free one).

#include <memory>
#include <string>
#include <vector>

#include "app/SetupCommandLine.h"
#include "app/SetupModule.h"
#include "engine/AppEngine.h"
#include "wizard/DownloadWorkflow.h"
#include "wizard/InstallRun.h"
#include "wizard/InstallWizardEngine.h"

namespace velmora {

// The default run log: "velmora/setup.log" under XDG_STATE_HOME, or under
// HOME's ".local/state"; empty when neither names an absolute folder.
std::string DefaultSetupLogFile();

class TXSetupStartup {
 public:
  // Creates the application engine, registers the network services, the
  // path expanders, the package classes and the undo-log writer; makes the
  // product modules, loads the built-in languages, creates the engine and
  // writes the product's values, then the command line's choices (restart
  // options first, then --lg, --service; --silent forces Typical mode).
  explicit TXSetupStartup(const TXSetupCommandLine& line);
  // Shut-down in order: the engine (view gear and pages), the product data,
  // the start-up module, the application engine. FinishInstall and leaving
  // the view are up to the window, before that.
  ~TXSetupStartup();
  TXSetupStartup(const TXSetupStartup&) = delete;
  TXSetupStartup& operator=(const TXSetupStartup&) = delete;

  TXInstallWizardEngine& Engine() { return *engine_; }
  TSetupModule& Module() { return *module_; }
  TSetupData& Data() { return *data_; }

  // Gives the engine the window's observable, creates the view gear and
  // builds the wizard on it (the welcome page is shown).
  void BuildWizard(IXObservable& viewObservable);

  // Applies the command line's run log, install folder and the options a
  // restart passes on to a page's work.
  void Configure(TXDownloadWorkflow& workflow) const;
  void Configure(TXInstallRun& run) const;

  const std::string& LogFile() const { return logFile_; }

 private:
  std::unique_ptr<TXAppEngine> appEngine_;
  std::unique_ptr<TSetupModule> module_;
  std::unique_ptr<TSetupData> data_;
  std::unique_ptr<TXInstallWizardEngine> engine_;
  std::string logFile_;
  std::string installFolder_;
  std::vector<std::string> restartArguments_;
};

}  // namespace velmora
