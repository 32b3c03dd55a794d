/*
 * Implements the download and installing pages as views that their work drives. The workflow or
 * run calls the setters for title, subtitle and progress bar, calls ShowMessage for notices and
 * calls WorkEnded when done. EndSetup maps the outcome to an exit code and ends the main frame's
 * loop. After a failed run, the installing page instead keeps the failure on screen and turns
 * Cancel into Close. Each page owns its work object, which exists only when an engine is given.
 */
#include "ui/WorkingFrames.h"

#include "lang/LgKeys.h"
#include "lang/LgTable.h"
#include "ui/InstallMainFrm.h"
#include "ui/QtDialogs.h"
#include "wizard/InstallEvents.h"
#include "wizard/WizardEvents.h"

namespace velmora {

const ClassInfo& TXInstallWorkingFrm::StaticClass() {
  static const ClassInfo info =
      DeclareClass<TXInstallWorkingFrm, TXCustomInstallFrame>("TXInstallWorkingFrm").Build();
  return info;
}

const ClassInfo& TXInstallDownloadFrm::StaticClass() {
  static const ClassInfo info =
      DeclareClass<TXInstallDownloadFrm, TXInstallWorkingFrm>("TXInstallDownloadFrm").Build();
  return info;
}

const ClassInfo& TXInstallInstallingFrm::StaticClass() {
  static const ClassInfo info =
      DeclareClass<TXInstallInstallingFrm, TXInstallWorkingFrm>("TXInstallInstallingFrm").Build();
  return info;
}

TXInstallWorkingFrm::TXInstallWorkingFrm(QWidget* owner, TXInstallWizardEngine* engine)
    : TXPictureFrame(owner, engine, true),
      workingTitle_(new TXEffectLabel(this)),
      progress_(new TXProgressBar(this)) {
  workingTitle_->setGeometry(340, 220, 246, 80);
  workingTitle_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  workingTitle_->setWordWrap(true);
  workingTitle_->SetPixelSize(13, false);
  workingTitle_->SetTextColor(Qt::white);
  workingTitle_->SetShadow(QColor(0, 0, 0, 110), 1);
  progress_->setGeometry(340, 178, 240, 21);
}

// The failed cases fall out of the switch to the final return, which also covers any value outside
// the listed ones.
int ExitCodeOf(TXWorkOutcome outcome) {
  switch (outcome) {
    case TXWorkOutcome::Installed:
    case TXWorkOutcome::Downloaded:
    case TXWorkOutcome::Restarting:
      return 0;
    case TXWorkOutcome::Retry:
      return 3;
    case TXWorkOutcome::InstallRefused:
      return 4;
    case TXWorkOutcome::InstallFailed:
    case TXWorkOutcome::PackageFailed:
      break;
  }
  return 1;
}

void TXInstallWorkingFrm::SetWorkingTitle(const std::string& text) {
  workingTitle_->setText(QString::fromStdString(text));
}

void TXInstallWorkingFrm::SetSubtitle(const std::string& text) {
  MainSubTitle()->setText(QString::fromStdString(text));
}

void TXInstallWorkingFrm::SetProgressVisible(bool visible) {
  progress_->setVisible(visible);
}

void TXInstallWorkingFrm::SetProgressBusy(bool busy) {
  progress_->SetMarquee(busy);
}

void TXInstallWorkingFrm::SetProgressPosition(int32_t perMille) {
  progress_->SetPosition(perMille);
}

void TXInstallWorkingFrm::ShowMessage(const std::string& text, TXDialogIcon icon,
                                      TXMessageButton button) {
  // Only Close picks the Close caption; every other button value shows OK.
  ShowNotice(window(), text, icon, button == TXMessageButton::Close ? kLgButtonClose : kLgButtonOK);
}

void TXInstallWorkingFrm::WorkEnded(const TXWorkResult& result) {
  if (result.EndApplication) EndSetup(result.Outcome);
}

void TXInstallWorkingFrm::EndSetup(TXWorkOutcome outcome) {
  // Only a page hosted in the main frame can end the setup; anywhere else this call does nothing.
  if (auto* frm = dynamic_cast<TXInstallMainFrm*>(window())) {
    frm->SetExitCode(ExitCodeOf(outcome));
    frm->EndMessageLoop();
  }
}

TXInstallDownloadFrm::TXInstallDownloadFrm(QWidget* owner, TXInstallWizardEngine* engine)
    : TXInstallWorkingFrm(owner, engine),
      workflow_(engine ? std::make_unique<TXDownloadWorkflow>(*engine, *this) : nullptr) {}

// The work goes first: from then on nothing of a running task reaches the page.
TXInstallDownloadFrm::~TXInstallDownloadFrm() {
  workflow_.reset();
}

void TXInstallDownloadFrm::ProcessInitPageDataNotification(IXNotification& n) {
  if (workflow_) workflow_->ProcessInitPageData(n);
}

TXInstallInstallingFrm::TXInstallInstallingFrm(QWidget* owner, TXInstallWizardEngine* engine)
    : TXInstallWorkingFrm(owner, engine),
      run_(engine ? std::make_unique<TXInstallRun>(*engine, *this) : nullptr) {}

TXInstallInstallingFrm::~TXInstallInstallingFrm() {
  run_.reset();
}

void TXInstallInstallingFrm::ProcessInitPageDataNotification(IXNotification& n) {
  if (!run_) return;
  // An init carrying TXInstallAction withdraws any Close offer left by an earlier failed run
  // before the run starts again.
  if (AspectOf<TXInstallAction>(n)) offersClose_ = false;
  run_->ProcessInitPageData(n);
}

void TXInstallInstallingFrm::WorkEnded(const TXWorkResult& result) {
  // A successful install needs nothing more from this page.
  if (result.Outcome == TXWorkOutcome::Installed) return;
  if (result.EndApplication) {
    EndSetup(result.Outcome);
    return;
  }
  SetSubtitle(result.Text);
  // The log file's path is added to the message only when the run wrote one.
  ShowMessage(
      result.LogFile.empty() ? result.Text : result.Text + "\n(log: " + result.LogFile + ")",
      TXDialogIcon::Error, TXMessageButton::OK);
  // The exit code is recorded now, but the loop keeps running, so a later end of the setup through
  // Close reports this failure.
  if (auto* frm = dynamic_cast<TXInstallMainFrm*>(window()))
    frm->SetExitCode(ExitCodeOf(result.Outcome));
  offersClose_ = true;
  Notify(Notification<TXWizardCancelButtonChangedAspect>(this, LgText(kLgButtonClose), true, true));
}

void TXInstallInstallingFrm::LanguageChanged() {
  TXInstallWorkingFrm::LanguageChanged();
  // The Close caption comes from the language table, so after a language switch it is sent again
  // in the new language while the offer stands.
  if (offersClose_)
    Notify(
        Notification<TXWizardCancelButtonChangedAspect>(this, LgText(kLgButtonClose), true, true));
}

}  // namespace velmora
