/*
 * Runs velmora-setup without a window. RunSilentSetup installs unattended dialogs and builds the
 * startup. A TSilentWindow stands in as the wizard's window, dock and frame factory. A plain main
 * loop runs until something quits it with an exit code. The window presses Next once on the
 * welcome page and maps page changes and work outcomes to that code. The working frames drive the
 * download workflow or the install run and report titles, progress tenths and messages as
 * "velmora-setup:" lines. When the window is destroyed it runs the engine's finishing step through
 * a shell that only prints.
 */
#include "app/SilentSetup.h"

#include <map>
#include <memory>
#include <ostream>
#include <stdexcept>

#include "app/Startup.h"
#include "async/PlainMainLoop.h"
#include "core/Text.h"
#include "install/Dialogs.h"
#include "install/InstallContext.h"
#include "platform/Files.h"
#include "wizard/InstallEvents.h"
#include "wizard/ViewGear.h"
#include "wizard/WizardEvents.h"

namespace velmora {

namespace {

// One line: line breaks of messages become "; ".
std::string OneLine(const std::string& text) {
  // Drops '\r'. A break before any text adds nothing, so "\nerr\r\nx" gives "err; x". A trailing
  // break leaves a trailing "; ".
  std::string line;
  for (char c : text) {
    if (c == '\r') continue;
    if (c == '\n') {
      if (!line.empty()) line += "; ";
    } else {
      line += c;
    }
  }
  return line;
}

// The finishing step of a silent run starts and opens nothing: an
// administrator's unattended install must not leave the product running on
// the machine. It says what the window would have done.
class TSilentShell : public IXShellServices {
 public:
  explicit TSilentShell(std::ostream& out) : out_(out) {}
  bool ShellExecute(std::string_view, std::string_view file, std::string_view,
                    std::string_view parameters) override {
    // The file is printed in native form. Parameters follow after one space, and only when there
    // are any.
    out_ << "velmora-setup: start the product with: " << NativePath(file)
         << (parameters.empty() ? "" : " ") << parameters << std::endl;
    return true;
  }

 private:
  std::ostream& out_;
};

class TSilentWindow;

// A page frame without a window.
class TSilentFrame : public TXObject, public IXInstallControl, public IXInitUpdatePageDataObserver {
 public:
  TSilentFrame(TSetupPageID page, TXInstallWizardEngine& engine)
      : page_(page), engine_(engine), observable_(New<TXContainedObservable>(this, &engine)) {}

  IXObservable& Observable() override { return *observable_; }
  bool IsVisible() const override { return visible_; }
  void SetVisible(bool visible) override { visible_ = visible; }
  // Docking counts as showing the frame.
  void Dock(IXWindowControl*, TXAlign) override { visible_ = true; }
  void ProcessInitPageDataNotification(IXNotification&) override {
    // Each time the welcome page initialises its data, the engine's install state is reset. Other
    // plain pages do nothing here.
    if (page_ == spWelcome) engine_.ResetInstall();
  }
  void ProcessUpdatePageDataNotification(IXNotification&) override {}

 protected:
  const TSetupPageID page_;
  TXInstallWizardEngine& engine_;

 private:
  std::unique_ptr<TXContainedObservable> observable_;
  bool visible_ = false;
};

// The download and installing pages: their work's state as lines.
class TSilentWorkingFrame : public TSilentFrame, public IXWorkingView {
 public:
  TSilentWorkingFrame(TSetupPageID page, TXInstallWizardEngine& engine,
                      const TXSetupStartup& startup, std::ostream& out,
                      std::function<void(const TXWorkResult&)> ended)
      : TSilentFrame(page, engine), out_(out), ended_(std::move(ended)) {
    // Each working frame owns one of the two. The download page gets the download workflow and any
    // other page the install run. Each is configured by the startup.
    if (page == spDownload) {
      download_ = std::make_unique<TXDownloadWorkflow>(engine, *this);
      startup.Configure(*download_);
    } else {
      install_ = std::make_unique<TXInstallRun>(engine, *this);
      startup.Configure(*install_);
    }
  }

