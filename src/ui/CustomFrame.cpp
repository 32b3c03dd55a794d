/*
 * Registers class info for both frame classes and implements a frame's showing, hiding and
 * docking, with the install page's once-per-run init flag. The constructor leaves the frame
 * hidden. AfterConstruction runs Setup, then registers the language handler. SetVisible runs the
 * show or hide hook and notifies observers. Dock moves the frame into a new area and re-texts it.
 * Install frames subscribe in Setup to the engine's init aspect, which clears the flag that
 * NeedsInit reports and then sets.
 */
#include "ui/CustomFrame.h"

#include "engine/AppEngine.h"
#include "lang/LgListeners.h"
#include "wizard/InstallEvents.h"

namespace velmora {

const ClassInfo& TXCustomFrame::StaticClass() {
  static const ClassInfo info = DeclareClass<TXCustomFrame, TObject>("TXCustomFrame").Build();
  return info;
}

const ClassInfo& TXCustomInstallFrame::StaticClass() {
  static const ClassInfo info =
      DeclareClass<TXCustomInstallFrame, TXCustomFrame>("TXCustomInstallFrame").Build();
  return info;
}

TXCustomFrame::TXCustomFrame(QWidget* owner, IXEngine* ownerEngine)
    : QWidget(owner),
      observable_(New<TXContainedObservable>(
          this, ownerEngine ? ownerEngine : static_cast<IXEngine*>(TXAppEngine::Current()))) {
  // A frame has no window of its own: it waits hidden in its owner until a
  // page docks it.
  QWidget::setVisible(false);
  resize(624, 378);
}

TXCustomFrame::~TXCustomFrame() {
  UnregisterLgListeners(ObserverIdentity(static_cast<TObject*>(this)));
}

void TXCustomFrame::AfterConstruction() {
  // Setup runs before the language handler is registered, so controls made here exist when
  // LanguageChanged first sets their texts.
  Setup();
  RegisterLgListener(this, &TXCustomFrame::LanguageChanged);
}

void TXCustomFrame::SetVisible(bool visible) {
  // A request that matches the current state returns before the hooks and the notification, so
  // observers hear each change once.
  if (visible == IsVisible()) return;
  if (visible) {
    OnShow();
    Notify(Notification<TXShownAspect>(this));
  } else {
    OnHide();
    Notify(Notification<TXHiddenAspect>(this));
  }
  QWidget::setVisible(visible);
}

void TXCustomFrame::Dock(IXWindowControl* parent, TXAlign align) {
  auto* area = dynamic_cast<QWidget*>(parent);
  // Only a move to a different widget re-texts the frame and repeats OnShow; docking into the same
  // area just sizes and shows it.
  if (area && area != parentWidget()) {
    const bool shown = IsVisible();
    setParent(area);
    // Qt hides a widget that changes parents; it is still the page shown.
    if (shown) QWidget::setVisible(true);
    LanguageChanged();
    if (shown) OnShow();
  }
  if (align == TXAlign::alClient && parentWidget()) setGeometry(parentWidget()->rect());
  SetVisible(true);
}

TXCustomInstallFrame::TXCustomInstallFrame(QWidget* owner, TXInstallWizardEngine* engine)
    : TXCustomFrame(owner, engine), engine_(engine) {}

TXCustomInstallFrame::~TXCustomInstallFrame() {
  if (engine_) engine_->RemoveObserverObject(static_cast<TObject*>(this));
}

void TXCustomInstallFrame::Setup() {
  if (engine_) {
    engine_->AddObserver(TXInstallInitAspect::StaticClass(),
                         TXHandler(ObserverIdentity(static_cast<TObject*>(this)), &initialized_,
                                   [this](IXNotification&) { initialized_ = false; }));
  }
}

bool TXCustomInstallFrame::NeedsInit() {
  // With no engine this is always false. Otherwise it is true only on the first call after the
  // init aspect cleared the flag: true, then false on the next call.
  const bool needs = engine_ && !initialized_;
  initialized_ = true;
  return needs;
}

}  // namespace velmora
