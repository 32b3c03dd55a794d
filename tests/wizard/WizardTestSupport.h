#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "async/PlainMainLoop.h"
#include "install/Dialogs.h"
#include "wizard/InstallWizardEngine.h"
#include "wizard/ViewGear.h"

namespace velmora::testing {

// A page frame without a window. It records what its page state told it
// and, like the real frames, resets the engine when the welcome page is
// filled. `OnStart` runs when the download or installing page starts it.
class TestFrame : public TXObject,
                  public IXInstallControl,
                  public IXInitUpdateDataObserver,
                  public IXInitUpdatePageDataObserver {
 public:
  TestFrame(TSetupPageID page, TXInstallWizardEngine& engine);

  IXObservable& Observable() override { return *observable_; }
  bool IsVisible() const override { return visible_; }
  void SetVisible(bool visible) override { visible_ = visible; }
  void Dock(IXWindowControl* parent, TXAlign align) override;
  void ProcessInitDataNotification(IXNotification&) override {}
  void ProcessUpdateDataNotification(IXNotification&) override {}
  void ProcessInitPageDataNotification(IXNotification& n) override;
  void ProcessUpdatePageDataNotification(IXNotification& n) override;

  const TSetupPageID Page;
  TXInstallWizardEngine& Engine;
  // "init", "update" and "start", in order.
  std::vector<std::string> Log;
  std::function<void(TestFrame&)> OnStart;
  IXWindowControl* Parent = nullptr;
  TXAlign Align = TXAlign::alNone;

 private:
  std::unique_ptr<TXContainedObservable> observable_;
  bool visible_ = true;
};

// The window without a window: the engine's view observable, the wizard's
// dock and the frame factory. It shows what the page states asked for and
// offers the user's buttons.
class TestWindow : public TXObject,
                   public IXWindowControl,
                   public IXInstallWizardDock,
                   public IXInstallFrameFactory {
 public:
  struct Control {
    std::string Text;
    bool Visible = false;
    bool Enabled = false;
  };

  TestWindow(TXInstallWizardEngine& engine, PlainMainLoop& loop);
  // Runs the engine's finishing step and leaves the engine, as the real
  // window does when it is destroyed.
  ~TestWindow() override;

  IXObservable& Observable() { return *observable_; }
  TestFrame& Frame(TSetupPageID page) { return *frames_.at(page); }
  TSetupPageID Page() const { return pages_.empty() ? spWelcome : pages_.back(); }
  const std::vector<TSetupPageID>& Pages() const { return pages_; }
  // "Prev", "Next", "Cancel", "mode" and "background".
  const Control& Shown(const std::string& name) { return controls_[name]; }

  void PressNext();
  void PressBack();
  // The Cancel button: the request, then the action unless it was denied.
  // True when it was allowed.
  bool PressCancel();
  // A window request (actClose, actSize, ...); true when nobody denied it.
  bool Request(int32_t action);

  void Attach(IXObservable& pageGear) override;
  IXWindowControl* GetControl() override { return this; }
  void CloseWindow() override;
  void EndMessageLoop() override;
  IXInstallControl& CreateFrame(TSetupPageID page, TXInstallWizardEngine& engine) override;

  bool Closed = false;
  bool LoopEnded = false;
  int HeaderChanges = 0;

 private:
  void ControlChanged(IXNotification& n);
  void PageChanged(IXNotification& n);

  TXInstallWizardEngine& engine_;
  PlainMainLoop& loop_;
  std::unique_ptr<TXContainedObservable> observable_;
  std::map<TSetupPageID, std::unique_ptr<TestFrame>> frames_;
  std::map<std::string, Control> controls_;
  std::vector<TSetupPageID> pages_;
};

// Answers questions from a list (the unattended answer when it runs out),
// records what was asked, and runs `WhileOpen` while a question is open, as
// the main thread runs task callbacks under a modal box.
class ScriptedDialogs : public IXDialogService {
 public:
  ScriptedDialogs() { SetDialogService(this); }
  ~ScriptedDialogs() override { SetDialogService(nullptr); }

  TXAnswer ShowMessage(const TXMessageRequest& request) override;
  bool InputBox(const TXInputRequest&, std::string&) override { return false; }

  std::deque<TXAnswer> Answers;
  std::vector<TXMessageRequest> Asked;
  std::function<void()> WhileOpen;
};

// Records the shell calls of the finishing step.
class ShellRecorder : public IXShellServices {
 public:
  bool ShellExecute(std::string_view verb, std::string_view file, std::string_view folder,
                    std::string_view parameters) override;
  // "verb|file|folder|parameters"
  std::vector<std::string> Calls;
};

// What a script built in code offers.
struct ScriptShape {
  int Apps = 1;
  // (AppIdx, Idx, LgID) of each component item.
  std::vector<std::tuple<uint8_t, uint8_t, uint32_t>> Components;
  std::string DefaultFolderName;
  std::string DefaultGroupName;
};
std::unique_ptr<TXInstall> MakeScript(const ScriptShape& shape);
// Appends a file item "<install>name" holding `bytes`.
TXUIFileItem& AddFile(TXInstall& script, const std::string& name, const std::string& bytes);
// Saves the script as a package file in HOME and answers its path.
std::string SavePackage(TXInstall& script, const std::string& name);
// The bytes of a file, as a downloaded package arrives.
std::unique_ptr<TMemoryStream> ReadIntoMemory(const std::string& fileName);

// An engine with its window and view, built as start-up builds them, on a
// plain main loop. The English texts are loaded.
struct WizardHarness {
  explicit WizardHarness(bool typical = true);
  ~WizardHarness();

  // The download page's frame loads `shape` and, in Typical mode, has the
  // script "installed" (CanCancel false until the install's result); then
  // posts the matching completion to the view gear.
  void FetchOnDownload(const ScriptShape& shape);
  // The installing page's frame "installs" and posts its completion.
  void InstallOnInstalling();
  // Runs the loop until nothing is queued.
  void Settle() { loop.ProcessPending(); }
  TRIdodiriDiewGear& View() { return *engine->View(); }

  PlainMainLoop loop;
  ShellRecorder shell;
  std::unique_ptr<TXInstallWizardEngine> engine;
  std::unique_ptr<TestWindow> window;
};

}  // namespace velmora::testing