  // Replaces the base handler, so init notifications go only to this frame's workflow.
  void ProcessInitPageDataNotification(IXNotification& n) override {
    if (download_) download_->ProcessInitPageData(n);
    if (install_) install_->ProcessInitPageData(n);
  }

  void SetWorkingTitle(const std::string& text) override {
    // Empty or repeated titles are not printed again.
    if (text.empty() || text == title_) return;
    title_ = text;
    Say(text);
  }
  void SetSubtitle(const std::string&) override {}
  void SetProgressVisible(bool) override {}
  void SetProgressBusy(bool) override {}
  // Prints once per tenth reached. 250 prints "20 %", then 290 prints nothing and 300 prints "30
  // %". A jump from 100 to 500 prints only "50 %". Values up to 99 print nothing. Zero or less
  // resets the count, so a later piece of work reports from 10 % again.
  void SetProgressPosition(int32_t perMille) override {
    if (perMille <= 0) {
      decade_ = 0;
      return;
    }
    const int32_t decade = perMille / 100;
    if (decade <= decade_) return;
    decade_ = decade;
    Say(std::to_string(decade * 10) + " %");
  }
  // Error and warning messages get a prefix; any other icon gets none.
  void ShowMessage(const std::string& text, TXDialogIcon icon, TXMessageButton) override {
    const char* kind = icon == TXDialogIcon::Error     ? "error: "
                       : icon == TXDialogIcon::Warning ? "warning: "
                                                       : "";
    Say(kind + OneLine(text));
  }
  // Hands the outcome to the window's WorkEnded through the callback given at construction.
  void WorkEnded(const TXWorkResult& result) override { ended_(result); }

 private:
  void Say(const std::string& line) { out_ << "velmora-setup: " << line << std::endl; }

