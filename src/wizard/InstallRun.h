#pragma once

// The installing page's work without a widget: run the engine's install
// script on a task thread with progress, and end on the finish page or, on a
// failure, with the failure shown on the page. The Qt installing frame owns
// one and shows it through an IXWorkingView.

#include <string>

#include "async/Guardian.h"
#include "async/Progress.h"
#include "engine/Interfaces.h"
#include "install/Execution.h"
#include "wizard/InstallWizardEngine.h"
#include "wizard/WorkingView.h"

namespace velmora {

// Shares of the two phases of an install run on the installing page.
inline constexpr uint32_t kInstallPreparePhase = 2;
inline constexpr uint32_t kInstallItemsPhase = 98;

class TXInstallRun {
 public:
  TXInstallRun(TXInstallWizardEngine& engine, IXWorkingView& view);
  // Revokes the guardian: the run goes on to its end, but its progress and
  // result no longer reach the page.
  ~TXInstallRun();
  TXInstallRun(const TXInstallRun&) = delete;
  TXInstallRun& operator=(const TXInstallRun&) = delete;

  // The frame's init-page handling: starts the run on the installing page's
  // start (TXInstallAction); other notifications change nothing.
  void ProcessInitPageData(IXNotification& n);
  void Start();

  void SetLogFile(std::string file) { logFile_ = std::move(file); }
  TNxProgressManager& Progress() { return progress_; }

 private:
  void Finish(TXWorkOutcome outcome, const std::string& text);

  TXInstallWizardEngine& engine_;
  IXWorkingView& view_;
  INxGuardianRef guardian_;
  TNxProgressManager progress_;
  bool itemsPhase_ = false;
  std::string logFile_;
};

// Runs `script` on the calling thread as both working pages do: true when it
// completed; otherwise `reason` says why and `refused` whether a running copy
// of the product was not closed (nothing was changed then).
bool RunInstallScript(TXInstall& script, const TXRunOptions& options, std::string& reason,
                      bool& refused);

}  // namespace velmora
