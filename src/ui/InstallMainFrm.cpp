/*
 * Builds the installer window by hand at a fixed 624 by 410: a see-through page area on top, where
 * the page frames are created, and a 32-pixel command panel beneath. User actions from the
 * buttons, Return and Escape, the close box and minimise or maximise become notifications
 * dispatched through the window's observable. That observable's owner moves from the app engine to
 * the install engine in BindEngine and back in the destructor. Actions that can be refused are
 * first sent as a request aspect and go ahead only when no observer sets Cancel. The page gear's
 * control-changed notifications come back through Attach and drive the buttons, the boxes and the
 * background.
 */
#include "ui/InstallMainFrm.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QSignalBlocker>
#include <QWindowStateChangeEvent>

#include <cmath>

#include "engine/AppEngine.h"
#include "install/InstallContext.h"
#include "lang/AppWizard.h"
#include "lang/LgKeys.h"
#include "lang/LgListeners.h"
#include "lang/LgTable.h"
#include "store/StreamObject.h"
#include "ui/Images.h"
#include "ui/InstallPages.h"
#include "ui/PageLayouts.h"
#include "ui/Style.h"
#include "ui/WorkingFrames.h"
#include "wizard/WizardEvents.h"

namespace velmora {

const ClassInfo& TXInstallMainFrm::StaticClass() {
  static const ClassInfo info = DeclareClass<TXInstallMainFrm, TObject>("TXInstallMainFrm").Build();
  return info;
}

// The area above the command panel that holds the pages; see-through, so
// that the window's background shows where a page has no controls.
class TXInstallMainFrm::PageArea : public QWidget, public IXWindowControl {
 public:
  explicit PageArea(QWidget* parent) : QWidget(parent) {}
};

namespace {

// The interface text for a key in the current language, as a QString.
QString Lg(TXLgKey key) {
  return QString::fromStdString(LgText(key));
}

// Panel buttons share a 78 by 23 size at y 5. Auto-default is off, so focus alone does not make a
// button the default; Return is handled in keyPressEvent.
QPushButton* Button(QWidget* parent, int left, const char* caption) {
  auto* button = new QPushButton(QString::fromUtf8(caption), parent);
  button->setGeometry(left, 5, 78, 23);
  button->setFocusPolicy(Qt::StrongFocus);
  button->setAutoDefault(false);
  return button;
}

// Only its address is used: it keys the header handlers this window adds in Attach.
constexpr char kHeaderKey = 0;

}  // namespace

// The window starts unbound, with its observable owned by the current app engine until BindEngine.
// The title-bar hints include no maximise button.
TXInstallMainFrm::TXInstallMainFrm(TXAppWizard* appWizard)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                           Qt::WindowCloseButtonHint),
      appWizard_(appWizard),
      observable_(New<TXContainedObservable>(this, TXAppEngine::Current())) {
  // The page area takes the top 378 pixels and the panel the bottom 32.
  setFixedSize(624, 410);
  // Opaque paint: paintEvent covers every pixel, either with the background or with the window
  // colour.
  setAttribute(Qt::WA_OpaquePaintEvent);

  pageArea_ = new PageArea(this);
  pageArea_->setGeometry(0, 0, 624, 378);

  panel_ = new QWidget(this);
  panel_->setObjectName(QStringLiteral("CommandPanel"));
  panel_->setGeometry(0, 378, 624, 32);
  panel_->setAutoFillBackground(true);

  mode_ = new QComboBox(panel_);
  mode_->setGeometry(8, 6, 144, 21);
  mode_->addItems({QStringLiteral("Typical"), QStringLiteral("Advanced")});
  mode_->setCurrentIndex(0);
  // Rebuilding the items in LanguageChanged fires this signal; rebuildingMode_ keeps that from
  // writing the engine's mode.
  connect(mode_, &QComboBox::currentIndexChanged, this, [this] {
    if (!rebuildingMode_) ModeBoxChange();
  });
  locale_ = new TXLocaleBox(panel_);
  locale_->setGeometry(158, 6, 100, 21);

  // Back stays hidden until a page's control-changed notification shows it.
  back_ = Button(panel_, 369, "< Back");
  back_->setVisible(false);
  next_ = Button(panel_, 453, "Next >");
  next_->setDefault(true);
  cancel_ = Button(panel_, 539, "Cancel");
  connect(back_, &QPushButton::clicked, this, [this] { BackClick(); });
  connect(next_, &QPushButton::clicked, this, [this] { NextClick(); });
  connect(cancel_, &QPushButton::clicked, this, [this] { CancelClick(); });

  // Tab runs through Back, Next and Cancel, then the mode and language boxes.
  setTabOrder(back_, next_);
  setTabOrder(next_, cancel_);
  setTabOrder(cancel_, mode_);
  setTabOrder(mode_, locale_);

  RegisterLgListener(this, &TXInstallMainFrm::LanguageChanged);
}

