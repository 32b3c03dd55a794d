/*
 * Holds the install wizard's page states. Each constructor sets the page's PageID and a default
 * NextPage. OnEnter sets the header and the Previous, Next and Cancel buttons. OnShown on the
 * download and installing pages notifies observers with TXInstallActionDownload or
 * TXInstallAction, and the page's frame starts its work on that notification. GetNextPage picks
 * the following page from the engine's flags and stores the choice in NextPage. CanCancel decides
 * whether Cancel is accepted, and when it is, closes the window or ends the message loop through
 * the view's wizard dock.
 */
#include "wizard/InstallPageStates.h"

#include "lang/LgKeys.h"
#include "lang/LgTable.h"
#include "platform/PlatformError.h"
#include "wizard/InstallEvents.h"
#include "wizard/Questions.h"
#include "wizard/ViewGear.h"

namespace velmora {

// Pages that carry no properties register only their name and base.
#define VELMORA_PAGE_CLASS(Class, Base)                                      \
  const ClassInfo& Class::StaticClass() {                                    \
    static const ClassInfo info = DeclareClass<Class, Base>(#Class).Build(); \
    return info;                                                             \
  }

VELMORA_PAGE_CLASS(TXInstallWizardPageState, TXInstallWizardPageStateBase)
VELMORA_PAGE_CLASS(TXInstallWelcomeWizardPageState, TXInstallWizardPageState)
VELMORA_PAGE_CLASS(TXInstallDownloadWizardPageState, TXInstallWizardPageState)
VELMORA_PAGE_CLASS(TXInstallAdvancedWizardPageState, TXInstallWizardPageState)
VELMORA_PAGE_CLASS(TXInstallComponentsWizardPageState, TXInstallAdvancedWizardPageState)
VELMORA_PAGE_CLASS(TXInstallFolderWizardPageState, TXInstallAdvancedWizardPageState)
VELMORA_PAGE_CLASS(TXInstallIconsWizardPageState, TXInstallAdvancedWizardPageState)
VELMORA_PAGE_CLASS(TXInstallStartWizardPageState, TXInstallAdvancedWizardPageState)
VELMORA_PAGE_CLASS(TXInstallInstallingWizardPageState, TXInstallWizardPageState)
VELMORA_PAGE_CLASS(TXInstallFinishWizardPageState, TXInstallWizardPageState)

#undef VELMORA_PAGE_CLASS

TXInstallWizardPageState::TXInstallWizardPageState(TXInstallWizardEngine& engine,
                                                   IXInstallControl* frame)
    : TXInstallWizardPageStateBase(&engine, frame), engine_(engine) {}

// Null when the engine has no view or the view has no page gear, so callers must check it.
IXInstallWizardDock* TXInstallWizardPageState::Dock() const {
  TRIdodiriDiewGear* view = engine_.View();
  return view && view->PageGear() ? view->PageGear()->WizardDock : nullptr;
}

// Does nothing when there is no dock, for example when there is no view.
void TXInstallWizardPageState::CloseWindow() {
  if (IXInstallWizardDock* dock = Dock()) dock->CloseWindow();
}

void TXInstallWizardPageState::EndMessageLoop() {
  if (IXInstallWizardDock* dock = Dock()) dock->EndMessageLoop();
}

// Welcome.

TXInstallWelcomeWizardPageState::TXInstallWelcomeWizardPageState(TXInstallWizardEngine& engine,
                                                                 IXInstallControl* frame)
    : TXInstallWizardPageState(engine, frame) {
  PageID = spWelcome;
  NextPage = spDownload;
}

// The only page that shows the mode choice, and its Next button has its own label.
void TXInstallWelcomeWizardPageState::OnEnter(TSetupPageID) {
  ShowMode(true);
  ShowBackground(true);
  SetHeader(Engine().AppTitle, {}, true);
  HidePrevious();
  SetNext(LgText(kLgWelcomeNext), true);
  SetCancel(LgText(kLgWelcomeCancel));
}

// Nothing has been fetched yet, so Cancel just closes the window and is always accepted.
bool TXInstallWelcomeWizardPageState::CanCancel(TSetupPageID&) {
  CloseWindow();
  return true;
}

// Download.

TXInstallDownloadWizardPageState::TXInstallDownloadWizardPageState(TXInstallWizardEngine& engine,
                                                                   IXInstallControl* frame)
    : TXInstallWizardPageState(engine, frame) {
  PageID = spDownload;
  NextPage = spFinish;
}

// Previous and Next are hidden, so while fetching the user's only control is Cancel.
void TXInstallDownloadWizardPageState::OnEnter(TSetupPageID) {
  ShowMode(false);
  ShowBackground(true);
  SetHeader(Engine().AppTitle, {}, true);
  HidePrevious();
  HideNext();
  SetCancel(LgText(kLgButtonCancel));
}

// Sent once the page is visible. The download workflow's ProcessInitPageData starts fetching on
// this notification.
void TXInstallDownloadWizardPageState::OnShown() {
  Notify(Notification<TXInstallActionDownload>(this));
}

// Later checks overwrite earlier ones, so the earliest page that applies wins, in the order
// components, folder, icons, start. Example: with no component choice, an install folder and a
// program group, next ends as spFolder. Typical mode skips straight to spFinish.
TSetupPageID TXInstallDownloadWizardPageState::GetNextPage() {
  if (Engine().Typical) return spFinish;
  TSetupPageID next = spStart;
  if (Engine().HasProgramGroup()) next = spIcons;
  if (Engine().HasInstallFolder()) next = spFolder;
  if (Engine().HasComponentChoice()) next = spComponents;
  NextPage = next;
  return next;
}

bool TXInstallDownloadWizardPageState::CanCancel(TSetupPageID&) {
  // Refused without asking when the engine forbids cancelling.
  if (!Engine().CanCancel) return false;
  if (!AskDownloadCancel()) return false;
  // The main thread keeps running task callbacks while the question is
  // open, so the install may have started meanwhile: ending the loop now
  // would stop the process in the middle of writing files.
  if (!Engine().CanCancel) {
    PlatformLog("The download was not cancelled: the install had already started.");
    return false;
  }
  // Ends the message loop rather than closing the window, as the other pages with work under way
  // do.
  EndMessageLoop();
  return true;
}

// Components, folder, icons and start.

void TXInstallAdvancedWizardPageState::OnEnter(TSetupPageID from) {
  // The page is remembered only when the user arrives from a lower page ID, so stepping back from
  // a later page keeps the original previous page.
  if (from < PageID) PreviousPage = from;
  // A page reached straight from the download page hides Previous, so the user cannot go back
  // there.
  if (PreviousPage == spDownload) {
    HidePrevious();
  } else {
    ShowPrevious();
  }
  // Virtual: the start page overrides it so that Next reads Install.
  ShowNextButton();
  SetCancel(LgText(kLgButtonCancel));
  ShowBackground(false);
}

bool TXInstallAdvancedWizardPageState::CanCancel(TSetupPageID&) {
  if (!AskLeaveSetup()) return false;
  EndMessageLoop();
  return true;
}

TXInstallComponentsWizardPageState::TXInstallComponentsWizardPageState(
    TXInstallWizardEngine& engine, IXInstallControl* frame)
    : TXInstallAdvancedWizardPageState(engine, frame) {
  PageID = spComponents;
  NextPage = spFolder;
}

// Same overwrite order as the download page, without the components step.
TSetupPageID TXInstallComponentsWizardPageState::GetNextPage() {
  TSetupPageID next = spStart;
  if (Engine().HasProgramGroup()) next = spIcons;
  if (Engine().HasInstallFolder()) next = spFolder;
  NextPage = next;
  return next;
}

TXInstallFolderWizardPageState::TXInstallFolderWizardPageState(TXInstallWizardEngine& engine,
                                                               IXInstallControl* frame)
    : TXInstallAdvancedWizardPageState(engine, frame) {
  PageID = spFolder;
  NextPage = spIcons;
}

TSetupPageID TXInstallFolderWizardPageState::GetNextPage() {
  NextPage = Engine().HasProgramGroup() ? spIcons : spStart;
  return NextPage;
}

TXInstallIconsWizardPageState::TXInstallIconsWizardPageState(TXInstallWizardEngine& engine,
                                                             IXInstallControl* frame)
    : TXInstallAdvancedWizardPageState(engine, frame) {
  PageID = spIcons;
  NextPage = spStart;
}

TXInstallStartWizardPageState::TXInstallStartWizardPageState(TXInstallWizardEngine& engine,
                                                             IXInstallControl* frame)
    : TXInstallAdvancedWizardPageState(engine, frame) {
  PageID = spStart;
  NextPage = spInstalling;
}

// The start page is the last step before installing, so its Next button starts the install.
void TXInstallStartWizardPageState::ShowNextButton() {
  SetNext(LgText(kLgButtonInstall), true);
}

// Installing.

TXInstallInstallingWizardPageState::TXInstallInstallingWizardPageState(
    TXInstallWizardEngine& engine, IXInstallControl* frame)
    : TXInstallWizardPageState(engine, frame) {
  PageID = spInstalling;
  NextPage = spFinish;
}

// Every button is hidden, so the user cannot leave the page while installing.
void TXInstallInstallingWizardPageState::OnEnter(TSetupPageID) {
  SetHeader(LgText(kLgInstallingHeader) + "...", {}, true);
  ShowMode(false);
  ShowBackground(true);
  HidePrevious();
  HideNext();
  HideCancel();
}

// The installing frame starts the install on this notification.
void TXInstallInstallingWizardPageState::OnShown() {
  Notify(Notification<TXInstallAction>(this));
}

// Always refused, which backs up the hidden Cancel button.
bool TXInstallInstallingWizardPageState::CanCancel(TSetupPageID&) {
  return false;
}

// Finish.

TXInstallFinishWizardPageState::TXInstallFinishWizardPageState(TXInstallWizardEngine& engine,
                                                               IXInstallControl* frame)
    : TXInstallWizardPageState(engine, frame) {
  PageID = spFinish;
}

void TXInstallFinishWizardPageState::OnEnter(TSetupPageID) {
  // Entering this page marks the setup as completed and asks for the product to be started.
  Engine().Completed = true;
  Engine().StartProduct = true;
  ShowMode(false);
  ShowBackground(true);
  HidePrevious();
  HideNext();
  SetCancel(LgText(kLgButtonFinish));
}

// Cancel reads Finish here and closes the window.
bool TXInstallFinishWizardPageState::CanCancel(TSetupPageID&) {
  CloseWindow();
  return true;
}

}  // namespace velmora
