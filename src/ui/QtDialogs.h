#pragma once

#include <QPointer>
#include <QWidget>

#include "install/Dialogs.h"

namespace velmora {

// The window's dialog service: modal message boxes with the named button
// sets and the input box, texts and button captions from the language table.
// Questions asked on another thread are shown on the main thread through the
// main loop while the asking thread waits; without a main loop (the window
// is gone) a question gets its unattended answer and an input box is
// cancelled.
// A modal message with one button (the key of its caption), on the main
// thread; returns once the user dismissed it.
void ShowNotice(QWidget* parent, const std::string& text, TXDialogIcon icon, uint32_t buttonKey);

class TXQtDialogs : public IXDialogService {
 public:
  explicit TXQtDialogs(QWidget* parent = nullptr) : parent_(parent) {}

  // The window the boxes belong to (none: the active window).
  void SetParent(QWidget* parent) { parent_ = parent; }

  TXAnswer ShowMessage(const TXMessageRequest& request) override;
  bool InputBox(const TXInputRequest& request, std::string& value) override;

 private:
  TXAnswer ShowOnMain(const TXMessageRequest& request);
  bool InputOnMain(const TXInputRequest& request, std::string& value);

  QPointer<QWidget> parent_;
};

}  // namespace velmora
