/*
 * Shows message and text-input dialogs with Qt widgets, labelling their buttons from the language
 * table. ShowMessage and InputBox run at once on the main thread; from any other thread they pass
 * the work to the main loop. Each button set maps answers to button texts and roles and names one
 * Escape answer. That answer is also returned when the box closes without a listed button.
 * ShowNotice shows a box with a single button.
 */
#include "ui/QtDialogs.h"

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

#include <utility>
#include <vector>

#include "core/MainLoop.h"
#include "lang/LgKeys.h"
#include "lang/LgTable.h"

namespace velmora {
namespace {

struct Button {
  TXAnswer Answer;
  TXLgKey Key;
  QMessageBox::ButtonRole Role;
};

// The buttons of each set in the order shown, and the one Escape presses:
// the answer that changes nothing.
struct ButtonSet {
  std::vector<Button> Buttons;
  TXAnswer Escape;
};

ButtonSet ButtonsOf(TXButtons set) {
  switch (set) {
    case TXButtons::OK:
      return {{{TXAnswer::OK, kLgButtonOK, QMessageBox::AcceptRole}}, TXAnswer::OK};
    case TXButtons::OKCancel:
      return {{{TXAnswer::OK, kLgButtonOK, QMessageBox::AcceptRole},
               {TXAnswer::Cancel, kLgButtonCancel, QMessageBox::RejectRole}},
              TXAnswer::Cancel};
    case TXButtons::YesNo:
      return {{{TXAnswer::Yes, kLgButtonYes, QMessageBox::YesRole},
               {TXAnswer::No, kLgButtonNo, QMessageBox::NoRole}},
              TXAnswer::No};
    case TXButtons::RenameOverwriteCancel:
      return {{{TXAnswer::Rename, kLgButtonRename, QMessageBox::ActionRole},
               {TXAnswer::Overwrite, kLgButtonOverwrite, QMessageBox::AcceptRole},
               {TXAnswer::Cancel, kLgButtonCancel, QMessageBox::RejectRole}},
              TXAnswer::Cancel};
    case TXButtons::StopContinue:
      return {{{TXAnswer::Stop, kLgButtonStop, QMessageBox::DestructiveRole},
               {TXAnswer::Continue, kLgButtonContinue, QMessageBox::RejectRole}},
              TXAnswer::Continue};
    case TXButtons::ResumeExitSetup:
      return {{{TXAnswer::Resume, kLgButtonResume, QMessageBox::RejectRole},
               {TXAnswer::ExitSetup, kLgButtonExitSetup, QMessageBox::DestructiveRole}},
              TXAnswer::Resume};
  }
  // This covers a set value that none of the cases match.
  return {{{TXAnswer::OK, kLgButtonOK, QMessageBox::AcceptRole}}, TXAnswer::OK};
}

QMessageBox::Icon IconOf(TXDialogIcon icon) {
  switch (icon) {
    case TXDialogIcon::Information:
      return QMessageBox::Information;
    case TXDialogIcon::Warning:
      return QMessageBox::Warning;
    case TXDialogIcon::Error:
      return QMessageBox::Critical;
    case TXDialogIcon::Question:
      return QMessageBox::Question;
    case TXDialogIcon::None:
      break;
  }
  return QMessageBox::NoIcon;
}

// The request's own caption wins. Otherwise the Error icon gets the error caption and every other
// icon gets the message caption.
QString Caption(const std::string& caption, TXDialogIcon icon) {
  if (!caption.empty()) return QString::fromStdString(caption);
  return QString::fromStdString(
      LgText(icon == TXDialogIcon::Error ? kLgErrorCaption : kLgMessageCaption));
}

}  // namespace

// The caption always comes from the icon. The single button, labelled from buttonKey, is both the
// default and the Escape button.
void ShowNotice(QWidget* parent, const std::string& text, TXDialogIcon icon, uint32_t buttonKey) {
  QMessageBox box(parent ? parent : QApplication::activeWindow());
  box.setIcon(IconOf(icon));
  box.setWindowTitle(Caption({}, icon));
  box.setText(QString::fromStdString(text));
  // Plain text format shows any markup in the message as it is written.
  box.setTextFormat(Qt::PlainText);
  QPushButton* button =
      box.addButton(QString::fromStdString(LgText(buttonKey)), QMessageBox::AcceptRole);
  box.setDefaultButton(button);
  box.setEscapeButton(button);
  box.exec();
}

TXAnswer TXQtDialogs::ShowMessage(const TXMessageRequest& request) {
  if (MainLoop::OnMainThread()) return ShowOnMain(request);
  // The answer is read right after InvokeOnMain returns, so it stays request.Unattended unless the
  // callable has run by then.
  TXAnswer answer = request.Unattended;
  MainLoop::InvokeOnMain([&] { answer = ShowOnMain(request); });
  return answer;
}

bool TXQtDialogs::InputBox(const TXInputRequest& request, std::string& value) {
  if (MainLoop::OnMainThread()) return InputOnMain(request, value);
  bool confirmed = false;
  // The dialog edits a copy, so the caller's value changes only when the input is confirmed.
  std::string text = value;
  MainLoop::InvokeOnMain([&] { confirmed = InputOnMain(request, text); });
  if (confirmed) value = std::move(text);
  return confirmed;
}

TXAnswer TXQtDialogs::ShowOnMain(const TXMessageRequest& request) {
  QWidget* parent = parent_ ? parent_.data() : QApplication::activeWindow();
  QMessageBox box(parent);
  box.setIcon(IconOf(request.Icon));
  box.setWindowTitle(Caption(request.Caption, request.Icon));
  box.setText(QString::fromStdString(request.Text));
  box.setTextFormat(Qt::PlainText);
  const ButtonSet set = ButtonsOf(request.Buttons);
  std::vector<std::pair<QAbstractButton*, TXAnswer>> buttons;
  for (const Button& b : set.Buttons) {
    QPushButton* button = box.addButton(QString::fromStdString(LgText(b.Key)), b.Role);
    buttons.emplace_back(button, b.Answer);
    // If request.Default matches none of the set's answers, no default button is set.
    if (b.Answer == request.Default) box.setDefaultButton(button);
    if (b.Answer == set.Escape) box.setEscapeButton(button);
  }
  box.exec();
  // An answer is matched by the button that was clicked. Closing without one returns the Escape
  // answer, so a Yes/No box closed this way gives No.
  for (const auto& [button, answer] : buttons) {
    if (box.clickedButton() == button) return answer;
  }
  return set.Escape;
}

bool TXQtDialogs::InputOnMain(const TXInputRequest& request, std::string& value) {
  QWidget* parent = parent_ ? parent_.data() : QApplication::activeWindow();
  QInputDialog dialog(parent);
  dialog.setInputMode(QInputDialog::TextInput);
  dialog.setWindowTitle(Caption(request.Caption, TXDialogIcon::None));
  dialog.setLabelText(QString::fromStdString(request.Prompt));
  dialog.setTextValue(QString::fromStdString(value));
  dialog.setOkButtonText(QString::fromStdString(LgText(kLgButtonOK)));
  dialog.setCancelButtonText(QString::fromStdString(LgText(kLgButtonCancel)));
  // When the dialog is cancelled, value keeps its text.
  if (dialog.exec() != QDialog::Accepted) return false;
  value = dialog.textValue().toStdString();
  return true;
}

}  // namespace velmora
