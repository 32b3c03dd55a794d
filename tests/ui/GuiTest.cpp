#include "GuiTest.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDialog>
#include <QDir>
#include <QFont>
#include <QMessageBox>
#include <QPixmap>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

#include "support/TempHome.h"

namespace velmora::testing {
namespace {

int gPendingActs = 0;

// A dialog that no test waits for would hold the test in its event loop for
// good: after a while it fails the test and is rejected.
void WatchForStrayDialogs() {
  auto* timer = new QTimer(QCoreApplication::instance());
  auto since = std::make_shared<QDeadlineTimer>(QDeadlineTimer::Forever);
  QObject::connect(timer, &QTimer::timeout, timer, [since] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!dialog || gPendingActs > 0) {
      *since = QDeadlineTimer(QDeadlineTimer::Forever);
      return;
    }
    if (since->isForever()) *since = QDeadlineTimer(3000);
    if (!since->hasExpired()) return;
    auto* box = qobject_cast<QMessageBox*>(dialog);
    ADD_FAILURE() << "an unexpected dialog stayed open: " << dialog->windowTitle().toStdString()
                  << (box ? ": " + box->text().toStdString() : std::string());
    dialog->reject();
  });
  timer->start(100);
}

// The offscreen platform says on every top-level window that it cannot pass
// size hints on; nothing else is kept from the test output.
void QuietOffscreenNotes(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (text.contains(QStringLiteral("propagateSizeHints"))) return;
  fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
}

// Qt and fontconfig write caches under the home folder the application
// starts with: this one lives as long as the process.
class GuiEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { GuiApp(); }
  void TearDown() override {
    app_.reset();
    home_.reset();
  }

  QApplication& App() {
    if (!app_) {
      home_.emplace();
      setenv("QT_QPA_PLATFORM", "offscreen", 1);
      qInstallMessageHandler(QuietOffscreenNotes);
      unsetenv("QT_SCALE_FACTOR");
      app_ = std::make_unique<QApplication>(argc_, argv_);
      WatchForStrayDialogs();
    }
    return *app_;
  }

 private:
  int argc_ = 1;
  char name_[16] = "velmora-gui";
  char* argv_[2] = {name_, nullptr};
  std::optional<TempHome> home_;
  std::unique_ptr<QApplication> app_;
};

GuiEnvironment* gEnvironment =
    static_cast<GuiEnvironment*>(::testing::AddGlobalTestEnvironment(new GuiEnvironment));

}  // namespace

QApplication& GuiApp() {
  return gEnvironment->App();
}

bool WaitUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout) {
  QDeadlineTimer deadline(timeout.count());
  while (!pred()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
  }
  return true;
}

void WhenModalWidget(std::function<bool(QWidget&)> act, std::chrono::milliseconds timeout) {
  ++gPendingActs;
  auto* timer = new QTimer(QCoreApplication::instance());
  auto deadline = std::make_shared<QDeadlineTimer>(timeout.count());
  QObject::connect(timer, &QTimer::timeout, timer, [timer, deadline, act = std::move(act)] {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal && act(*modal)) {
      --gPendingActs;
      timer->stop();
      timer->deleteLater();
      return;
    }
    if (deadline->hasExpired()) {
      --gPendingActs;
      ADD_FAILURE() << "the expected dialog did not open";
      if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
      timer->stop();
      timer->deleteLater();
    }
  });
  timer->start(5);
}

void ProcessEvents() {
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

std::string SaveShot(QWidget& widget, const std::string& name) {
  const QString folder = QStringLiteral(VELMORA_GUI_SHOTS_DIR);
  QDir().mkpath(folder);
  const QString file = folder + "/" + QString::fromStdString(name) + ".png";
  widget.grab().save(file, "PNG");
  return file.toStdString();
}

}  // namespace velmora::testing
