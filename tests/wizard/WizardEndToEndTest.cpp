#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "WizardTestSupport.h"
#include "async/Future.h"
#include "install/Execution.h"
#include "install/InstallContext.h"
#include "install/Items.h"
#include "platform/PathMacros.h"
#include "wizard/InstallEvents.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::WizardHarness;

// A product that makes two folders and starts from its own folder.
std::unique_ptr<TXInstall> ProductScript() {
  auto script = testing::MakeScript({1, {}, "<home>Programs/Velmora", ""});
  script->AppItems().First().Launch = "<install>velmora";
  for (const char* folder : {"<install>", "<install>bin"})
    script->Add(New<TXUIFolderItem>())->FolderName = folder;
  return script;
}

// What a working page's worker does: the script runs on a task thread; the
// result handler, on the main thread, posts the completion to the view gear.
void InstallOnATaskThread(TXInstallWizardEngine& engine) {
  engine.CanCancel = false;
  TXInstall* script = &engine.Script();
  NxFuture::Async([script](const INxPromiseRef& promise) {
    if (RunInstall(*script)) {
      promise->Resolve(0);
    } else {
      promise->Reject("FAILED");
    }
  })
      ->Synchronized()
      ->OnSuccess([&engine](const TNxValue&) {
        engine.View()->Post(Notification<TXInstallCompletedAspect>(nullptr));
      });
}

class WizardEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterPathExpanders();
    ResetPathValues();
    ResetInstallContext();
  }

  bool RunUntilPage(WizardHarness& w, TSetupPageID page) {
    return w.loop.RunUntil([&] { return w.window->Page() == page; }, 20s);
  }

  const fs::path home_{std::getenv("HOME")};
};

TEST_F(WizardEndToEnd, TypicalFetchesInstallsAndStartsTheProduct) {
  WizardHarness w(true);
  w.window->Frame(spDownload).OnStart = [](testing::TestFrame& frame) {
    frame.Engine.SetInstallScript(ProductScript());
    InstallOnATaskThread(frame.Engine);
  };
  w.window->PressNext();
  ASSERT_EQ(w.window->Page(), spDownload);
  EXPECT_FALSE(w.window->PressCancel()) << "nothing stops a running install";
  EXPECT_FALSE(w.window->Request(actClose));

  ASSERT_TRUE(RunUntilPage(w, spFinish));
  EXPECT_TRUE(fs::is_directory(home_ / "Programs/Velmora/bin"));

  // Closing the window runs the finishing step.
  EXPECT_TRUE(w.window->PressCancel());
  w.window.reset();
  EXPECT_EQ(w.shell.Calls, std::vector<std::string>{
                               "open|" + (home_ / "Programs/Velmora/velmora").string() + "||"});
}

TEST_F(WizardEndToEnd, AdvancedInstallsWhereTheUserChose) {
  WizardHarness w(false);
  const std::string chosen = (home_ / "Elsewhere").string() + "/";
  w.window->Frame(spDownload).OnStart = [](testing::TestFrame& frame) {
    frame.Engine.SetInstallScript(ProductScript());
    frame.Engine.View()->Post(Notification<TXDownloadCompletedAspect>(nullptr));
  };
  w.window->Frame(spInstalling).OnStart = [](testing::TestFrame& frame) {
    InstallOnATaskThread(frame.Engine);
  };
  w.window->PressNext();
  ASSERT_TRUE(RunUntilPage(w, spFolder));
  EXPECT_EQ(InstallContext().InstallFolder, (home_ / "Programs/Velmora/").string());
  InstallContext().InstallFolder = chosen;  // what the folder page writes back
  w.window->PressNext();
  EXPECT_EQ(w.window->Page(), spStart);
  w.window->PressNext();
  EXPECT_EQ(w.window->Page(), spInstalling);
  ASSERT_TRUE(RunUntilPage(w, spFinish));
  EXPECT_TRUE(fs::is_directory(home_ / "Elsewhere/bin"));
  EXPECT_FALSE(fs::exists(home_ / "Programs/Velmora"));
}

}  // namespace
}  // namespace velmora
