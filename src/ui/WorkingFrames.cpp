#include "ui/WorkingFrames.h"

#include "lang/LgKeys.h"
#include "lang/LgTable.h"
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

void TXInstallWorkingFrm::ShowWorkingTitle(const std::string& text) {
  workingTitle_->setText(QString::fromStdString(text));
}

void TXInstallWorkingFrm::ShowSubtitle(const std::string& text) {
  MainSubTitle()->setText(QString::fromStdString(text));
}

void TXInstallWorkingFrm::ShowProgress(bool visible) {
  progress_->setVisible(visible);
}

void TXInstallWorkingFrm::ShowProgressBusy(bool busy) {
  progress_->SetMarquee(busy);
}

void TXInstallWorkingFrm::ShowProgressPosition(int32_t perMille) {
  progress_->SetPosition(perMille);
}

TXInstallDownloadFrm::TXInstallDownloadFrm(QWidget* owner, TXInstallWizardEngine* engine)
    : TXInstallWorkingFrm(owner, engine) {}

TXInstallInstallingFrm::TXInstallInstallingFrm(QWidget* owner, TXInstallWizardEngine* engine)
    : TXInstallWorkingFrm(owner, engine) {}

void TXInstallInstallingFrm::ShowFailure(const std::string& text) {
  ShowSubtitle(text);
  offersClose_ = true;
  Notify(Notification<TXWizardCancelButtonChangedAspect>(this, LgText(kLgButtonClose), true, true));
}

void TXInstallInstallingFrm::LanguageChanged() {
  TXInstallWorkingFrm::LanguageChanged();
  if (offersClose_)
    Notify(
        Notification<TXWizardCancelButtonChangedAspect>(this, LgText(kLgButtonClose), true, true));
}

}  // namespace velmora
