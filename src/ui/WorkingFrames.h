#pragma once

#include <memory>
#include <string>

#include "ui/PageLayouts.h"
#include "ui/ProgressBar.h"
#include "wizard/DownloadWorkflow.h"
#include "wizard/InstallRun.h"
#include "wizard/WorkingView.h"

namespace velmora {

// The exit code of the setup when a page's work ends it: as the silent
// installer's (0 installed or restarting, 1 failed, 3 service or download,
// 4 a running copy not closed).
int ExitCodeOf(TXWorkOutcome outcome);

// The download and installing pages: the product's name and a subtitle on
// the light side of the background, the status line and the progress bar on
// the dark side. Their work shows itself through the view interface.
class TXInstallWorkingFrm : public TXPictureFrame, public IXWorkingView {
 public:
  TXInstallWorkingFrm(QWidget* owner, TXInstallWizardEngine* engine);
  static const ClassInfo& StaticClass();
  const ClassInfo& GetClass() const override { return StaticClass(); }

  TXEffectLabel& WorkingTitle() const { return *workingTitle_; }
  TXProgressBar& MainProgressBar() const { return *progress_; }

  void SetWorkingTitle(const std::string& text) override;
  void SetSubtitle(const std::string& text) override;
  void SetProgressVisible(bool visible) override;
  void SetProgressBusy(bool busy) override;
  void SetProgressPosition(int32_t perMille) override;
  void ShowMessage(const std::string& text, TXDialogIcon icon, TXMessageButton button) override;
  // Ends the setup when the result says so; otherwise the page stays.
  void WorkEnded(const TXWorkResult& result) override;

 protected:
  // Ends the application's loop with the outcome's exit code.
  void EndSetup(TXWorkOutcome outcome);

 private:
  TXEffectLabel* workingTitle_;
  TXProgressBar* progress_;
};

// The download page: asks the service, fetches and (in Typical mode) installs.
class TXInstallDownloadFrm : public TXInstallWorkingFrm {
 public:
  TXInstallDownloadFrm(QWidget* owner, TXInstallWizardEngine* engine);
  ~TXInstallDownloadFrm() override;
  static const ClassInfo& StaticClass();
  const ClassInfo& GetClass() const override { return StaticClass(); }

  // Fills the page and, on the page's start, begins the work.
  void ProcessInitPageDataNotification(IXNotification& n) override;
  // None without an engine.
  TXDownloadWorkflow* Workflow() const { return workflow_.get(); }

 private:
  std::unique_ptr<TXDownloadWorkflow> workflow_;
};

// The installing page. After a failed run it shows the failure and offers
// Close, which ends the setup: the wizard itself refuses to cancel or close
// while this page is shown.
class TXInstallInstallingFrm : public TXInstallWorkingFrm {
 public:
  TXInstallInstallingFrm(QWidget* owner, TXInstallWizardEngine* engine);
  ~TXInstallInstallingFrm() override;
  static const ClassInfo& StaticClass();
  const ClassInfo& GetClass() const override { return StaticClass(); }

  // On the page's start, runs the install script.
  void ProcessInitPageDataNotification(IXNotification& n) override;
  // None without an engine.
  TXInstallRun* Run() const { return run_.get(); }

  bool OffersClose() const override { return offersClose_; }
  // A failed run: the failure stays shown and Cancel becomes Close.
  void WorkEnded(const TXWorkResult& result) override;

 protected:
  void LanguageChanged() override;

 private:
  bool offersClose_ = false;
  std::unique_ptr<TXInstallRun> run_;
};

}  // namespace velmora
