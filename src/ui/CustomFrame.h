#pragma once

#include <QWidget>

#include <memory>

#include "core/Object.h"
#include "engine/Observable.h"
#include "wizard/InstallWizardEngine.h"
#include "wizard/WizardControl.h"

namespace velmora {

// The base of the page frames: a widget with its own observable, re-texted
// on every language change, that tells its observers when it is shown and
// hidden. Make frames with New<T>(...): the after-construction step runs
// Setup and registers the language handler, which runs at once.
class TXCustomFrame : public QWidget,
                      public TObject,
                      public IXInstallControl,
                      public IXInitUpdateDataObserver {
 public:
  // `owner` is the parent widget the frame lives in (hidden until docked);
  // `ownerEngine` owns the frame's observable (the application engine when
  // none is given).
  TXCustomFrame(QWidget* owner, IXEngine* ownerEngine);
  // Unregisters the language handler; the observable leaves its engine.
  ~TXCustomFrame() override;

  static const ClassInfo& StaticClass();
  const ClassInfo& GetClass() const override { return StaticClass(); }
  void AfterConstruction() override;

  IXObservable& Observable() override { return *observable_; }
  bool IsVisible() const override { return !isHidden(); }
  void SetVisible(bool visible) override;
  void Dock(IXWindowControl* parent, TXAlign align) override;

  void ProcessInitDataNotification(IXNotification&) override {}
  void ProcessUpdateDataNotification(IXNotification&) override {}

  // Dispatches to the frame's observers.
  void Notify(const XRef<IXNotification>& n) { observable_->Notify(n); }

 protected:
  // Called once after construction, before the first LanguageChanged.
  virtual void Setup() {}
  virtual void OnShow() {}
  virtual void OnHide() {}
  // Sets every text of the frame in the current language.
  virtual void LanguageChanged() {}

 private:
  std::unique_ptr<TXContainedObservable> observable_;
};

// A page of the installer: knows its install wizard engine (the owner of its
// observable) and whether it has filled its controls in this install run.
class TXCustomInstallFrame : public TXCustomFrame, public IXInitUpdatePageDataObserver {
 public:
  TXCustomInstallFrame(QWidget* owner, TXInstallWizardEngine* engine);
  ~TXCustomInstallFrame() override;

  static const ClassInfo& StaticClass();
  const ClassInfo& GetClass() const override { return StaticClass(); }

  void ProcessInitPageDataNotification(IXNotification&) override {}
  void ProcessUpdatePageDataNotification(IXNotification&) override {}

  TXInstallWizardEngine* Engine() const { return engine_; }

  // What the page adds to the window's buttons. Next is asked before the
  // wizard moves on (a page whose input is not usable refuses it and tells
  // the user why); a page that offers closing lets Cancel and the close box
  // end the setup even where the wizard would refuse them.
  virtual bool AllowNext() { return true; }
  virtual bool OffersClose() const { return false; }

 protected:
  void Setup() override;
  // True when the controls must be filled: once per install run (every
  // ResetInstall starts a new one).
  bool NeedsInit();

 private:
  TXInstallWizardEngine* engine_;  // not owned
  bool initialized_ = false;
};

}  // namespace velmora
