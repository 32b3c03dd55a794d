#pragma once

// Questions to the user. Every message box and input box of an install or
// undo run goes through one dialog service: the window's in the wizard, the
// unattended one in silent mode, the tools and the tests.

#include <cstdint>
#include <string>
#include <string_view>

namespace velmora {

enum class TXDialogIcon : uint8_t { None, Information, Warning, Error, Question };

// The button sets of the message box (the command panels of the window).
enum class TXButtons : uint8_t {
  OK,
  OKCancel,
  YesNo,
  RenameOverwriteCancel,
  StopContinue,     // the wizard's download-cancel question
  ResumeExitSetup,  // the wizard's leave-setup question
};

enum class TXAnswer : uint8_t {
  OK,
  Cancel,
  Yes,
  No,
  Rename,
  Overwrite,
  Stop,
  Continue,
  Resume,
  ExitSetup,
};

struct TXMessageRequest {
  std::string Caption;
  std::string Text;
  TXDialogIcon Icon = TXDialogIcon::None;
  TXButtons Buttons = TXButtons::OK;
  TXAnswer Default = TXAnswer::OK;     // the preselected button
  TXAnswer Unattended = TXAnswer::OK;  // the answer when nobody can be asked
};

struct TXInputRequest {
  std::string Caption;
  std::string Prompt;
};

class IXDialogService {
 public:
  virtual ~IXDialogService() = default;
  // Shows the message modally and answers the button pressed. Called from
  // the install worker: a window implementation shows it on the main thread
  // and waits there for the answer.
  virtual TXAnswer ShowMessage(const TXMessageRequest& request) = 0;
  // Asks for a text, starting from `value`; true when the user confirmed,
  // and `value` is then the text entered.
  virtual bool InputBox(const TXInputRequest& request, std::string& value) = 0;
};

// Answers every message with its unattended answer and cancels every input
// box; each question and its answer goes to the platform log.
class TXUnattendedDialogs : public IXDialogService {
 public:
  TXAnswer ShowMessage(const TXMessageRequest& request) override;
  bool InputBox(const TXInputRequest& request, std::string& value) override;
};

// The service questions go to; none (the default) is the unattended one.
// Set it at start-up, before any run; the service must outlive its use.
void SetDialogService(IXDialogService* service);
IXDialogService& DialogService();

// Every question of a run goes through these: they ask the current service
// and write the question with its answer to the run log of the calling
// thread, when one is open.
TXAnswer AskUser(const TXMessageRequest& request);
bool AskInput(const TXInputRequest& request, std::string& value);

std::string_view AnswerName(TXAnswer answer);
std::string_view ButtonsName(TXButtons buttons);

}  // namespace velmora
