/*
 * Runs the installer with its Qt window. RunWindowSetup makes the QApplication, and TXWindowSetup
 * wires the dialog service, start-up, window and wizard in that order, then runs the loop until
 * the window's OnEndLoop stops it. Run answers the code the wizard reported, or the loop's own
 * code when the wizard never ended it.
 */
#include "app/WindowSetup.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

#include "app/SetupModule.h"
#include "install/Dialogs.h"
#include "ui/Style.h"
#include "ui/WorkingFrames.h"

namespace velmora {
namespace {

// Ends the loop right after the window's first paint (the page area and the
// first page paint in the same pass).
class StartupProbe : public QObject {
 public:
  explicit StartupProbe(TXQtMainLoop& loop) : loop_(loop) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    // done_ lets only the first paint count; the zero-delay timer defers the quit so the current
    // paint completes before the loop stops.
    if (event->type() == QEvent::Paint && !done_) {
      done_ = true;
      QTimer::singleShot(0, this, [this] {
        std::fputs("velmora-setup: first page shown\n", stderr);
        loop_.Quit(0);
      });
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  TXQtMainLoop& loop_;
  bool done_ = false;
};

}  // namespace

TXWindowSetup::TXWindowSetup(const TXSetupCommandLine& line)
    : loop_(std::make_unique<TXQtMainLoop>()), images_(TXImagesBox::ProductImages()) {
  // The dialog service is installed before start-up is created, and gets its parent only once the
  // window exists.
  SetDialogService(&dialogs_);
  startup_ = std::make_unique<TXSetupStartup>(line);
  TXInstallWizardEngine& engine = startup_->Engine();
  engine.Images = images_.get();
  window_ = std::make_unique<TXInstallMainFrm>(&startup_->Module().AppWiz());
  dialogs_.SetParent(window_.get());
  window_->OnEndLoop = [this](int code) {
    ended_ = true;
    exitCode_ = code;
    loop_->Quit(code);
  };
  window_->BindEngine(&engine);
  startup_->BuildWizard(window_->Observable());
  // A frame gets the run log, folder and restart arguments only when it has the expected type and
  // holds a workflow or run; otherwise it is skipped.
  if (auto* download = dynamic_cast<TXInstallDownloadFrm*>(window_->Frame(spDownload));
      download && download->Workflow())
    startup_->Configure(*download->Workflow());
  if (auto* installing = dynamic_cast<TXInstallInstallingFrm*>(window_->Frame(spInstalling));
      installing && installing->Run())
    startup_->Configure(*installing->Run());
}

TXWindowSetup::~TXWindowSetup() {
  window_.reset();
  startup_.reset();
  SetDialogService(nullptr);
  // Task threads still running find no loop from here on.
  loop_->Shutdown();
  loop_.reset();
}

int TXWindowSetup::Run() {
  StartupProbe probe(*loop_);
  if (std::getenv("VELMORA_STARTUP_PROBE")) window_->installEventFilter(&probe);
  window_->show();
  const int code = loop_->Run();
  window_->removeEventFilter(&probe);
  // The code from OnEndLoop wins over the loop's return value.
  return ended_ ? exitCode_ : code;
}

int RunWindowSetup(const TXSetupCommandLine& line, int& argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationDisplayName(QString::fromUtf8(kApplicationTitle));
  // The wizard ends the loop itself, with the run's exit code.
  QApplication::setQuitOnLastWindowClosed(false);
  ApplyInstallerStyle(app);
  TXWindowSetup setup(line);
  return setup.Run();
}

}  // namespace velmora
