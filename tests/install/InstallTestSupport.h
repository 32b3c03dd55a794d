#pragma once

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "install/Dialogs.h"
#include "install/InstallContext.h"
#include "install/Items.h"
#include "lang/EmbeddedLanguages.h"
#include "platform/PathMacros.h"

namespace velmora::testing {

inline std::filesystem::path HomeDir() {
  return std::filesystem::path(std::getenv("HOME"));
}

inline std::string InHome(const std::string& relative) {
  return (HomeDir() / relative).string();
}

// The start of every install test: classes, expanders, path values of the
// test's own HOME and a fresh context.
inline void StartInstallTest() {
  RegisterInstallItemClasses();
  RegisterPathExpanders();
  ResetPathValues();
  ResetInstallContext();
  InstallContext().InstallLgID = 9;
  UseEmbeddedLanguage(9);
}

// Answers questions from a script of answers (then each question's
// unattended answer) and input boxes from a script of texts (none: cancel);
// remembers what was asked.
class ScriptedDialogs : public IXDialogService {
 public:
  std::deque<TXAnswer> answers;
  std::deque<std::optional<std::string>> inputs;
  std::vector<TXMessageRequest> asked;
  std::vector<std::string> offeredNames;

  TXAnswer ShowMessage(const TXMessageRequest& request) override {
    asked.push_back(request);
    if (answers.empty()) return request.Unattended;
    const TXAnswer answer = answers.front();
    answers.pop_front();
    return answer;
  }
  bool InputBox(const TXInputRequest&, std::string& value) override {
    offeredNames.push_back(value);
    if (inputs.empty()) return false;
    const std::optional<std::string> input = inputs.front();
    inputs.pop_front();
    if (!input) return false;
    value = *input;
    return true;
  }
};

// Makes a dialog service current while it lives.
class DialogsInUse {
 public:
  explicit DialogsInUse(IXDialogService& dialogs) { SetDialogService(&dialogs); }
  ~DialogsInUse() { SetDialogService(nullptr); }
  DialogsInUse(const DialogsInUse&) = delete;
  DialogsInUse& operator=(const DialogsInUse&) = delete;
};

struct Outcome {
  bool ok = false;
  TXUndoRecords undo;
};

inline Outcome ExecuteItem(TXUICustomItem& item) {
  Outcome outcome;
  outcome.ok = item.Execute(outcome.undo);
  return outcome;
}

}  // namespace velmora::testing
