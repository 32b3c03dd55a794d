/*
 * Routes every question of a run through one process-wide dialog-service pointer. When none is
 * set, questions go to a built-in unattended service, which logs each question and returns the
 * request's preset answer or cancels. AskUser and AskInput add the question and its answer to the
 * calling thread's run log after the service has answered. Two name functions give readable labels
 * for answers and button sets.
 */
#include "install/Dialogs.h"

#include <atomic>

#include "install/RunLog.h"
#include "platform/PlatformError.h"

namespace velmora {

namespace {
// Atomic, so that setting the service at start-up and reading it from the install worker do not
// race on the pointer; it does not keep the service alive.
std::atomic<IXDialogService*> service{nullptr};

// Created on first use, which only happens when no service has been set.
TXUnattendedDialogs& Unattended() {
  static TXUnattendedDialogs unattended;
  return unattended;
}
}  // namespace

TXAnswer TXUnattendedDialogs::ShowMessage(const TXMessageRequest& request) {
  PlatformLog("question \"" + request.Text + "\" answered " +
              std::string(AnswerName(request.Unattended)) + " (nobody to ask)");
  return request.Unattended;
}

// Leaves the value untouched; false tells the caller the box was cancelled.
bool TXUnattendedDialogs::InputBox(const TXInputRequest& request, std::string&) {
  PlatformLog("input \"" + request.Prompt + "\" cancelled (nobody to ask)");
  return false;
}

void SetDialogService(IXDialogService* dialogs) {
  service.store(dialogs);
}

IXDialogService& DialogService() {
  IXDialogService* dialogs = service.load();
  // A null pointer, whether the default or set explicitly, falls back to the unattended service.
  return dialogs ? *dialogs : Unattended();
}

TXAnswer AskUser(const TXMessageRequest& request) {
  const TXAnswer answer = DialogService().ShowMessage(request);
  // Logged after the service returns, so the record holds both question and answer; nothing is
  // written when the thread has no open run log.
  if (TXRunLog* log = CurrentRunLog()) log->Question(request, answer);
  return answer;
}

bool AskInput(const TXInputRequest& request, std::string& value) {
  const bool confirmed = DialogService().InputBox(request, value);
  // The value is logged as it stands after the box, together with whether it was confirmed.
  if (TXRunLog* log = CurrentRunLog()) log->Input(request, value, confirmed);
  return confirmed;
}

// A value outside the enum gives "?" instead of failing.
std::string_view AnswerName(TXAnswer answer) {
  switch (answer) {
    case TXAnswer::OK:
      return "OK";
    case TXAnswer::Cancel:
      return "Cancel";
    case TXAnswer::Yes:
      return "Yes";
    case TXAnswer::No:
      return "No";
    case TXAnswer::Rename:
      return "Rename";
    case TXAnswer::Overwrite:
      return "Overwrite";
    case TXAnswer::Stop:
      return "Stop";
    case TXAnswer::Continue:
      return "Continue";
    case TXAnswer::Resume:
      return "Resume";
    case TXAnswer::ExitSetup:
      return "Exit Setup";
  }
  return "?";
}

std::string_view ButtonsName(TXButtons buttons) {
  switch (buttons) {
    case TXButtons::OK:
      return "OK";
    case TXButtons::OKCancel:
      return "OK/Cancel";
    case TXButtons::YesNo:
      return "Yes/No";
    case TXButtons::RenameOverwriteCancel:
      return "Rename/Overwrite/Cancel";
    case TXButtons::StopContinue:
      return "Stop/Continue";
    case TXButtons::ResumeExitSetup:
      return "Resume/Exit Setup";
  }
  return "?";
}

}  // namespace velmora
