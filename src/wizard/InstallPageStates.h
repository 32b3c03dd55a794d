#pragma once

#include "wizard/InstallWizardEngine.h"
#include "wizard/SetupPageID.h"
#include "wizard/WizardControl.h"
#include "wizard/WizardPageState.h"

namespace velmora {

using TXInstallWizardPageStateBase = TXWizardPageState<TSetupPageID, IXWindowControl>;

// A page of the installer: a page state that belongs to the install wizard
// engine and reaches the window through the engine's view.
class TXInstallWizardPageState : public TXInstallWizardPageStateBase {
  VELMORA_CLASS(TXInstallWizardPageState)
 public:
  TXInstallWizardPageState(TXInstallWizardEngine& engine, IXInstallControl* frame);

  TXInstallWizardEngine& Engine() const { return engine_; }

 protected:
  // The window's dock, through the engine's view; none before the view is built.
  IXInstallWizardDock* Dock() const;
  void CloseWindow();
  void EndMessageLoop();
  // Both boxes of the command panel ("mode") and the background picture.
  void ShowMode(bool visible) { SetControl(kControlMode, {}, visible, visible); }
  void ShowBackground(bool visible) { SetControl(kControlBackground, {}, visible, visible); }

 private:
  TXInstallWizardEngine& engine_;  // owns this state
};

class TXInstallWelcomeWizardPageState : public TXInstallWizardPageState {
  VELMORA_CLASS(TXInstallWelcomeWizardPageState)
 public:
  TXInstallWelcomeWizardPageState(TXInstallWizardEngine& engine, IXInstallControl* frame);
  void OnEnter(TSetupPageID from) override;
  // Closes the window.
  bool CanCancel(TSetupPageID& target) override;
  bool CanClose() override { return true; }
};

class TXInstallDownloadWizardPageState : public TXInstallWizardPageState {
  VELMORA_CLASS(TXInstallDownloadWizardPageState)
 public:
  TXInstallDownloadWizardPageState(TXInstallWizardEngine& engine, IXInstallControl* frame);
  void OnEnter(TSetupPageID from) override;
  // Starts the download frame (TXInstallActionDownload).
  void OnShown() override;
  // Typical: the finish page. Advanced: the first page the script offers.
  TSetupPageID GetNextPage() override;
  // Never while the install runs; otherwise asks, and Stop ends the message
  // loop unless the install has started while the question was open.
  bool CanCancel(TSetupPageID& target) override;
};

// Components, folder, icons and start: Back leads to the page they were
// entered from going forward (hidden when that is the download page); a
// cancel asks whether to leave the setup.
class TXInstallAdvancedWizardPageState : public TXInstallWizardPageState {
  VELMORA_CLASS(TXInstallAdvancedWizardPageState)
 public:
  using TXInstallWizardPageState::TXInstallWizardPageState;
  void OnEnter(TSetupPageID from) override;
  bool CanCancel(TSetupPageID& target) override;

 protected:
  virtual void ShowNextButton() { ShowNext(); }
};

class TXInstallComponentsWizardPageState : public TXInstallAdvancedWizardPageState {
  VELMORA_CLASS(TXInstallComponentsWizardPageState)
 public:
  TXInstallComponentsWizardPageState(TXInstallWizardEngine& engine, IXInstallControl* frame);
  TSetupPageID GetNextPage() override;
};

class TXInstallFolderWizardPageState : public TXInstallAdvancedWizardPageState {
  VELMORA_CLASS(TXInstallFolderWizardPageState)
 public:
  TXInstallFolderWizardPageState(TXInstallWizardEngine& engine, IXInstallControl* frame);
  TSetupPageID GetNextPage() override;
};

class TXInstallIconsWizardPageState : public TXInstallAdvancedWizardPageState {
  VELMORA_CLASS(TXInstallIconsWizardPageState)
 public:
  TXInstallIconsWizardPageState(TXInstallWizardEngine& engine, IXInstallControl* frame);
};

class TXInstallStartWizardPageState : public TXInstallAdvancedWizardPageState {
  VELMORA_CLASS(TXInstallStartWizardPageState)
 public:
  TXInstallStartWizardPageState(TXInstallWizardEngine& engine, IXInstallControl* frame);

 protected:
  // Next reads "Install".
  void ShowNextButton() override;
};

class TXInstallInstallingWizardPageState : public TXInstallWizardPageState {
  VELMORA_CLASS(TXInstallInstallingWizardPageState)
 public:
  TXInstallInstallingWizardPageState(TXInstallWizardEngine& engine, IXInstallControl* frame);
  void OnEnter(TSetupPageID from) override;
  // Starts the installing frame (TXInstallAction).
  void OnShown() override;
  bool CanCancel(TSetupPageID& target) override;
};

class TXInstallFinishWizardPageState : public TXInstallWizardPageState {
  VELMORA_CLASS(TXInstallFinishWizardPageState)
 public:
  TXInstallFinishWizardPageState(TXInstallWizardEngine& engine, IXInstallControl* frame);
  // Marks the run completed and the product to be started.
  void OnEnter(TSetupPageID from) override;
  // Closes the window.
  bool CanCancel(TSetupPageID& target) override;
  bool CanClose() override { return true; }
};

}  // namespace velmora