  std::ostream& out_;
  std::function<void(const TXWorkResult&)> ended_;
  std::unique_ptr<TXDownloadWorkflow> download_;
  std::unique_ptr<TXInstallRun> install_;
  std::string title_;
  int32_t decade_ = 0;
};

// The window without a window: the engine's view observable, the dock and
// the frame factory. It presses Next once on the welcome page and ends the
// loop with the outcome's exit code.
class TSilentWindow : public TXObject,
                      public IXWindowControl,
                      public IXInstallWizardDock,
                      public IXInstallFrameFactory {
 public:
  TSilentWindow(TXSetupStartup& startup, PlainMainLoop& loop, std::ostream& out)
      : startup_(startup),
        engine_(startup.Engine()),
        loop_(loop),
        out_(out),
        shell_(out),
        observable_(New<TXContainedObservable>(this, &startup.Engine())) {}

  // What the window does at shut-down: the finishing step, then leave the
  // engine before the frames go.
  ~TSilentWindow() override {
    // The printing shell is swapped in only for FinishInstall, and the previous shell is restored
    // afterwards. ViewObservable is then cleared, so the engine keeps no pointer to this window's
    // observable.
    IXShellServices* shell = engine_.Shell;
    engine_.Shell = &shell_;
    engine_.FinishInstall();
    engine_.Shell = shell;
    engine_.ViewObservable = nullptr;
  }

  IXObservable& Observable() { return *observable_; }

  void Attach(IXObservable& pageGear) override {
    pageGear.AddObserver(TXWizardPageChangedAspect::StaticClass(),
                         TXHandler(this, &TSilentWindow::PageChanged));
  }
  IXWindowControl* GetControl() override { return this; }
  // Both ways of closing quit with the exit code so far. It is kExitInstallFailed until a page or
  // an outcome changes it.
  void CloseWindow() override { loop_.Quit(exitCode_); }
  void EndMessageLoop() override { loop_.Quit(exitCode_); }

  IXInstallControl& CreateFrame(TSetupPageID page, TXInstallWizardEngine& engine) override {
    // operator[] creates the slot. A second request for the same page replaces and destroys that
    // page's earlier frame.
    std::unique_ptr<TSilentFrame>& frame = frames_[page];
    if (page == spDownload || page == spInstalling) {
      frame = std::make_unique<TSilentWorkingFrame>(
          page, engine, startup_, out_, [this](const TXWorkResult& r) { WorkEnded(r); });
    } else {
      frame = std::make_unique<TSilentFrame>(page, engine);
    }
    return *frame;
  }

 private:
  void PageChanged(IXNotification& n) {
    // Notifications without this aspect are ignored.
    auto* aspect = AspectOf<TXWizardPageChangedAspectOf<TSetupPageID>>(n);
    if (!aspect) return;
    switch (aspect->PageID) {
      case spWelcome:
        // started_ stops later returns to the welcome page from pressing Next again.
        if (!started_) {
          started_ = true;
          // As if the user pressed Next, once the welcome page is in place.
          loop_.Post([this] { observable_->Notify(Notification<TXActionNextAspect>(nullptr)); });
        }
        break;
      case spFinish: {
        exitCode_ = kExitInstalled;
        // An empty install folder leaves " in ..." out of the message.
        const std::string folder = NativePath(InstallContext().InstallFolder);
        out_ << "velmora-setup: installed " << engine_.DisplayName << " " << engine_.Version
             << (folder.empty() ? "" : " in " + folder) << std::endl;
        loop_.Quit(exitCode_);
        break;
      }
      case spDownload:
      case spInstalling:
        break;
      default:
        // The Advanced pages ask the user: a silent run never shows them.
        out_ << "velmora-setup: error: the installation needs choices that --silent cannot make"
             << std::endl;
        exitCode_ = kExitInstallFailed;
        loop_.Quit(exitCode_);
        break;
    }
  }

  void WorkEnded(const TXWorkResult& result) {
    // Installed and Downloaded keep the loop running. Restarting exits 0 because the newer
    // installer carries on. Retry exits 3, InstallRefused exits 4, and InstallFailed or
    // PackageFailed exit 1.
    switch (result.Outcome) {
      case TXWorkOutcome::Installed:
      case TXWorkOutcome::Downloaded:
        return;  // the finish page follows
      case TXWorkOutcome::Retry:
        exitCode_ = kExitServiceFailed;
        break;
      case TXWorkOutcome::Restarting:
        out_ << "velmora-setup: a newer installer was started and continues the installation"
             << std::endl;
        exitCode_ = kExitInstalled;
        break;
      case TXWorkOutcome::InstallRefused:
        exitCode_ = kExitRunningCopy;
        break;
      case TXWorkOutcome::InstallFailed:
      case TXWorkOutcome::PackageFailed:
        exitCode_ = kExitInstallFailed;
        break;
    }
    loop_.Quit(exitCode_);
  }

  TXSetupStartup& startup_;
  TXInstallWizardEngine& engine_;
  PlainMainLoop& loop_;
  std::ostream& out_;
  TSilentShell shell_;
  std::unique_ptr<TXContainedObservable> observable_;
  std::map<TSetupPageID, std::unique_ptr<TSilentFrame>> frames_;
  bool started_ = false;
  // A quit before any page or outcome sets a code reports a failed installation.
  int exitCode_ = kExitInstallFailed;
};

}  // namespace

int RunSilentSetup(const TXSetupCommandLine& line, std::ostream& out) {
  PlainMainLoop loop;
  TXUnattendedDialogs dialogs;
  // The dialog service points at this local only for the run and is cleared after the inner scope,
  // before the function returns.
  SetDialogService(&dialogs);
  int code = kExitInstallFailed;
  {
    // The window is declared after the startup, so it is destroyed first. Its finishing step
    // therefore runs while the startup and its engine still exist.
    TXSetupStartup startup(line);
    out << "velmora-setup: installing " << startup.Engine().DisplayName << " "
        << startup.Engine().Version << " from " << startup.Engine().ServiceUrl << std::endl;
    TSilentWindow window(startup, loop, out);
    startup.BuildWizard(window.Observable());
    // Returns the code that the first Quit passed, once the loop stops.
    code = loop.Run();
  }
  SetDialogService(nullptr);
  // Tasks that outlive the loop (none in a normal run) find it ended.
  loop.Shutdown();
  return code;
}

}  // namespace velmora
