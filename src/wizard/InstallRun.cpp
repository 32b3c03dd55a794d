/*
 * Runs the engine's install script on a task thread and reports to an installing page's view.
 * Start blocks cancelling, sets up a two-phase progress and hands StartInstallTask a progress
 * callback and a completion callback. Both reach the run only through its guardian, so once the
 * destructor revokes it nothing touches the freed run. Finish shows the outcome and, on success,
 * posts the completion that moves the wizard on.
 */
#include "wizard/InstallRun.h"

#include <memory>

#include "async/Future.h"
#include "core/ErrorState.h"
#include "lang/LgKeys.h"
#include "lang/LgTable.h"
#include "platform/Windows.h"
#include "wizard/InstallEvents.h"
#include "wizard/ViewGear.h"

namespace velmora {

namespace {

// Names the entries whose application still runs (its mutex is held).
std::string RunningApplications(TXInstall& script) {
  std::string names;
  for (int32_t i = 0; i < script.AppItems().Count(); ++i) {
    TXUIAppItem& app = *script.AppItems().Items(i);
    // An entry without a mutex name cannot be checked and is skipped. Of the rest, only those
    // whose mutex exists are listed, by MutexTitle or else Title, e.g. "Editor, Viewer".
    if (app.Mutex.empty() || !MutexExists(app.Mutex)) continue;
    if (!names.empty()) names += ", ";
    names += app.MutexTitle.empty() ? app.Title : app.MutexTitle;
  }
  return names;
}

// Why the task failed: written by the task before it settles its future,
// read by the handlers after.
struct RunNote {
  std::string Reason;
  bool Refused = false;
};

}  // namespace

bool RunInstallScript(TXInstall& script, const TXRunOptions& options, std::string& reason,
                      bool& refused) {
  // Cleared first so that a zero code afterwards means the failed run set no error of its own.
  ClearError();
  refused = false;
  if (RunInstall(script, options)) return true;
  if (LastErrorCode() == 0) {
    // Only the refusal to close a running copy fails a run without an error
    // of its own; the run then changed nothing.
    const std::string running = RunningApplications(script);
    refused = true;
    reason =
        (running.empty() ? std::string("the product") : running) + " is running and was not closed";
  } else {
    reason = LastErrorText();
    // A code without a text still gives a reason, e.g. code 5 gives "error 5".
    if (reason.empty()) reason = "error " + std::to_string(LastErrorCode());
  }
  return false;
}

void StartInstallTask(TXInstall& script, TXRunOptions options, const INxGuardianRef& guardian,
                      TXInstallTaskDone done) {
  // Shared by the task and both handlers, so it lives until whichever of them ends last.
  const auto note = std::make_shared<RunNote>();
  TXInstall* run = &script;
  NxFuture::Async([run, options = std::move(options), note](const INxPromiseRef& promise) {
    if (RunInstallScript(*run, options, note->Reason, note->Refused))
      promise->Resolve(0);
    else
      promise->Reject(note->Reason);
  })
      ->Synchronized()
      ->OnSuccess([guardian, done](const TNxValue&) {
        // A revoked guardian means the run that asked is gone, and `done`, which captures it, must
        // not be called.
        if (!guardian->IsRevoked()) done(TXWorkOutcome::Installed, {});
      })
      ->OnFailure([guardian, done, note](const std::string& error) {
        if (guardian->IsRevoked()) return;
        done(note->Refused ? TXWorkOutcome::InstallRefused : TXWorkOutcome::InstallFailed, error);
      });
}

TXInstallRun::TXInstallRun(TXInstallWizardEngine& engine, IXWorkingView& view)
    : engine_(engine), view_(view), guardian_(TNxGuardian::Create()) {
  ShowProgressOn(progress_, view_);
}

TXInstallRun::~TXInstallRun() {
  guardian_->Revoke();
}

void TXInstallRun::ProcessInitPageData(IXNotification& n) {
  if (AspectOf<TXInstallAction>(n)) Start();
}

void TXInstallRun::Start() {
  // Nothing here sets it back to true; ResetInstall does.
  engine_.CanCancel = false;
  view_.SetProgressBusy(false);
  view_.SetProgressPosition(0);
  view_.SetProgressVisible(true);
  const std::string text = LgText(kLgInstallProgress) + "...";
  progress_.SetMarquee(false);
  TNxProgress* root = progress_.Start(text);
  // Until the script reports progress, the root's first sub-step takes the kInstallPreparePhase
  // share of the bar.
  if (root) root->SubProgressText(text, kInstallPreparePhase);
  itemsPhase_ = false;

  const INxGuardianRef guardian = guardian_;
  TXRunOptions options;
  options.LogFile = logFile_;
  options.Progress = [guardian, this](TObject*, int32_t, int32_t, int32_t percent,
                                      const std::string&) {
    // Runs on the install thread: only the queued procedure, on the main
    // thread and while the page lives, touches the run.
    guardian->Queue([this, percent] {
      // The first progress report ends the prepare phase. The root gets a second sub-step with the
      // kInstallItemsPhase share, and this percent and later ones go to the current step.
      if (!itemsPhase_) {
        itemsPhase_ = true;
        if (TNxProgress* root = progress_.Root())
          root->SubProgressText(progress_.Text(), kInstallItemsPhase);
      }
      progress_.WithCurrent(
          [percent](TNxProgress& step) { step.SetPercent(static_cast<uint8_t>(percent)); });
    });
  };
  StartInstallTask(engine_.Script(), std::move(options), guardian,
                   [this](TXWorkOutcome outcome, const std::string& reason) {
                     Finish(outcome, outcome == TXWorkOutcome::Installed
                                         ? LgText(kLgInstallSucceeded)
                                         : "FAILED " + reason);
                   });
}

void TXInstallRun::Finish(TXWorkOutcome outcome, const std::string& text) {
  progress_.Stop();
  view_.SetSubtitle(text);
  TXWorkResult result;
  result.Outcome = outcome;
  result.Text = text;
  // Only a failed or refused run points the view at the log file.
  if (outcome != TXWorkOutcome::Installed) result.LogFile = logFile_;
  view_.WorkEnded(result);
  if (outcome == TXWorkOutcome::Installed) {
    // The view gear hands this to the page gear's Next handler, which advances the wizard.
    if (TRIdodiriDiewGear* view = engine_.View())
      view->Post(Notification<TXInstallCompletedAspect>(nullptr));
  }
}

}  // namespace velmora
