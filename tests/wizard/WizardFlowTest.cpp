/*
 * Drives the wizard's page flow through a scripted window from the test support instead of real
 * widgets: the mode chosen on the welcome page, the pages a script offers in Advanced mode, Back
 * targets, notifications queued from other threads, and which cancel and close requests are
 * allowed, asked about or refused on each page. The harness's download and installing helpers act
 * as the workers, and Settle runs the notifications they queue, so moves that wait for a worker
 * happen only after Settle. ScriptedDialogs records each question and answers from a queue, and
 * every frame logs its init, start and update calls for the tests to compare.
 */
#include <gtest/gtest.h>

#include <thread>

#include "WizardTestSupport.h"
#include "install/InstallContext.h"
#include "lang/LgKeys.h"
#include "lang/LgTable.h"
#include "wizard/InstallEvents.h"
#include "wizard/InstallPageStates.h"

namespace velmora {
namespace {

using testing::ScriptedDialogs;
using testing::ScriptShape;
using testing::WizardHarness;

// Two apps, two components, a folder and a group, so every Advanced page is offered.
const ScriptShape kEverything{2, {{1, 3, 0}, {2, 4, 0}}, "/opt/Velmora", "Velmora"};

// Next until the installing page (or a page that leads nowhere new).
std::vector<TSetupPageID> NextUntilInstalling(WizardHarness& w) {
  std::vector<TSetupPageID> path{w.window->Page()};
  while (w.window->Page() != spInstalling) {
    w.window->PressNext();
    // Stops when Next leaves the page unchanged, so a page waiting for a worker ends the path
    // instead of looping forever.
    if (w.window->Page() == path.back()) break;
    path.push_back(w.window->Page());
  }
  return path;
}

// An Advanced run with every page on offer, standing on `page`. The pages
// that wait for a worker (download, installing) wait there.
void GoTo(WizardHarness& w, TSetupPageID page) {
  // Without a fetch the download page waits where it is; only finish also needs the installing
  // worker.
  if (page != spDownload) w.FetchOnDownload(kEverything);
  if (page == spFinish) w.InstallOnInstalling();
  while (w.window->Page() != page) {
    w.window->PressNext();
    // Settle after each Next lets queued completions move the download and installing pages on.
    w.Settle();
  }
}

TEST(WizardFlow, TypicalGoesFromWelcomeThroughDownloadToFinish) {
  WizardHarness w(true);
  EXPECT_EQ(w.window->Pages(), std::vector<TSetupPageID>{spWelcome});
  EXPECT_TRUE(w.window->Shown("mode").Visible);
  EXPECT_FALSE(w.window->Shown("Prev").Visible);
  EXPECT_EQ(w.window->Shown("Next").Text, LgText(kLgWelcomeNext));
  EXPECT_EQ(w.window->Shown("Cancel").Text, LgText(kLgWelcomeCancel));
  EXPECT_TRUE(w.window->Frame(spWelcome).IsVisible());
  EXPECT_EQ(w.window->Frame(spWelcome).Parent, w.window.get());
  EXPECT_EQ(w.window->Frame(spWelcome).Align, TXAlign::alClient);

  w.FetchOnDownload({});
  w.window->PressNext();
  EXPECT_EQ(w.window->Page(), spDownload);
  EXPECT_FALSE(w.window->Frame(spWelcome).IsVisible());
  // Leaving the welcome page calls update, which stores its data; the download page is entered
  // with init and then started.
  EXPECT_EQ(w.window->Frame(spWelcome).Log, (std::vector<std::string>{"init", "update"}));
  EXPECT_EQ(w.window->Frame(spDownload).Log, (std::vector<std::string>{"init", "start"}));
  EXPECT_FALSE(w.window->Shown("mode").Visible);
  EXPECT_FALSE(w.window->Shown("Next").Visible);
  EXPECT_EQ(w.window->Shown("Cancel").Text, LgText(kLgButtonCancel));
  EXPECT_FALSE(w.engine->CanCancel) << "the install runs";

  // The fetch and the install complete during Settle, so the pages run welcome, download, finish.
  w.Settle();
  EXPECT_EQ(w.window->Pages(), (std::vector<TSetupPageID>{spWelcome, spDownload, spFinish}));
  EXPECT_TRUE(w.engine->Completed);
  EXPECT_TRUE(w.engine->StartProduct);
  EXPECT_EQ(w.window->Shown("Cancel").Text, LgText(kLgButtonFinish));
  EXPECT_FALSE(w.window->Shown("Prev").Visible);

  EXPECT_TRUE(w.window->PressCancel()) << "the finish page's button ends the wizard";
  EXPECT_TRUE(w.window->Closed);
}

TEST(WizardFlow, AdvancedVisitsEveryPageTheScriptOffers) {
  WizardHarness w(false);
  w.FetchOnDownload(kEverything);
  w.InstallOnInstalling();
  w.window->PressNext();
  w.Settle();
  EXPECT_EQ(w.window->Page(), spComponents);
  EXPECT_FALSE(w.window->Shown("Prev").Visible) << "no way back to the download";
  // The Next caption is the language text with " >" appended.
  EXPECT_EQ(w.window->Shown("Next").Text, LgText(kLgButtonNext) + " >");
  EXPECT_FALSE(w.window->Shown("background").Visible);

  EXPECT_EQ(NextUntilInstalling(w),
            (std::vector<TSetupPageID>{spComponents, spFolder, spIcons, spStart, spInstalling}));
  EXPECT_FALSE(w.window->Shown("Prev").Visible);
  EXPECT_FALSE(w.window->Shown("Next").Visible);
  EXPECT_FALSE(w.window->Shown("Cancel").Visible);
  EXPECT_EQ(w.window->Frame(spInstalling).Log, (std::vector<std::string>{"init", "start"}));
  w.Settle();
  EXPECT_EQ(w.window->Page(), spFinish);
  EXPECT_TRUE(w.engine->Completed);
}

TEST(WizardFlow, AdvancedSkipsWhatTheScriptDoesNotOffer) {
  struct Case {
    const char* name;
    ScriptShape shape;
    std::vector<TSetupPageID> path;
  };
  // In each case a page is offered only when the shape asks for it, and start and installing
  // follow.
  const Case cases[] = {
      {"nothing to choose", {1, {}, "", ""}, {spStart, spInstalling}},
      {"folder only", {1, {}, "/opt/V", ""}, {spFolder, spStart, spInstalling}},
      {"group only", {1, {}, "", "V"}, {spIcons, spStart, spInstalling}},
      {"components only", {1, {{1, 2, 0}}, "", ""}, {spComponents, spStart, spInstalling}},
      {"components and group", {2, {}, "", "V"}, {spComponents, spIcons, spStart, spInstalling}},
  };
  for (const Case& c : cases) {
    WizardHarness w(false);
    w.FetchOnDownload(c.shape);
    w.window->PressNext();
    w.Settle();
    EXPECT_FALSE(w.window->Shown("Prev").Visible) << c.name << ": the first page hides Back";
    EXPECT_EQ(NextUntilInstalling(w), c.path) << c.name;
  }
}

TEST(WizardFlow, BackLeadsWhereThePageWasEnteredFromGoingForward) {
  WizardHarness w(false);
  // GoTo passes components, folder and icons on its way to start.
  GoTo(w, spStart);
  EXPECT_EQ(w.window->Shown("Next").Text, LgText(kLgButtonInstall));
  EXPECT_EQ(w.window->Shown("Prev").Text, "< " + LgText(kLgButtonBack));

  w.window->PressBack();
  EXPECT_EQ(w.window->Page(), spIcons);
  w.window->PressBack();
  EXPECT_EQ(w.window->Page(), spFolder);
  // Entering icons again by Next from folder.
  w.window->PressNext();
  EXPECT_EQ(w.window->Page(), spIcons);
  w.window->PressBack();
  EXPECT_EQ(w.window->Page(), spFolder) << "Icons keeps Folder as its Back target";
  w.window->PressBack();
  EXPECT_EQ(w.window->Page(), spComponents);
  EXPECT_FALSE(w.window->Shown("Prev").Visible);

  // Leaving by Back stored the page's data; entering again filled it again.
  EXPECT_EQ(w.window->Frame(spIcons).Log,
            (std::vector<std::string>{"init", "update", "init", "update", "init", "update"}));
  // Icons is entered three times (on the way to start, by Back from start, by Next from folder)
  // and left three times, each entry an init and each leaving an update; start was entered once
  // and left once by Back.
  EXPECT_EQ(w.window->Frame(spStart).Log, (std::vector<std::string>{"init", "update"}));
}

TEST(WizardFlow, CompletionAndRetryArriveFromTheEnginesQueueOnTheMainLoop) {
  WizardHarness w(false);
  w.window->PressNext();
  ASSERT_EQ(w.window->Page(), spDownload);
  // A worker's result, posted from its own thread.
  w.engine->SetInstallScript(testing::MakeScript(kEverything));
  // Post from another thread only queues the notification; the join makes sure it is queued before
  // the check.
  std::thread([&] { w.View().Post(Notification<TXDownloadCompletedAspect>(nullptr)); }).join();
  EXPECT_EQ(w.window->Page(), spDownload) << "nothing before the main loop runs";
  w.Settle();
  // Settle handles it on the main thread, and the kEverything script leads to components.
  EXPECT_EQ(w.window->Page(), spComponents);

  // A retry after a failure: back to the welcome page, which resets the engine.
  w.window->PressNext();
  // Next has moved the wizard to folder before the retry is posted.
  InstallContext().ReinstallFolder = "/old/";
  w.engine->Link = "https://example.com/";
  std::thread([&] { w.View().Post(Notification<TXInstallRetryAspect>(nullptr)); }).join();
  EXPECT_EQ(w.window->Page(), spFolder);
  w.Settle();
  // Handling the retry also emptied the engine and context: items, apps, link and both folders,
  // and the mode box shows again.
  EXPECT_EQ(w.window->Page(), spWelcome);
  EXPECT_EQ(w.engine->Script().Items().Count(), 0);
  EXPECT_EQ(w.engine->Script().AppItems().Count(), 0);
  EXPECT_TRUE(w.engine->Link.empty());
  EXPECT_TRUE(InstallContext().InstallFolder.empty());
  EXPECT_TRUE(InstallContext().ReinstallFolder.empty());
  EXPECT_TRUE(w.window->Shown("mode").Visible);

  // The new shape offers nothing to choose, so this run goes from download straight to start.
  w.FetchOnDownload({1, {}, "", ""});
  w.window->PressNext();
  w.Settle();
  EXPECT_EQ(w.window->Page(), spStart) << "the second run follows the new script";
  // Download ran twice, each time entered, started and left with update.
  EXPECT_EQ(w.window->Frame(spDownload).Log,
            (std::vector<std::string>{"init", "start", "update", "init", "start", "update"}));
}

TEST(WizardFlow, AFrameThatCompletesWhileItStartsMovesOnAfterTheSwitch) {
  WizardHarness w(true);
  w.window->Frame(spDownload).OnStart = [&](testing::TestFrame&) {
    // Send delivers the completion while the download frame is still starting; the move to finish
    // waits until the switch to download is done, so both pages appear in order and only finish is
    // visible.
    w.View().Send(Notification<TXInstallCompletedAspect>(nullptr));
  };
  w.window->PressNext();
  EXPECT_EQ(w.window->Pages(), (std::vector<TSetupPageID>{spWelcome, spDownload, spFinish}));
  EXPECT_FALSE(w.window->Frame(spDownload).IsVisible());
  EXPECT_TRUE(w.window->Frame(spFinish).IsVisible());
}

TEST(WizardFlow, GoingToTheCurrentPageOrToNoPageDoesNothing) {
  WizardHarness w(false);
  GoTo(w, spFolder);
  // Going to the current page, or to pages the gear does not hold, leaves the page, the frame's
  // log and the page history as they were.
  TXInstallWizardPageGear& gear = *w.View().PageGear();
  const auto log = w.window->Frame(spFolder).Log;
  const size_t changes = w.window->Pages().size();
  for (TSetupPageID page : {spFolder, spUpgrade, spUpgrading}) {
    gear.GoToPage(page);
    EXPECT_EQ(w.window->Page(), spFolder);
  }
  EXPECT_EQ(w.window->Frame(spFolder).Log, log) << "no update, no init";
  EXPECT_EQ(w.window->Pages().size(), changes) << "no page-changed notification";
  // spUpgrade is not among the gear's pages; spFinish sits at index 7.
  EXPECT_EQ(gear.IndexOfPage(spUpgrade), -1);
  EXPECT_EQ(gear.IndexOfPage(spFinish), 7);
}

// Every page here, including those that wait for a worker, refuses size and maximize and allows
// move and minimize.
TEST(WizardFlow, ResizingIsDeniedAndMovingAllowedOnEveryPage) {
  for (TSetupPageID page :
       {spWelcome, spDownload, spComponents, spFolder, spIcons, spStart, spInstalling, spFinish}) {
    WizardHarness w(false);
    GoTo(w, page);
    EXPECT_FALSE(w.window->Request(actSize)) << int(page);
    EXPECT_FALSE(w.window->Request(actMaximize)) << int(page);
    EXPECT_TRUE(w.window->Request(actMove)) << int(page);
    EXPECT_TRUE(w.window->Request(actMinimize)) << int(page);
  }
}

TEST(WizardFlow, CancelAndCloseRequestsPerPage) {
  struct Case {
    TSetupPageID page;
    bool cancel;   // a cancel request is allowed
    bool close;    // a close request is allowed
    size_t asked;  // questions asked by both requests
    bool closes;   // the window closes itself
  };
  // Every question is answered "stay".
  const Case cases[] = {
      {spWelcome, true, true, 0, true},       {spDownload, false, false, 2, false},
      {spComponents, false, false, 2, false}, {spFolder, false, false, 2, false},
      {spIcons, false, false, 2, false},      {spStart, false, false, 2, false},
      {spFinish, true, true, 0, true},
  };
  // On welcome and finish both requests are allowed without a question and the window closes; on
  // the pages between, each request asks once and the stay answer refuses it, so asked is 2. The
  // loop never ends here, even when the window closes.
  for (const Case& c : cases) {
    WizardHarness w(false);
    GoTo(w, c.page);
    ScriptedDialogs dialogs;
    EXPECT_EQ(w.window->Request(actClose), c.close) << int(c.page);
    EXPECT_EQ(w.window->PressCancel(), c.cancel) << int(c.page);
    EXPECT_EQ(dialogs.Asked.size(), c.asked) << int(c.page);
    EXPECT_EQ(w.window->Closed, c.closes) << int(c.page);
    EXPECT_FALSE(w.window->LoopEnded) << int(c.page);
    EXPECT_EQ(w.window->Page(), c.page) << "a cancel never changes the page";
  }
}

TEST(WizardFlow, TheInstallingPageRefusesCancelAndCloseWithoutAsking) {
  WizardHarness w(false);
  GoTo(w, spStart);
  // This frame's start turns CanCancel off, as a running install does, so requests are refused
  // before any question.
  w.window->Frame(spInstalling).OnStart = [](testing::TestFrame& f) { f.Engine.CanCancel = false; };
  w.window->PressNext();
  ASSERT_EQ(w.window->Page(), spInstalling);
  ScriptedDialogs dialogs;
  // ExitSetup answers are queued so that any question asked would end the loop; none is asked.
  dialogs.Answers = {TXAnswer::ExitSetup, TXAnswer::ExitSetup};
  EXPECT_FALSE(w.window->PressCancel());
  EXPECT_FALSE(w.window->Request(actClose));
  EXPECT_TRUE(dialogs.Asked.empty());
  EXPECT_FALSE(w.window->LoopEnded);
}

TEST(WizardFlow, LeavingAnAdvancedPageAsksAndExitSetupEndsTheLoop) {
  WizardHarness w(false);
  GoTo(w, spIcons);
  ScriptedDialogs dialogs;
  // The first cancel is answered Resume and refused; the second is answered ExitSetup, allowed,
  // and ends the loop.
  dialogs.Answers = {TXAnswer::Resume, TXAnswer::ExitSetup};
  EXPECT_FALSE(w.window->PressCancel());
  EXPECT_FALSE(w.window->LoopEnded);
  EXPECT_TRUE(w.window->PressCancel());
  EXPECT_TRUE(w.window->LoopEnded);
  ASSERT_EQ(dialogs.Asked.size(), 2u);
  EXPECT_EQ(dialogs.Asked[0].Text, LgText(kLgLeaveSetupQuestion));
  EXPECT_EQ(dialogs.Asked[0].Caption, LgText(kLgButtonExitSetup));
  EXPECT_EQ(dialogs.Asked[0].Icon, TXDialogIcon::Warning);
  EXPECT_EQ(dialogs.Asked[0].Buttons, TXButtons::ResumeExitSetup);
}

TEST(WizardFlow, DownloadCancelAsksOnlyWhileNothingIsInstalled) {
  WizardHarness w(true);
  w.window->PressNext();
  ScriptedDialogs dialogs;
  // Continue keeps the download; Stop ends the loop.
  dialogs.Answers = {TXAnswer::Continue, TXAnswer::Stop};
  EXPECT_FALSE(w.window->PressCancel());
  EXPECT_FALSE(w.window->LoopEnded);
  EXPECT_TRUE(w.window->PressCancel());
  EXPECT_TRUE(w.window->LoopEnded);
  ASSERT_EQ(dialogs.Asked.size(), 2u);
  EXPECT_EQ(dialogs.Asked[0].Text, LgText(kLgDownloadCancelQuestion));
  EXPECT_TRUE(dialogs.Asked[0].Caption.empty());
  EXPECT_EQ(dialogs.Asked[0].Icon, TXDialogIcon::Question);
  EXPECT_EQ(dialogs.Asked[0].Buttons, TXButtons::StopContinue);

  // While the install script runs nothing is asked and nothing is allowed.
  w.window->LoopEnded = false;
  // LoopEnded was cleared so the checks below see only what these requests do.
  w.engine->CanCancel = false;
  dialogs.Answers = {TXAnswer::Stop, TXAnswer::Stop};
  EXPECT_FALSE(w.window->PressCancel());
  EXPECT_FALSE(w.window->Request(actClose));
  // Still the two questions from before: while CanCancel is false neither request asks.
  EXPECT_EQ(dialogs.Asked.size(), 2u);
  EXPECT_FALSE(w.window->LoopEnded);
}

TEST(WizardFlow, StopIsRefusedWhenTheInstallStartedWhileTheQuestionWasOpen) {
  WizardHarness w(true);
  w.window->PressNext();
  ScriptedDialogs dialogs;
  // The main thread runs the fetch's callback under the modal box: the
  // install begins before the user answers Stop.
  dialogs.WhileOpen = [&] { w.engine->CanCancel = false; };
  dialogs.Answers = {TXAnswer::Stop, TXAnswer::Stop};
  // CanCancel is checked again after the answer, so Stop is refused though it was chosen.
  EXPECT_FALSE(w.window->PressCancel());
  EXPECT_FALSE(w.window->LoopEnded);
  // Turning CanCancel back on lets the close request ask; WhileOpen turns it off again and the
  // close is refused the same way.
  w.engine->CanCancel = true;
  EXPECT_FALSE(w.window->Request(actClose));
  EXPECT_FALSE(w.window->LoopEnded) << "the close box takes the same path";
  EXPECT_EQ(dialogs.Asked.size(), 2u);
}

TEST(WizardFlow, AFrameThatOutlivesItsPageNoLongerReachesIt) {
  auto engine = New<TXInstallWizardEngine>();
  testing::TestFrame frame(spWelcome, *engine);
  int forwarded = 0;
  {
    // The page state hides the frame when it is built and forwards the frame's notifications to
    // its own observers only while it lives.
    TXInstallWelcomeWizardPageState state(*engine, &frame);
    state.AddObserverAll(TXHandler(&forwarded, &forwarded, [&](IXNotification&) { ++forwarded; }));
    EXPECT_FALSE(frame.IsVisible()) << "a new page hides its frame";
    frame.Observable().Notify(Notification<TXShownAspect>(nullptr));
    EXPECT_EQ(forwarded, 1);
  }
  // After the state is destroyed the same notification reaches no one, so forwarded stays 1.
  frame.Observable().Notify(Notification<TXShownAspect>(nullptr));
  EXPECT_EQ(forwarded, 1);
}

TEST(WizardFlow, ViewGearWithoutEngineBuildsNothing) {
  auto engine = New<TXInstallWizardEngine>();
  auto view = New<TRIdodiriDiewGear>(engine.get());
  // With no engine, no page gear is built and Engine() gives null.
  view->SetEngine(nullptr);
  EXPECT_EQ(view->PageGear(), nullptr);
  EXPECT_EQ(view->Engine(), nullptr);

  // An engine whose view offers no frames cannot be built on.
  EXPECT_THROW(view->SetEngine(engine.get()), std::invalid_argument);
  // A fresh engine offers no frames, so SetEngine throws and the gear stays null.
  EXPECT_EQ(view->PageGear(), nullptr);
}

}  // namespace
}  // namespace velmora