TXInstallMainFrm::~TXInstallMainFrm() {
  UnregisterLgListeners(ObserverIdentity(this));
  // Unregistered only if BindEngine registered it.
  if (selectorRegistered_ && appWizard_) appWizard_->UnregisterSelector(locale_->Logic());
  if (engine_) {
    engine_->FinishInstall();
    // The page states point at the frames: they go first, and the view gear
    // takes its handlers off this window's observable on the way.
    engine_->SetView(nullptr);
    engine_->ViewObservable = nullptr;
  }
  // Hands the observable back to the app engine, so it no longer names the install engine as its
  // owner.
  observable_->SetOwner(TXAppEngine::Current());
  frames_.clear();
}

void TXInstallMainFrm::BindEngine(TXInstallWizardEngine* engine) {
  engine_ = engine;
  observable_->SetOwner(engine);
  // A null engine only clears the observable's owner and returns before anything else changes.
  if (!engine) return;
  // A bound engine turns the background on; a page can hide it later through kControlBackground.
  showBackground_ = true;
  if (!engine->AppTitle.empty()) setWindowTitle(QString::fromStdString(engine->AppTitle));

  locale_->Logic().AddLgID(9);
  locale_->Logic().AddLgID(26);
  locale_->Logic().SetItemIndex(0);
  if (appWizard_) {
    appWizard_->RegisterSelector(locale_->Logic());
    selectorRegistered_ = true;
  }
  // The icon is set only if the "icon" picture decodes; otherwise the window keeps its current
  // icon.
  if (engine->Images) {
    if (const TXStreamObject* icon = engine->Images->FindImage("icon")) {
      const QIcon loaded = IconFromBytes(icon->DataStream().Bytes());
      if (!loaded.isNull()) setWindowIcon(loaded);
    }
  }
  background_ = EngineImage(engine, "bg");
  // Clearing the scaled copy makes paintEvent resample the new background.
  scaledBackground_ = QImage();
  QPalette pal = palette();
  pal.setColor(QPalette::Window, ConfiguredColor(engine->WindowColor, this));
  setPalette(pal);

  {
    // Blocked so that setting the box from the engine does not write back through ModeBoxChange.
    QSignalBlocker block(mode_);
    mode_->setCurrentIndex(engine->Typical ? 0 : 1);
  }
  locale_->Logic().SelectLgID(InstallContext().InstallLgID);
  update();
}

// Re-texts the window for the new language and passes the selected language to the engine.
void TXInstallMainFrm::LanguageChanged() {
  const QString title = engine_ && !engine_->AppTitle.empty()
                            ? QString::fromStdString(engine_->AppTitle)
                            : QGuiApplication::applicationDisplayName();
  setWindowTitle(title);
  if (engine_) engine_->SetInstallLanguage(locale_->Logic().SelectedLgID());
  next_->setText(Lg(kLgWelcomeNext));
  cancel_->setText(Lg(kLgWelcomeCancel));
  // The selected mode is kept by index across the clear and refill.
  const int index = mode_->currentIndex();
  rebuildingMode_ = true;
  mode_->clear();
  mode_->addItems({Lg(kLgModeTypical), Lg(kLgModeAdvanced)});
  mode_->setCurrentIndex(index);
  rebuildingMode_ = false;
}

