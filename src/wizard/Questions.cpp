/*
 * Builds the wizard's two message requests and turns the chosen button into a bool. The default
 * and the unattended answer both keep the setup going, so only an explicit Stop or Exit Setup
 * returns true.
 */
#include "wizard/Questions.h"

#include "install/Dialogs.h"
#include "lang/LgKeys.h"
#include "lang/LgTable.h"

namespace velmora {

bool AskDownloadCancel() {
  TXMessageRequest request;
  request.Text = LgText(kLgDownloadCancelQuestion);
  request.Icon = TXDialogIcon::Question;
  request.Buttons = TXButtons::StopContinue;
  request.Default = TXAnswer::Continue;
  request.Unattended = TXAnswer::Continue;
  return AskUser(request) == TXAnswer::Stop;
}

bool AskLeaveSetup() {
  TXMessageRequest request;
  request.Caption = LgText(kLgButtonExitSetup);
  request.Text = LgText(kLgLeaveSetupQuestion);
  request.Icon = TXDialogIcon::Warning;
  request.Buttons = TXButtons::ResumeExitSetup;
  request.Default = TXAnswer::Resume;
  request.Unattended = TXAnswer::Resume;
  return AskUser(request) == TXAnswer::ExitSetup;
}

}  // namespace velmora
