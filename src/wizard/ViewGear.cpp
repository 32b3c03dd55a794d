/*
 * Builds the installer's pages once the engine is known. SetEngine finds the frame factory and the
 * dock behind the engine's view observable and creates the page gear. It wires the view's action
 * notifications and this gear's completion and retry notifications to the page gear, then makes
 * one frame and one page state per kPages entry. Each page state's notifications pass through
 * Forward to this gear's own observers.
 */
#include "wizard/ViewGear.h"

#include <stdexcept>

#include "wizard/InstallEvents.h"
#include "wizard/InstallPageStates.h"

namespace velmora {

const ClassInfo& TRIdodiriDiewGear::StaticClass() {
  static const ClassInfo info =
      DeclareClass<TRIdodiriDiewGear, TXGear>("TRIdodiriDiewGear").Build();
  return info;
}

namespace {

// The view's interface `I`: the observable itself, or the window it publishes for.
template <class I>
I* ViewInterface(IXObservable* view) {
  if (!view) return nullptr;
  // The observable may itself implement I; otherwise the container it reports is tried. A null
  // view, or neither implementing I, gives null.
  if (auto* found = dynamic_cast<I*>(view)) return found;
  return dynamic_cast<I*>(view->GetContainer());
}

template <class State>
std::unique_ptr<TXInstallWizardPageState> MakePage(TXInstallWizardEngine& engine,
                                                   IXInstallControl& frame) {
  return New<State>(engine, &frame);
}

using PageMaker = std::unique_ptr<TXInstallWizardPageState> (*)(TXInstallWizardEngine&,
                                                                IXInstallControl&);

struct PageKind {
  TSetupPageID Page;
  PageMaker Make;
};

// In the order they are added: Start shows the first.
constexpr PageKind kPages[] = {
    {spWelcome, &MakePage<TXInstallWelcomeWizardPageState>},
    {spDownload, &MakePage<TXInstallDownloadWizardPageState>},
    {spComponents, &MakePage<TXInstallComponentsWizardPageState>},
    {spFolder, &MakePage<TXInstallFolderWizardPageState>},
    {spIcons, &MakePage<TXInstallIconsWizardPageState>},
    {spStart, &MakePage<TXInstallStartWizardPageState>},
    {spInstalling, &MakePage<TXInstallInstallingWizardPageState>},
    {spFinish, &MakePage<TXInstallFinishWizardPageState>},
};

// Only its address is used, as the key of the retry handler.
constexpr char kRetryKey = 0;

}  // namespace

TRIdodiriDiewGear::TRIdodiriDiewGear(TXInstallWizardEngine* owner) : TXGear(owner) {}

TRIdodiriDiewGear::~TRIdodiriDiewGear() {
  // Takes the page gear's handlers off the view observable, but only while the engine and its
  // observable are still set.
  if (pageGear_ && engine_ && engine_->ViewObservable)
    engine_->ViewObservable->RemoveObserverObject(pageGear_.get());
}

void TRIdodiriDiewGear::Forward(IXNotification& n) {
  Notify(XRef<IXNotification>(&n));
}

void TRIdodiriDiewGear::SetEngine(TXInstallWizardEngine* engine) {
  engine_ = engine;
  // A null engine only clears the link; the pages stay as they are.
  if (!engine) return;
  // The pages are built once; a second engine throws.
  if (pageGear_) throw std::logic_error("The installer's pages are already built.");
  IXObservable* view = engine->ViewObservable;
  auto* factory = ViewInterface<IXInstallFrameFactory>(view);
  if (!factory) throw std::invalid_argument("The installer's view offers no page frames.");

  pageGear_ = New<TXInstallWizardPageGear>(engine);
  TXInstallWizardPageGear& gear = *pageGear_;
  gear.SwitchAfterActivate = true;
  gear.WizardDock = ViewInterface<IXInstallWizardDock>(view);
  // A view without a dock still gets its pages, with no dock attached.
  if (gear.WizardDock) gear.WizardDock->Attach(gear);

  view->AddObserver(TXRequestActionAspect::StaticClass(), gear.RequestHandler());
  view->AddObserver(TXActionAspect::StaticClass(), gear.ForwardHandler());
  view->AddObserver(TXActionNextAspect::StaticClass(), gear.NextHandler());
  view->AddObserver(TXActionPreviousAspect::StaticClass(), gear.PreviousHandler());

  AddObserver(TXDownloadCompletedAspect::StaticClass(), gear.NextHandler());
  AddObserver(TXInstallCompletedAspect::StaticClass(), gear.NextHandler());
  // A retry goes back to the welcome page.
  AddObserver(TXInstallRetryAspect::StaticClass(),
              TXHandler(ObserverIdentity(&gear), &kRetryKey,
                        [&gear](IXNotification&) { gear.GoToPage(spWelcome); }));

  for (const PageKind& kind : kPages) {
    IXInstallControl& frame = factory->CreateFrame(kind.Page, *engine);
    TXInstallWizardPageState* state =
        static_cast<TXInstallWizardPageState*>(gear.AddPage(kind.Make(*engine, frame)));
    state->AddObserverAll(TXHandler(this, &TRIdodiriDiewGear::Forward));
    // Only frames that take init-page data get a starter. Of those, only the download page
    // connects it, to TXInstallActionDownload, and the installing page, to TXInstallAction.
    auto* starter = dynamic_cast<IXInitUpdatePageDataObserver*>(&frame);
    if (!starter) continue;
    TXHandler start(starter, &IXInitUpdatePageDataObserver::ProcessInitPageDataNotification);
    if (kind.Page == spDownload) {
      state->AddObserver(TXInstallActionDownload::StaticClass(), start);
    } else if (kind.Page == spInstalling) {
      state->AddObserver(TXInstallAction::StaticClass(), start);
    }
  }
  // Shows the first page of kPages, the welcome page.
  gear.Start();
}

}  // namespace velmora
