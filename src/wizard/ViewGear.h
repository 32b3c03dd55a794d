#pragma once

#include <memory>

#include "engine/Gear.h"
#include "wizard/InstallWizardEngine.h"
#include "wizard/SetupPageID.h"
#include "wizard/WizardControl.h"
#include "wizard/WizardPageGear.h"

namespace velmora {

using TXInstallWizardPageGear = TXWizardPageGear<TSetupPageID, IXWindowControl>;

// Makes the installer's page frames: the Qt window in the installer, a plain
// frame set in the silent installer and the tests. The factory owns every
// frame it makes and keeps it until no page can change any more (the window
// frees its frames when it closes, before the engine goes away).
class IXInstallFrameFactory {
 public:
  virtual ~IXInstallFrameFactory() = default;
  // The frame of `page`, whose observable belongs to `engine`.
  virtual IXInstallControl& CreateFrame(TSetupPageID page, TXInstallWizardEngine& engine) = 0;
};

// Assembles the wizard: the page gear, the eight page states and their
// frames, wired to the engine and the window. Workers post the engine's
// completion and retry notifications to it; it turns them into page changes.
class TRIdodiriDiewGear : public TXGear {
  VELMORA_CLASS(TRIdodiriDiewGear)
 public:
  // The view gear belongs to the engine (its owner and, through SetView, the
  // one that frees it).
  explicit TRIdodiriDiewGear(TXInstallWizardEngine* owner);
  // Takes the page gear's handlers off the window's observable while the
  // engine still names it, then frees the page gear and the page states.
  ~TRIdodiriDiewGear() override;

  // Builds the wizard and shows the welcome page. The engine's ViewObservable
  // (or the object it publishes for) must offer the frame factory and
  // usually the wizard dock. Nothing happens without an engine.
  void SetEngine(TXInstallWizardEngine* engine);

  TXInstallWizardEngine* Engine() const { return engine_; }
  TXInstallWizardPageGear* PageGear() const { return pageGear_.get(); }

  // Dispatches to the view gear's own observers.
  void Forward(IXNotification& n);

 private:
  TXInstallWizardEngine* engine_ = nullptr;  // not owned
  std::unique_ptr<TXInstallWizardPageGear> pageGear_;
};

}  // namespace velmora