void TXInstallMainFrm::ModeBoxChange() {
  // Index 0 is Typical and 1 is Advanced, matching the order the items are added in.
  if (engine_) engine_->Typical = mode_->currentIndex() == 0;
}

void TXInstallMainFrm::BackClick() {
  Dispatch(Notification<TXActionPreviousAspect>(this));
}

void TXInstallMainFrm::NextClick() {
  // The current frame can veto Next before anything is dispatched.
  if (TXCustomInstallFrame* frame = CurrentFrame(); frame && !frame->AllowNext()) return;
  Dispatch(Notification<TXActionNextAspect>(this));
}

void TXInstallMainFrm::CancelClick() {
  // On a page that offers close, Cancel closes the window, which then goes through closeEvent.
  if (TXCustomInstallFrame* frame = CurrentFrame(); frame && frame->OffersClose()) {
    close();
    return;
  }
  // Cancel is asked first; an observer vetoes it by setting Cancel on the request's aspect, and
  // only without a veto is the cancel action dispatched.
  auto request = Notification<TXRequestActionCancelAspect>(this);
  Dispatch(request);
  if (request->Aspect()->Cancel) return;
  Dispatch(Notification<TXActionCancelAspect>(this));
}

bool TXInstallMainFrm::Request(int32_t action) {
  auto request = Notification<TXRequestActionAspect>(this, action);
  Dispatch(request);
  return !request->Aspect()->Cancel;
}

void TXInstallMainFrm::Attach(IXObservable& pageGear) {
  // The three header notifications are taken and dropped, so header changes have no effect on this
  // window; only control changes are handled.
  const TXHandler ignore(ObserverIdentity(this), &kHeaderKey, [](IXNotification&) {});
  pageGear.AddObserver(TXWizardHeaderShowAspect::StaticClass(), ignore);
  pageGear.AddObserver(TXWizardHeaderHideAspect::StaticClass(), ignore);
  pageGear.AddObserver(TXWizardHeaderChangedAspect::StaticClass(), ignore);
  pageGear.AddObserver(TXWizardControlChangedAspect::StaticClass(),
                       TXHandler(this, &TXInstallMainFrm::ControlChanged));
}

IXWindowControl* TXInstallMainFrm::GetControl() {
  return pageArea_;
}

void TXInstallMainFrm::CloseWindow() {
  // Asked from inside the window's own requests: close once they are done.
  QMetaObject::invokeMethod(
      this, [this] { close(); }, Qt::QueuedConnection);
}

void TXInstallMainFrm::EndMessageLoop() {
  // Runs OnEndLoop at most once, whether it is reached from closeEvent or from the wizard.
  if (loopEnded_) return;
  loopEnded_ = true;
  if (OnEndLoop) OnEndLoop(ExitCode());
}

int TXInstallMainFrm::ExitCode() const {
  // A code set by SetExitCode wins; otherwise the result is 0 only when the engine reports
  // Completed. Example: with no engine bound it is 1.
  if (exitCode_ >= 0) return exitCode_;
  return engine_ && engine_->Completed ? 0 : 1;
}

void TXInstallMainFrm::ControlChanged(IXNotification& n) {
  auto* aspect = AspectOf<TXWizardControlChangedAspect>(n);
  if (!aspect) return;
  QPushButton* button = nullptr;
  // The subtype picks the button; any other control change is matched by name further down.
  if (AspectOf<TXWizardPreviousButtonChangedAspect>(n)) {
    button = back_;
  } else if (AspectOf<TXWizardNextButtonChangedAspect>(n)) {
    button = next_;
  } else if (AspectOf<TXWizardCancelButtonChangedAspect>(n)) {
    button = cancel_;
  }
  if (button) {
    button->setText(QString::fromStdString(aspect->Text));
    button->setVisible(aspect->Visible);
    button->setEnabled(aspect->Enabled);
    // On a new page Return and Space go to Next again, unless the user is
    // working in the page's own controls.
    QWidget* focused = focusWidget();
    // No focus, or focus on a panel control, counts as being on the panel.
    const bool onPanel = !focused || focused->parentWidget() == panel_;
    const auto usable = [](QPushButton* b) { return !b->isHidden() && b->isEnabled(); };
    if (onPanel && usable(next_)) {
      next_->setFocus();
    } else if (focused == button && !usable(button) && usable(cancel_)) {
      cancel_->setFocus();
    }
    return;
  }
  if (aspect->Name == kControlMode) {
    // The mode and language boxes show and hide together.
    mode_->setVisible(aspect->Visible);
    locale_->setVisible(aspect->Visible);
  } else if (aspect->Name == kControlBackground && aspect->Visible != showBackground_) {
    showBackground_ = aspect->Visible;
    update();
  }
}

