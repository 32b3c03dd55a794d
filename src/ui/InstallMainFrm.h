#pragma once

#include <QComboBox>
#include <QImage>
#include <QPushButton>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>

#include "core/Object.h"
#include "engine/Observable.h"
#include "ui/CustomFrame.h"
#include "ui/LocaleBox.h"
#include "wizard/InstallWizardEngine.h"
#include "wizard/SetupPageID.h"
#include "wizard/ViewGear.h"
#include "wizard/WizardControl.h"

namespace velmora {

class TXAppWizard;

// The installer's window: a page area above, into which the wizard docks the
// current page, and the command panel below with the mode and language
// boxes and the Back, Next and Cancel buttons. It turns the buttons, the
// close box and the window commands into the wizard's actions and requests,
// shows the controls as the pages ask, paints the product's background and
// follows the interface language. It makes and owns the page frames.
class TXInstallMainFrm : public QWidget,
                         public TObject,
                         public IXInstallWizardDock,
                         public IXInstallFrameFactory {
 public:
  // `appWizard` fills the language box (none: the box lists 9 and 26 only).
  explicit TXInstallMainFrm(TXAppWizard* appWizard = nullptr);
  // Runs the engine's finishing step, frees the wizard's pages (the page
  // states before the frames they point at), leaves the engine and frees the
  // frames. The engine itself belongs to start-up.
  ~TXInstallMainFrm() override;

  static const ClassInfo& StaticClass();
  const ClassInfo& GetClass() const override { return StaticClass(); }

  // Binds the engine (once): the window's observable moves to it and the
  // boxes, icon, background and colour come from it.
  void BindEngine(TXInstallWizardEngine* engine);
  TXInstallWizardEngine* Engine() const { return engine_; }
  // The observable start-up hands to the engine as its view.
  IXObservable& Observable() { return *observable_; }

  // IXInstallWizardDock.
  void Attach(IXObservable& pageGear) override;
  IXWindowControl* GetControl() override;
  // Closes the window through its close request, after the current event.
  void CloseWindow() override;
  void EndMessageLoop() override;
  // IXInstallFrameFactory.
  IXInstallControl& CreateFrame(TSetupPageID page, TXInstallWizardEngine& engine) override;

  // The frame of a page, none before the wizard made it; the frame shown now.
  TXCustomInstallFrame* Frame(TSetupPageID page) const;
  TXCustomInstallFrame* CurrentFrame() const;

  // A command of the window's system menu (actMove, actSize, actMinimize,
  // actMaximize): asked first, carried out only when nobody denies it; true
  // when carried out.
  bool SystemCommand(int32_t action);

  // Called with the exit code when the wizard ends the message loop (the
  // application's loop quits with it).
  std::function<void(int)> OnEndLoop;
  bool LoopEnded() const { return loopEnded_; }
  // 0 when the finish page was reached; 1 otherwise, or the code a page's
  // work ended the setup with.
  int ExitCode() const;
  void SetExitCode(int code) { exitCode_ = code; }

  QPushButton& BackBtn() const { return *back_; }
  QPushButton& NextBtn() const { return *next_; }
  QPushButton& CancelBtn() const { return *cancel_; }
  QComboBox& ModeBox() const { return *mode_; }
  TXLocaleBox& LocaleBox() const { return *locale_; }
  QWidget& CommandPanel() const { return *panel_; }
  bool ShowsBackground() const { return showBackground_; }

  // The handlers of the command panel.
  void BackClick();
  void NextClick();
  void CancelClick();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  class PageArea;

  void LanguageChanged();
  void ModeBoxChange();
  void ControlChanged(IXNotification& n);
  // Dispatches a request; true when nobody denied it.
  bool Request(int32_t action);
  void Dispatch(const XRef<IXNotification>& n) { observable_->Notify(n); }
  void Centre();

  TXAppWizard* appWizard_;                   // not owned
  TXInstallWizardEngine* engine_ = nullptr;  // not owned
  std::unique_ptr<TXContainedObservable> observable_;
  PageArea* pageArea_;
  QWidget* panel_;
  QComboBox* mode_;
  TXLocaleBox* locale_;
  QPushButton* back_;
  QPushButton* next_;
  QPushButton* cancel_;
  std::map<TSetupPageID, std::unique_ptr<TXCustomInstallFrame>> frames_;
  QImage background_;
  QImage scaledBackground_;
  bool showBackground_ = false;
  bool rebuildingMode_ = false;
  bool closing_ = false;
  bool closed_ = false;
  bool centred_ = false;
  bool commanding_ = false;
  bool loopEnded_ = false;
  bool selectorRegistered_ = false;
  int exitCode_ = -1;
};

}  // namespace velmora
