/*
 * Runs the uninstaller's window. Confirm asks through the shared dialog path. Run shows the window
 * centred and undoes on a worker thread while a local event loop keeps the interface live, and
 * Report shows the outcome as a notice. Progress from the worker reaches the labels only as
 * procedures posted to the main loop. Closing is refused while running_ is set.
 */
#include "ui/UninstallWindow.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QScreen>

#include <exception>
#include <memory>
#include <thread>

#include "core/MainLoop.h"
#include "install/Dialogs.h"
#include "lang/LgKeys.h"
#include "lang/LgTable.h"
#include "ui/QtDialogs.h"
#include "ui/Style.h"

namespace velmora {

TXUninstallWindow::TXUninstallWindow(const std::string& product)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                           Qt::WindowCloseButtonHint) {
  setWindowTitle(QString::fromStdString(LgText(kLgUninstallCaption)));
  setFixedSize(420, 128);
  title_ = new QLabel(QString::fromStdString(product), this);
  title_->setGeometry(16, 14, 388, 26);
  title_->setFont(PixelFont(font(), 17, true));
  step_ = new QLabel(this);
  step_->setGeometry(16, 50, 388, 17);
  progress_ = new TXProgressBar(this);
  progress_->setGeometry(16, 78, 388, 21);
  progress_->SetPosition(0);
}

bool TXUninstallWindow::Confirm(const std::string& question) {
  TXMessageRequest request;
  request.Caption = LgText(kLgUninstallCaption);
  request.Text = question;
  request.Icon = TXDialogIcon::Question;
  request.Buttons = TXButtons::YesNo;
  request.Default = TXAnswer::No;
  request.Unattended = TXAnswer::No;
  return AskUser(request) == TXAnswer::Yes;
}

bool TXUninstallWindow::Run(const std::function<bool(const Progress&)>& undo) {
  // Centres the window on the screen's usable area; a window with no screen keeps its position.
  if (const QScreen* on = screen()) move(on->availableGeometry().center() - rect().center());
  show();
  running_ = true;
  QEventLoop waiting;
  // The task thread reaches the window only through the main loop; the
  // window outlives the thread, which is joined below.
  const Progress report = [this](int32_t percent, const std::string& text) {
    MainLoop::PostToMain([this, percent, text] {
      progress_->SetPosition(percent * 10);
      step_->setText(QString::fromStdString(text));
    });
  };
  bool complete = false;
  std::exception_ptr failure;
  std::thread worker([&] {
    try {
      complete = undo(report);
    } catch (...) {
      failure = std::current_exception();
    }
    // When PostToMain does not take the procedure, the quit is queued straight on the local loop,
    // so the exec below still returns.
    if (!MainLoop::PostToMain([&waiting] { waiting.quit(); }))
      QMetaObject::invokeMethod(&waiting, &QEventLoop::quit, Qt::QueuedConnection);
  });
  waiting.exec();
  // The join comes after the loop ends, so the worker's references to complete, failure and
  // waiting stay valid until here.
  worker.join();
  running_ = false;
  if (failure) std::rethrow_exception(failure);
  // On success the bar is pushed to its full 1000 per mille (the reports above give per cent times
  // ten). Otherwise it stays where the last report left it.
  progress_->SetPosition(complete ? 1000 : progress_->Position());
  return complete;
}

void TXUninstallWindow::Report(bool complete, const std::string& text) {
  ShowNotice(this, text, complete ? TXDialogIcon::Information : TXDialogIcon::Warning, kLgButtonOK);
}

void TXUninstallWindow::closeEvent(QCloseEvent* event) {
  if (running_) {
    event->ignore();
    return;
  }
  QWidget::closeEvent(event);
}

}  // namespace velmora