// Creates the page's frame inside the page area, stores it by page id and returns it. A frame
// already made for that page is replaced and freed, the map keeps ownership, and the upgrade steps
// throw.
IXInstallControl& TXInstallMainFrm::CreateFrame(TSetupPageID page, TXInstallWizardEngine& engine) {
  std::unique_ptr<TXCustomInstallFrame> frame;
  switch (page) {
    case spWelcome:
      frame = New<TXInstallWelcomeFrm>(pageArea_, &engine);
      break;
    case spDownload:
      frame = New<TXInstallDownloadFrm>(pageArea_, &engine);
      break;
    case spComponents:
      frame = New<TXInstallComponentsFrm>(pageArea_, &engine);
      break;
    case spFolder:
      frame = New<TXInstallFolderFrm>(pageArea_, &engine);
      break;
    case spIcons:
      frame = New<TXInstallIconsFrm>(pageArea_, &engine);
      break;
    case spStart:
      frame = New<TXInstallStartFrm>(pageArea_, &engine);
      break;
    case spInstalling:
      frame = New<TXInstallInstallingFrm>(pageArea_, &engine);
      break;
    case spFinish:
      frame = New<TXInstallFinishFrm>(pageArea_, &engine);
      break;
    case spUpgrade:
    case spUpgrading:
      throw std::invalid_argument("The installer has no page for this step.");
  }
  // The reference is taken before the move leaves `frame` empty.
  TXCustomInstallFrame& made = *frame;
  frames_[page] = std::move(frame);
  return made;
}

TXCustomInstallFrame* TXInstallMainFrm::Frame(TSetupPageID page) const {
  const auto it = frames_.find(page);
  return it == frames_.end() ? nullptr : it->second.get();
}

TXCustomInstallFrame* TXInstallMainFrm::CurrentFrame() const {
  // Gives the first visible frame in page-id order; null while none is shown.
  for (const auto& [page, frame] : frames_) {
    if (frame->IsVisible()) return frame.get();
  }
  return nullptr;
}

bool TXInstallMainFrm::SystemCommand(int32_t action) {
  if (!Request(action)) return false;
  // commanding_ tells changeEvent that this state change comes from here, so it is not asked about
  // and reported a second time; the action is dispatched once below.
  commanding_ = true;
  if (action == actMinimize) setWindowState(windowState() | Qt::WindowMinimized);
  if (action == actMaximize) setWindowState(windowState() | Qt::WindowMaximized);
  commanding_ = false;
  Dispatch(Notification<TXActionAspect>(this, action));
  return true;
}

void TXInstallMainFrm::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // Without a background, or with it hidden, the window colour fills everything, as the
  // opaque-paint attribute needs.
  if (!showBackground_ || background_.isNull()) {
    p.fillRect(rect(), palette().color(QPalette::Window));
    return;
  }
  const qreal ratio = devicePixelRatioF();
  const QSize pixels(static_cast<int>(std::lround(width() * ratio)),
                     static_cast<int>(std::lround(height() * ratio)));
  // Resamples to device pixels once per size, as TXImage does.
  if (scaledBackground_.size() != pixels) {
    scaledBackground_ = ResampleLanczos(background_, pixels);
    scaledBackground_.setDevicePixelRatio(ratio);
  }
  p.drawImage(QPoint(0, 0), scaledBackground_);
}

