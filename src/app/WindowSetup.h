#pragma once

// The installer with its window: start-up, the wizard window on the engine,
// Qt's loop until the wizard ends, and shut-down in order.

#include <memory>

#include "app/SetupCommandLine.h"
#include "app/Startup.h"
#include "ui/ImagesBox.h"
#include "ui/InstallMainFrm.h"
#include "ui/QtDialogs.h"
#include "ui/QtMainLoop.h"

namespace velmora {

// One run of the window, on the QApplication that exists. Construction is
// start-up: the Qt main loop and dialog service, the product's pictures,
// TXSetupStartup (engine, modules, languages, command line), the window
// bound to the engine, the wizard built on it (the welcome page is shown
// once the window is). Destruction is shut-down: the window first (the
// engine's finishing step, the pages, the frames), then start-up's objects.
class TXWindowSetup {
 public:
  explicit TXWindowSetup(const TXSetupCommandLine& line);
  ~TXWindowSetup();
  TXWindowSetup(const TXWindowSetup&) = delete;
  TXWindowSetup& operator=(const TXWindowSetup&) = delete;

  TXInstallMainFrm& Window() { return *window_; }
  TXSetupStartup& Startup() { return *startup_; }
  TXQtMainLoop& Loop() { return *loop_; }
  // The wizard ended the loop (a test drives the window without Run).
  bool Ended() const { return ended_; }
  int ExitCode() const { return exitCode_; }

  // Shows the window and runs Qt's loop until the wizard ends it; answers
  // the exit code: 0 when the finish page was reached, 1 when the setup was
  // left or failed, 3 and 4 as the silent installer's when a page's work
  // ended it. With VELMORA_STARTUP_PROBE set in the environment the loop
  // ends once the first page has been painted (for bench/startup).
  int Run();

 private:
  std::unique_ptr<TXQtMainLoop> loop_;
  TXQtDialogs dialogs_;
  std::unique_ptr<TXImagesBox> images_;
  std::unique_ptr<TXSetupStartup> startup_;
  std::unique_ptr<TXInstallMainFrm> window_;
  bool ended_ = false;
  int exitCode_ = 1;
};

// velmora-setup's window path: the QApplication and one TXWindowSetup.
int RunWindowSetup(const TXSetupCommandLine& line, int& argc, char** argv);

}  // namespace velmora
