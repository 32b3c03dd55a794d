#pragma once

#include <cstdint>

#include "engine/Interfaces.h"

namespace velmora {

// How the wizard reaches the window and the page frames without knowing the
// toolkit. The window system supplies the implementations: Qt windows and
// frames in the installer, plain objects in the silent installer and tests.

// A window control that can hold page frames: the toolkit's own type sits
// behind it (ui/ casts it back).
class IXWindowControl {
 public:
  virtual ~IXWindowControl() = default;
};

enum class TXAlign : uint8_t { alNone, alTop, alBottom, alLeft, alRight, alClient };

// A page frame as its page state sees it. Frames are owned by whoever made
// them (the frame factory); page states only point at them.
template <class TControl>
class IXControl {
 public:
  virtual ~IXControl() = default;

  // The observable through which the frame publishes its events.
  virtual IXObservable& Observable() = 0;
  virtual bool IsVisible() const = 0;
  virtual void SetVisible(bool visible) = 0;
  // Sets the parent, then the alignment unless it is alNone, then shows the frame.
  virtual void Dock(TControl* parent, TXAlign align) = 0;
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }
};

// The window into which the page gear puts the current frame.
template <class TControl>
class IXWizardDock {
 public:
  virtual ~IXWizardDock() = default;

  // The window subscribes its handlers for the header and control aspects on
  // the page gear.
  virtual void Attach(IXObservable& pageGear) = 0;
  // The control that becomes the frames' parent.
  virtual TControl* GetControl() = 0;
  // Closes the window the way its close box does (with its close request).
  virtual void CloseWindow() = 0;
  // Ends the application's message loop.
  virtual void EndMessageLoop() = 0;
};

// Frames that fill their controls from the engine and write them back.
// A page state subscribes the handlers of its frame that implements these.
class IXInitUpdateDataObserver {
 public:
  virtual ~IXInitUpdateDataObserver() = default;
  virtual void ProcessInitDataNotification(IXNotification& n) = 0;
  virtual void ProcessUpdateDataNotification(IXNotification& n) = 0;
};

// The same for one page, sent whenever the page is entered or left. The
// download and installing frames also receive their start notifications here.
class IXInitUpdatePageDataObserver {
 public:
  virtual ~IXInitUpdatePageDataObserver() = default;
  virtual void ProcessInitPageDataNotification(IXNotification& n) = 0;
  virtual void ProcessUpdatePageDataNotification(IXNotification& n) = 0;
};

// The installer's instantiations.
using IXInstallControl = IXControl<IXWindowControl>;
using IXInstallWizardDock = IXWizardDock<IXWindowControl>;

}  // namespace velmora
