/*
 * Checks the install wizard engine on its own, with no window: resetting a run, loading a script
 * or package and what that fills into the shared install context (folder, group, shortcut,
 * selected components), merging more packages, the same-version check against an installed file,
 * and the finishing step that opens a web address and starts the product. Each test begins by
 * registering package classes and path expanders and resetting path values and the context, with
 * interface language 9. The engine's shell points at a recorder, so finishing steps are recorded
 * rather than run; only the last test swaps in the platform shell. The context is shared state
 * reached through InstallContext(), so assertions read it after the engine call that fills it.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "WizardTestSupport.h"
#include "core/ErrorState.h"
#include "install/InstallContext.h"
#include "install/Items.h"
#include "install/PackageFiler.h"
#include "platform/Files.h"
#include "platform/PathMacros.h"
#include "support/TempHome.h"
#include "wizard/InstallEvents.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using testing::MakeScript;
using testing::ScriptShape;
using testing::ShellRecorder;

class InstallWizardEngineTest : public ::testing::Test {
 protected:
  // Registration and resets run before every test because path values and the context are shared
  // between tests; the language is set after the reset so each test starts with 9.
  void SetUp() override {
    RegisterPackageClasses();
    RegisterPathExpanders();
    ResetPathValues();
    ResetInstallContext();
    InstallContext().InstallLgID = 9;
    // Launches and opened links go to the recorder, so these tests can check them without starting
    // anything.
    engine_->Shell = &shell_;
  }

  // Built as a member initializer, before SetUp runs, so SetUp can already set its shell.
  std::unique_ptr<TXInstallWizardEngine> engine_ = New<TXInstallWizardEngine>();
  ShellRecorder shell_;
};

TEST_F(InstallWizardEngineTest, ResetEmptiesTheRunAndTellsTheFramesEachTime) {
  int resets = 0;
  // Each ResetInstall call notifies the init aspect, even when the run is already empty, so the
  // two calls per round add two to resets.
  engine_->AddObserver(TXInstallInitAspect::StaticClass(),
                       TXHandler(&resets, &resets, [&](IXNotification&) { ++resets; }));
  for (int round = 1; round <= 2; ++round) {
    // Fill every part a reset should clear: the script, the context folders and shortcut, the
    // selection names, link and texts, and the flags.
    engine_->SetInstallScript(MakeScript({2, {{1, 5, 0}}, "/opt/V", "V"}));
    InstallContext().ReinstallFolder = "/old/";
    InstallContext().CreateDesktopShortcut = true;
    engine_->SelectionNames = {"App 1"};
    engine_->Link = engine_->Title = engine_->Subtitle = "x";
    engine_->CanCancel = false;
    engine_->Completed = engine_->StartProduct = true;
    engine_->ResetInstall();
    // The second reset meets an empty run and must still notify and leave the same state.
    engine_->ResetInstall();

    const TXInstallContext& c = InstallContext();
    // Round 1 expects 2 notifications, round 2 expects 4.
    EXPECT_EQ(resets, 2 * round);
    EXPECT_EQ(engine_->Script().AppItems().Count(), 0);
    EXPECT_EQ(engine_->Script().Items().Count(), 0);
    EXPECT_TRUE(engine_->SelectionNames.empty());
    EXPECT_TRUE(c.InstallFolder.empty() && c.InstallGroup.empty() && c.ReinstallFolder.empty());
    EXPECT_FALSE(c.CreateDesktopShortcut);
    // After a reset only bit 0 of the component selection stays set.
    EXPECT_EQ(c.SelectedComponents.count(), 1u);
    EXPECT_TRUE(c.SelectedComponents.test(0));
    EXPECT_EQ(c.InstallLgID, 9u) << "the interface language stays";
    EXPECT_TRUE(engine_->Link.empty() && engine_->Title.empty() && engine_->Subtitle.empty());
    EXPECT_TRUE(engine_->CanCancel);
    EXPECT_FALSE(engine_->Completed || engine_->StartProduct);
  }
}

TEST_F(InstallWizardEngineTest, LoadingDerivesFolderGroupAndShortcut) {
  // The shape fields are the app count, the component list, the folder and the group; the <home>
  // macro is expanded at load and a trailing slash added, giving Home + "Programs/Velmora/".
  auto script = MakeScript({1, {}, "<home>Programs/Velmora", "Velmora"});
  script->optShowCreateDesktopShortcut = false;
  engine_->SetInstallScript(std::move(script));
  const TXInstallContext& c = InstallContext();
  EXPECT_EQ(c.InstallFolder, SystemPathValues().Home + "Programs/Velmora/");
  EXPECT_EQ(c.InstallGroup, "Velmora");
  EXPECT_FALSE(c.CreateDesktopShortcut);

  // A found installation wins over the script's folder; a script without a
  // folder leaves it empty.
  InstallContext().ReinstallFolder = "/opt/Old/";
  // With ReinstallFolder set, the script's /opt/New is ignored and the found folder is kept as it
  // is.
  engine_->SetInstallScript(MakeScript({1, {}, "/opt/New", ""}));
  EXPECT_EQ(c.InstallFolder, "/opt/Old/");
  // Clears ReinstallFolder again, so the next load takes its folder from the script alone.
  ResetInstallContext();
  engine_->SetInstallScript(MakeScript({1, {}, "", ""}));
  EXPECT_TRUE(c.InstallFolder.empty());
  EXPECT_TRUE(c.InstallGroup.empty());
  // An empty folder and group mean the Advanced folder and icons pages are not offered.
  EXPECT_FALSE(engine_->HasInstallFolder());
  EXPECT_FALSE(engine_->HasProgramGroup());
}

TEST_F(InstallWizardEngineTest, ComponentsOfTheInstallLanguageAreSelected) {
  InstallContext().InstallLgID = 9;
  // The third number of each component is its language, 0, 26 or 9 as the messages below name
  // them; the second is its index in SelectedComponents.
  engine_->SetInstallScript(MakeScript({1, {{1, 2, 0}, {1, 3, 26}, {1, 4, 9}}, "", ""}));
  const auto& selected = InstallContext().SelectedComponents;
  EXPECT_TRUE(selected.test(0));
  EXPECT_TRUE(selected.test(2)) << "neutral";
  EXPECT_FALSE(selected.test(3)) << "Croatian";
  EXPECT_TRUE(selected.test(4)) << "English";

  // The script is loaded again after the language change, and that new load selects by 26: index 3
  // comes in and index 4 drops out.
  engine_->SetInstallLanguage(26);
  engine_->SetInstallScript(MakeScript({1, {{1, 2, 0}, {1, 3, 26}, {1, 4, 9}}, "", ""}));
  EXPECT_TRUE(selected.test(3));
  EXPECT_FALSE(selected.test(4));
}

TEST_F(InstallWizardEngineTest, WhatTheAdvancedPagesOffer) {
  struct Case {
    ScriptShape shape;
    bool choice, folder, group;
  };
  // Component choice is offered for two apps, or for one app with a component, but not for one app
  // alone or for none; the folder and group pages follow whether the script names a folder and a
  // group.
  const Case cases[] = {
      {{0, {}, "", ""}, false, false, false},
      {{1, {}, "", ""}, false, false, false},
      {{1, {{1, 2, 26}}, "/f", ""}, true, true, false},
      {{2, {}, "", "G"}, true, false, true},
  };
  for (const Case& c : cases) {
    engine_->SetInstallScript(MakeScript(c.shape));
    EXPECT_EQ(engine_->HasComponentChoice(), c.choice) << c.shape.Apps;
    EXPECT_EQ(engine_->HasInstallFolder(), c.folder) << c.shape.Apps;
    EXPECT_EQ(engine_->HasProgramGroup(), c.group) << c.shape.Apps;
  }
}

TEST_F(InstallWizardEngineTest, MergeAppendsTheItemsInOrderAndSelectsAgain) {
  engine_->SetInstallScript(MakeScript({1, {{1, 2, 0}}, "/f", ""}));
  // The merged script has no apps and two components, appended after the loaded one, so the items
  // run Idx 2, 3, 4.
  engine_->MergeInstallScript(MakeScript({0, {{1, 3, 0}, {1, 4, 26}}, "", ""}));
  const TXInstall& script = engine_->Script();
  ASSERT_EQ(script.Items().Count(), 3);
  EXPECT_EQ(script.Components().size(), 3u);
  EXPECT_EQ(static_cast<TXUIComponentItem*>(script.Items().Items(1))->Idx, 3);
  EXPECT_EQ(static_cast<TXUIComponentItem*>(script.Items().Items(2))->Idx, 4);
  // Selection runs again over the merged items with language 9: neutral index 3 is selected,
  // Croatian index 4 is not.
  EXPECT_TRUE(InstallContext().SelectedComponents.test(3));
  EXPECT_FALSE(InstallContext().SelectedComponents.test(4));
  EXPECT_EQ(script.AppItems().Count(), 1) << "only items move";
}

TEST_F(InstallWizardEngineTest, SameVersionIsTheVersionOfTheInstalledProductFile) {
  const fs::path home(std::getenv("HOME"));
  const fs::path installed = home / "Programs/Velmora/velmora";
  velmora::testing::WriteFile(installed, "x");
  // The version is written as a user extended attribute, so the test stops on a file system
  // without them.
  ASSERT_TRUE(WriteFileVersion(installed.string(), "5.3.0.0")) << "no user xattrs";

  // Each script searches for a reinstall at the product file and accepts versions 5.0 to 5.9; the
  // launch path decides which file the version is read from.
  auto makeScript = [&](const std::string& launch) {
    auto script = MakeScript({1, {}, "<home>Programs/Velmora", "Velmora"});
    script->AppItems().First().Launch = launch;
    auto* search = script->Add(New<TXUIFolderSearchVersionItem>());
    search->Find = optfReinstall;
    search->FileName = "<home>Programs/Velmora/velmora";
    search->FromVersion = "5.0";
    search->ToVersion = "5.9";
    return script;
  };
  EXPECT_TRUE(
      TXInstallWizardEngine::IsSameVersionInstalled(*makeScript("<install>velmora"), "5.3"));
  EXPECT_EQ(InstallContext().ReinstallFolder, (home / "Programs/Velmora/").string());
  EXPECT_EQ(InstallContext().InstallFolder, (home / "Programs/Velmora/").string());
  EXPECT_FALSE(
      TXInstallWizardEngine::IsSameVersionInstalled(*makeScript("<install>velmora"), "5.3.0.1"));
  EXPECT_FALSE(TXInstallWizardEngine::IsSameVersionInstalled(*makeScript(""), "5.3"))
      << "no product file to look at";
  // A launch path naming a file that does not exist finds no version to compare.
  EXPECT_FALSE(TXInstallWizardEngine::IsSameVersionInstalled(*makeScript("<install>other"), "5.3"));

  // The package as the download hands it over: read from its start.
  auto stream =
      testing::ReadIntoMemory(testing::SavePackage(*makeScript("<install>velmora"), "s.xpk"));
  // The stream is left at its end, yet the check still finds the package, reading from its start.
  stream->Seek(0, TSeekOrigin::soEnd);
  EXPECT_TRUE(TXInstallWizardEngine::IsSameVersionInstalled(stream.get(), "5.3"));
  // A null stream, or bytes that are no package, give false.
  EXPECT_FALSE(TXInstallWizardEngine::IsSameVersionInstalled(nullptr, "5.3"));
  TMemoryStream garbage;
  garbage.WriteBuffer("not a package", 13);
  EXPECT_FALSE(TXInstallWizardEngine::IsSameVersionInstalled(&garbage, "5.3"));

  // Once the file is gone the check is false and ReinstallFolder is empty again.
  fs::remove(installed);
  EXPECT_FALSE(
      TXInstallWizardEngine::IsSameVersionInstalled(*makeScript("<install>velmora"), "5.3"));
  EXPECT_TRUE(InstallContext().ReinstallFolder.empty());
}

TEST_F(InstallWizardEngineTest, PackagesLoadAndMergeFromStreamsAndFiles) {
  // Each package holds one component and one file, so the first loads as 2 items.
  auto first = MakeScript({1, {{1, 2, 0}}, "<home>Programs/Velmora", "Velmora"});
  testing::AddFile(*first, "velmora", "program");
  const std::string firstPackage = testing::SavePackage(*first, "first.xpk");
  auto second = MakeScript({0, {{1, 3, 26}}, "", ""});
  testing::AddFile(*second, "readme.txt", "text");
  const std::string secondPackage = testing::SavePackage(*second, "second.xpk");

  auto stream = testing::ReadIntoMemory(firstPackage);
  ASSERT_TRUE(engine_->LoadInstallScript(*stream)) << LastErrorText();
  EXPECT_EQ(engine_->Script().Items().Count(), 2);
  EXPECT_EQ(InstallContext().InstallFolder, SystemPathValues().Home + "Programs/Velmora/");
  EXPECT_EQ(InstallContext().InstallGroup, "Velmora");
  EXPECT_TRUE(engine_->HasComponentChoice());
  // The file item keeps <install> unexpanded, so a folder the user changes later still applies
  // when the install runs.
  EXPECT_EQ(static_cast<TXUICustomFileItem*>(engine_->Script().Items().Items(1))->FileName,
            "<install>velmora")
      << "macros stay for the run";

  // The second package is merged twice, once from its file and once from a stream, adding 2 items
  // each time: 2 + 2 + 2 = 6 items and 3 components.
  EXPECT_TRUE(engine_->MergeInstallScriptFile(secondPackage)) << LastErrorText();
  EXPECT_TRUE(engine_->MergeInstallScript(*testing::ReadIntoMemory(secondPackage)));
  EXPECT_EQ(engine_->Script().Items().Count(), 6);
  EXPECT_EQ(engine_->Script().Components().size(), 3u);

  // A package cut short is refused and adds nothing.
  const std::string bytes = velmora::testing::ReadFile(secondPackage);
  TMemoryStream cut;
  // Only the first half of the package's bytes.
  cut.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size() / 2));
  cut.SetPosition(0);
  // The failed merge leaves the 6 items as they were.
  EXPECT_FALSE(engine_->MergeInstallScript(cut));
  EXPECT_EQ(engine_->Script().Items().Count(), 6);
  cut.SetPosition(0);
  // Loading the same cut stream fails too and sets a nonzero error code.
  EXPECT_FALSE(engine_->LoadInstallScript(cut));
  EXPECT_NE(LastErrorCode(), 0);

  const std::string missing = (fs::path(std::getenv("HOME")) / "missing.xpk").string();
  // A missing file fails, and the error text names that file.
  EXPECT_FALSE(engine_->LoadInstallScriptFile(missing));
  EXPECT_NE(LastErrorText().find("missing.xpk"), std::string::npos) << LastErrorText();
  // A fresh load replaces the merged script, back to 2 items.
  EXPECT_TRUE(engine_->LoadInstallScriptFile(firstPackage)) << LastErrorText();
  EXPECT_EQ(engine_->Script().Items().Count(), 2);
}

TEST_F(InstallWizardEngineTest, FinishOpensAndStartsNothingBeforeTheFinishPage) {
  engine_->SetInstallScript(MakeScript({1, {}, "", ""}));
  engine_->Script().AppItems().First().Launch = "/opt/velmora";
  engine_->Link = "https://example.com/welcome";
  engine_->StartProduct = true;
  // Completed is still false, so neither the link nor the product is opened though both are set.
  engine_->FinishInstall();
  EXPECT_TRUE(shell_.Calls.empty());

  engine_->Completed = true;
  // Once completed, the link is opened first and then the launch path; with no verb set, each is
  // recorded with open as its verb.
  engine_->FinishInstall();
  EXPECT_EQ(shell_.Calls, (std::vector<std::string>{"open|https://example.com/welcome||",
                                                    "open|/opt/velmora||"}));
}

TEST_F(InstallWizardEngineTest, FinishStartsTheProductWithItsVerbAndParameters) {
  engine_->SetInstallScript(MakeScript({1, {}, "", ""}));
  // Finishing expands <install> from the context as it is at that moment.
  InstallContext().InstallFolder = "/opt/Velmora/";  // as the folder page left it
  TXUIAppItem& app = engine_->Script().AppItems().First();
  app.Launch = "<install>velmora";
  app.LaunchParams = "--from <install>";
  app.LaunchOperation = "open";
  engine_->Completed = true;
  engine_->StartProduct = false;
  // With StartProduct false the product is not started, and with no link set nothing is recorded
  // at all.
  engine_->FinishInstall();
  EXPECT_TRUE(shell_.Calls.empty()) << "the user did not ask for it";

  engine_->StartProduct = true;
  engine_->FinishInstall();
  // The macro is expanded in both the path and the parameters: /opt/Velmora/ + velmora, and --from
  // /opt/Velmora/.
  EXPECT_EQ(shell_.Calls,
            std::vector<std::string>{"open|/opt/Velmora/velmora||--from /opt/Velmora/"});
}

TEST_F(InstallWizardEngineTest, FinishOpensOnlyWebAddresses) {
  struct Case {
    const char* link;
    bool opened;
  };
  // Of these links, only http and https ones, in any case, with a host and no quote, space or line
  // break are opened; a path, a bare word, another scheme, an empty host and an option are each
  // left unopened.
  const Case cases[] = {
      {"https://example.com/welcome?lang=en", true},
      {"HTTP://example.com", true},
      {"http://127.0.0.1:8080/", true},
      {"/usr/bin/xterm", false},
      {"xterm", false},
      {"file:///etc/passwd", false},
      {"https:///etc/passwd", false},
      {"https://", false},
      {"javascript:alert(1)", false},
      {"--help", false},
      {"\"https://example.com\"", false},
      {"https://example.com/a b", false},
      {"https://example.com/\n/usr/bin/xterm", false},
  };
  engine_->Completed = true;
  for (const Case& c : cases) {
    // Calls are cleared each round so the count belongs to this link alone.
    shell_.Calls.clear();
    engine_->Link = c.link;
    engine_->FinishInstall();
    EXPECT_EQ(shell_.Calls.size(), c.opened ? 1u : 0u) << c.link;
  }
}

TEST_F(InstallWizardEngineTest, FinishStartsTheInstalledProgramThroughThePlatformShell) {
  const fs::path home(std::getenv("HOME"));
  const fs::path program = home / "Programs/Velmora/velmora";
  const fs::path marker = home / "started";
  // The program is a shell script that writes its first argument into a marker file, so the test
  // can see it was started with its parameters.
  velmora::testing::WriteFile(program, "#!/bin/sh\necho \"$1\" > \"" + marker.string() + "\"\n");
  fs::permissions(program, fs::perms::owner_all);
  // This test uses the real platform shell instead of the recorder.
  engine_->Shell = &PlatformShellServices();
  engine_->SetInstallScript(MakeScript({1, {}, "", ""}));
  TXUIAppItem& app = engine_->Script().AppItems().First();
  app.Launch = program.string();
  app.LaunchParams = "first-run";
  engine_->Completed = engine_->StartProduct = true;
  engine_->FinishInstall();
  // The program may run after FinishInstall returns, so the test polls up to 500 times 10 ms,
  // about 5 seconds, for the marker.
  for (int i = 0; i < 500 && velmora::testing::ReadFile(marker).empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(velmora::testing::ReadFile(marker), "first-run\n");
}

}  // namespace
}  // namespace velmora
