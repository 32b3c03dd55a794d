/*
 * Runs whole wizard runs against real packages written under HOME: a load on the download page,
 * the install script run on a task thread, and the window driven through the harness until the
 * finish page. The task thread only runs the script; completion reaches the wizard as a
 * notification posted to the view gear from the main thread, and the harness loop runs until the
 * wanted page shows. Each test then checks the files on disk and, for Typical, the finishing step
 * that the shell recorder saw.
 */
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
#include "support/TempHome.h"
#include "wizard/InstallEvents.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::WizardHarness;

// A product package: two folders and the program, which starts from its
// own folder; a second package adds a read-me.
std::string ProductPackage() {
  // The folder comes from the script through <home> and the items name <install>, so where files
  // land depends on InstallFolder when the install runs.
  auto script = testing::MakeScript({1, {}, "<home>Programs/Velmora", ""});
  script->AppItems().First().Launch = "<install>velmora";
  // Both folders are items; bin exists only because of its item, so finding it shows the install
  // ran.
  for (const char* folder : {"<install>", "<install>bin"})
    script->Add(New<TXUIFolderItem>())->FolderName = folder;
  testing::AddFile(*script, "velmora", "#!/bin/sh\n");
  return testing::SavePackage(*script, "velmora.xpk");
}

std::string ReadmePackage() {
  // No apps and no folder: this package only adds its file when merged.
  auto script = testing::MakeScript({0, {}, "", ""});
  testing::AddFile(*script, "readme.txt", "Read me.");
  return testing::SavePackage(*script, "readme.xpk");
}

// What a working page's worker does: the script runs on a task thread; the
// result handler, on the main thread, posts the completion to the view gear.
void InstallOnATaskThread(TXInstallWizardEngine& engine) {
  // Cancel is refused from before the task starts, for the whole time the script runs.
  engine.CanCancel = false;
  TXInstall* script = &engine.Script();
  NxFuture::Async([script](const INxPromiseRef& promise) {
    // On failure the promise is rejected and no completion is posted, so a test waiting for the
    // finish page runs out of time.
    if (RunInstall(*script)) {
      promise->Resolve(0);
    } else {
      promise->Reject("FAILED");
    }
  })
      ->Synchronized()
      ->OnSuccess([&engine](const TNxValue&) {
        // Post only queues the completion; the page moves when the main loop handles it.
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
    // Waits at most 20 seconds for the page, running the main loop meanwhile.
    return w.loop.RunUntil([&] { return w.window->Page() == page; }, 20s);
  }

  const fs::path home_{std::getenv("HOME")};
};

TEST_F(WizardEndToEnd, TypicalFetchesInstallsAndStartsTheProduct) {
  WizardHarness w(true);
  const std::string package = ProductPackage();
  // The fetch brings the package's bytes on a task thread; the result
  // handler loads them and starts the install.
  w.window->Frame(spDownload).OnStart = [package](testing::TestFrame& frame) {
    TXInstallWizardEngine& engine = frame.Engine;
    // The package is read on the task thread and its bytes come back as the resolved value.
    NxFuture::Async([package](const INxPromiseRef& promise) {
      promise->Resolve(velmora::testing::ReadFile(package));
    })
        ->Synchronized()
        ->OnSuccess([&engine](const TNxValue& bytes) {
          TMemoryStream stream;
          // The bytes are copied into a memory stream and rewound before loading.
          stream.WriteBuffer(bytes.Bytes().data(), static_cast<int64_t>(bytes.Bytes().size()));
          stream.SetPosition(0);
          // A package that fails to load starts no install, and the test then times out waiting
          // for finish.
          if (engine.LoadInstallScript(stream)) InstallOnATaskThread(engine);
        });
  };
  w.window->PressNext();
  ASSERT_EQ(w.window->Page(), spDownload);
  EXPECT_FALSE(w.window->PressCancel()) << "nothing stops a running install";
  EXPECT_FALSE(w.window->Request(actClose));

  ASSERT_TRUE(RunUntilPage(w, spFinish));
  EXPECT_TRUE(fs::is_directory(home_ / "Programs/Velmora/bin"));
  EXPECT_EQ(velmora::testing::ReadFile(home_ / "Programs/Velmora/velmora"), "#!/bin/sh\n");

  // Closing the window runs the finishing step.
  EXPECT_TRUE(w.window->PressCancel());
  // Destroying the window runs the finishing step, which expands the launch path <install>velmora
  // with the default folder.
  w.window.reset();
  EXPECT_EQ(w.shell.Calls, std::vector<std::string>{
                               "open|" + (home_ / "Programs/Velmora/velmora").string() + "||"});
}

TEST_F(WizardEndToEnd, AdvancedInstallsWhereTheUserChose) {
  WizardHarness w(false);
  const std::string chosen = (home_ / "Elsewhere").string() + "/";
  const std::string product = ProductPackage();
  const std::string readme = ReadmePackage();
  w.window->Frame(spDownload).OnStart = [&](testing::TestFrame& frame) {
    // Both packages load on the main thread inside OnStart; the completion is then posted, not
    // sent, so it arrives after the page has started.
    ASSERT_TRUE(frame.Engine.LoadInstallScriptFile(product));
    ASSERT_TRUE(frame.Engine.MergeInstallScriptFile(readme));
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
  // Next on the start page leads to installing, whose OnStart begins the task.
  EXPECT_EQ(w.window->Page(), spInstalling);
  ASSERT_TRUE(RunUntilPage(w, spFinish));
  EXPECT_TRUE(fs::is_directory(home_ / "Elsewhere/bin"));
  EXPECT_EQ(velmora::testing::ReadFile(home_ / "Elsewhere/readme.txt"), "Read me.");
  // The default folder was never created, because the items kept <install> until the run used the
  // chosen folder.
  EXPECT_FALSE(fs::exists(home_ / "Programs/Velmora"));
}

}  // namespace
}  // namespace velmora
