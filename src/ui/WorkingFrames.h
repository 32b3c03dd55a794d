#pragma once

#include <string>

#include "ui/PageLayouts.h"
#include "ui/ProgressBar.h"

namespace velmora {

// The download and installing pages: the product's name and a subtitle on
// the light side of the background, the status line and the progress bar on
// the dark side.
class TXInstallWorkingFrm : public TXPictureFrame {
 public:
  TXInstallWorkingFrm(QWidget* owner, TXInstallWizardEngine* engine);
  static const ClassInfo& StaticClass();
  const ClassInfo& GetClass() const override { return StaticClass(); }

  TXEffectLabel& WorkingTitle() const { return *workingTitle_; }
  TXProgressBar& MainProgressBar() const { return *progress_; }

  // What the page's work shows.
  void ShowWorkingTitle(const std::string& text);
  void ShowSubtitle(const std::string& text);
  void ShowProgress(bool visible);
  void ShowProgressBusy(bool busy);
  void ShowProgressPosition(int32_t perMille);

 private:
  TXEffectLabel* workingTitle_;
  TXProgressBar* progress_;
};

class TXInstallDownloadFrm : public TXInstallWorkingFrm {
 public:
  TXInstallDownloadFrm(QWidget* owner, TXInstallWizardEngine* engine);
  static const ClassInfo& StaticClass();
  const ClassInfo& GetClass() const override { return StaticClass(); }
};

// The installing page. After a failed run it shows the failure and offers
// Close, which ends the setup: the wizard itself refuses to cancel or close
// while this page is shown.
class TXInstallInstallingFrm : public TXInstallWorkingFrm {
 public:
  TXInstallInstallingFrm(QWidget* owner, TXInstallWizardEngine* engine);
  static const ClassInfo& StaticClass();
  const ClassInfo& GetClass() const override { return StaticClass(); }

  bool OffersClose() const override { return offersClose_; }
  // Shows the failure and turns the Cancel button into Close.
  void ShowFailure(const std::string& text);

 protected:
  void LanguageChanged() override;

 private:
  bool offersClose_ = false;
};

}  // namespace velmora