void TXInstallMainFrm::closeEvent(QCloseEvent* event) {
  // A close that follows an accepted one passes straight through.
  if (closed_) {
    event->accept();
    return;
  }
  const TXCustomInstallFrame* frame = CurrentFrame();
  // A page that offers close skips the request; on other pages an observer can refuse, and the
  // window stays open.
  if (!(frame && frame->OffersClose()) && !Request(actClose)) {
    event->ignore();
    return;
  }
  closed_ = true;
  Dispatch(Notification<TXActionAspect>(this, actClose));
  // Terminates the app engine, then ends the loop with ExitCode.
  if (TXAppEngine* app = TXAppEngine::Current()) app->Terminate();
  event->accept();
  EndMessageLoop();
}

void TXInstallMainFrm::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // State changes made by SystemCommand, or by the rollback below, are skipped through
  // commanding_.
  if (event->type() != QEvent::WindowStateChange || commanding_) return;
  const Qt::WindowStates old = static_cast<QWindowStateChangeEvent*>(event)->oldState();
  const Qt::WindowStates now = windowState();
  const auto became = [&](Qt::WindowStates s) { return (now & s) && !(old & s); };
  int32_t action = 0;
  if (became(Qt::WindowMinimized)) action = actMinimize;
  // Maximise wins when both happen in one change, and full screen counts as maximise.
  if (became(Qt::WindowMaximized | Qt::WindowFullScreen)) action = actMaximize;
  if (!action) return;
  if (!Request(action)) {
    commanding_ = true;
    // When refused, the old state is restored without raising a new request.
    setWindowState(old);
    commanding_ = false;
    return;
  }
  Dispatch(Notification<TXActionAspect>(this, action));
}

void TXInstallMainFrm::keyPressEvent(QKeyEvent* event) {
  // Any modifier other than the keypad one hands the key on to QWidget.
  if (event->modifiers() & ~(Qt::KeypadModifier)) {
    QWidget::keyPressEvent(event);
    return;
  }
  const auto usable = [](QPushButton* b) { return !b->isHidden() && b->isEnabled(); };
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: {
      // A focused button takes Return itself, as in a dialog; otherwise Next.
      auto* focused = qobject_cast<QPushButton*>(focusWidget());
      // Only a panel button counts; a button focused anywhere else still gives Next.
      QPushButton* target = focused && focused->parentWidget() == panel_ ? focused : next_;
      if (usable(target)) target->click();
      return;
    }
    case Qt::Key_Escape:
      // Escape clicks Cancel only when it is visible and enabled.
      if (usable(cancel_)) cancel_->click();
      return;
    default:
      QWidget::keyPressEvent(event);
  }
}

void TXInstallMainFrm::Centre() {
  const QScreen* on = screen();
  if (!on) return;
  QRect frame = frameGeometry();
  // Centres the frame, title bar included, on the available area of the window's screen.
  frame.moveCenter(on->availableGeometry().center());
  move(frame.topLeft());
}

void TXInstallMainFrm::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Only the first show made by the program centres the window and focuses Next; spontaneous shows
  // from the system do neither.
  if (!event->spontaneous() && !centred_) {
    centred_ = true;
    Centre();
    if (!next_->isHidden()) next_->setFocus();
  }
  Dispatch(Notification<TXShownAspect>(this));
}

void TXInstallMainFrm::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  Dispatch(Notification<TXHiddenAspect>(this));
}

void TXInstallMainFrm::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  Dispatch(Notification<TXMovingAspect>(this));
}

void TXInstallMainFrm::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The page area leaves the panel's height free at the bottom, and the frames docked in it follow
  // its size.
  pageArea_->setGeometry(0, 0, width(), height() - panel_->height());
  for (const auto& [page, frame] : frames_) {
    if (frame->parentWidget() == pageArea_) frame->setGeometry(pageArea_->rect());
  }
  Dispatch(Notification<TXSizeChangedAspect>(this));
}

}  // namespace velmora
