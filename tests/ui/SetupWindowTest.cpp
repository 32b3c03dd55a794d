// The installer's window end to end: start-up as velmora-setup does it, the
// real download workflow and install run against xserve on 127.0.0.1 with
// the demo package, driven by the window's buttons and keys.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QMessageBox>
#include <QTest>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "GuiTest.h"
#include "app/WindowSetup.h"
#include "install/InstallContext.h"
#include "lang/LgKeys.h"
#include "lang/LgTable.h"
#include "support/RunTool.h"
#include "support/TempHome.h"
#include "tools/DemoService.h"
#include "tools/XserveProcess.h"
#include "ui/InstallPages.h"
#include "ui/Style.h"
#include "ui/WorkingFrames.h"

extern char** environ;

namespace velmora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::BuildDemoVariant;
using testing::RunTool;
using testing::ServeRoot;
using testing::ToolResult;
using testing::WaitUntil;
using testing::XserveProcess;

fs::path Home() {
  return std::getenv("HOME");
}

const char* kAnswer =
    "<title><en>Velmora 5.3</en></title><subtitle><en>Velmora 5.3 is installed.</en></subtitle>"
    "<files>${BASE}/velmora-5.3.xpk</files>";

class RecordingShell : public IXShellServices {
 public:
  bool ShellExecute(std::string_view verb, std::string_view file, std::string_view,
                    std::string_view) override {
    Calls.push_back(std::string(verb) + "|" + std::string(file));
    return true;
  }
  std::vector<std::string> Calls;
};

class SetupWindowTest : public ::testing::Test {
 protected:
  void SetUp() override { ApplyInstallerStyle(testing::GuiApp()); }

  // The window as velmora-setup opens it, against `service`; the product is
  // not started and no link is opened at the end (the shell is recorded).
  std::unique_ptr<TXWindowSetup> Open(const std::string& service) {
    TXSetupCommandLine line;
    line.Service = service;
    line.Log = (Home() / "setup.log").string();
    auto setup = std::make_unique<TXWindowSetup>(line);
    setup->Startup().Engine().Shell = &shell_;
    setup->Window().show();
    testing::ProcessEvents();
    return setup;
  }

  static TSetupPageID Page(TXWindowSetup& s) {
    const auto* gear = s.Startup().Engine().View()->PageGear();
    return gear->Current() ? gear->Current()->PageID : spWelcome;
  }
  static bool WaitForPage(TXWindowSetup& s, TSetupPageID page) {
    return WaitUntil([&] { return Page(s) == page; }, 60s);
  }
  static fs::path Folder() { return Home() / "Programs" / "Velmora 5.3"; }

  RecordingShell shell_;
};

// Typical: Return on the welcome page, and the download page fetches and
// installs; the finish page's button ends the setup and the product starts.
TEST_F(SetupWindowTest, TypicalRunByPressingNextEndsOnTheFinishPageWithTheProductInstalled) {
  XserveProcess service({"--root", ServeRoot(kAnswer).string()});
  auto setup = Open(service.Url());
  TXInstallMainFrm& w = setup->Window();
  QTest::keyClick(&w, Qt::Key_Return);
  ASSERT_TRUE(WaitForPage(*setup, spFinish));
  for (const char* name : {"velmora", "velmora-uninstall", "samples/welcome.vmd"})
    EXPECT_TRUE(fs::is_regular_file(Folder() / name)) << name;
  const auto& finish = dynamic_cast<TXInstallFinishFrm&>(*w.Frame(spFinish));
  EXPECT_EQ(finish.MainSubTitle()->text().toStdString(), "Velmora 5.3 is installed.");
  testing::SaveShot(w, "en-e2e-typical-finish");
  QTest::keyClick(&w, Qt::Key_Escape);
  ASSERT_TRUE(WaitUntil([&] { return setup->Ended(); }));
  EXPECT_EQ(setup->ExitCode(), 0);
  setup.reset();
  ASSERT_EQ(shell_.Calls.size(), 1u);
  EXPECT_EQ(shell_.Calls[0], "open|" + (Folder() / "velmora").string());
}

// Advanced: the components (the optional group unchecked), a refused empty
// folder, a folder, the icons, the summary, Back to the folder and another
// one, and the installing page, which refuses to be cancelled or closed.
TEST_F(SetupWindowTest, AdvancedRunThroughComponentsFolderIconsStartAndInstalling) {
  // The demo package with its application entry optional, so that its
  // group can be unchecked (the samples then stay out).
  std::string error;
  const fs::path package = BuildDemoVariant("<p name=\"optRequired\">True</p>",
                                            "<p name=\"optRequired\">False</p>", error);
  ASSERT_FALSE(package.empty()) << error;
  XserveProcess service({"--root", ServeRoot(kAnswer, package).string()});
  auto setup = Open(service.Url());
  TXInstallMainFrm& w = setup->Window();
  w.ModeBox().setCurrentIndex(1);
  w.NextClick();
  ASSERT_TRUE(WaitForPage(*setup, spComponents));

  auto& components = dynamic_cast<TXInstallComponentsFrm&>(*w.Frame(spComponents));
  TXGroupCheckList& list = components.ComponentsList();
  ASSERT_EQ(list.GroupCount(), 1);
  ASSERT_EQ(list.ItemCount(0), 2);
  list.setCurrentItem(list.GroupEntry(0));
  QTest::keyClick(&list, Qt::Key_Space);
  ASSERT_FALSE(list.GroupChecked(0));
  QTest::keyClick(&w, Qt::Key_Return);
  ASSERT_EQ(Page(*setup), spFolder);

  auto& folder = dynamic_cast<TXInstallFolderFrm&>(*w.Frame(spFolder));
  folder.DestFolderEdit().setText("");
  testing::WhenModal<QMessageBox>([](QMessageBox& box) { box.accept(); });
  w.NextClick();
  ASSERT_EQ(Page(*setup), spFolder);
  folder.DestFolderEdit().setText(QString::fromStdString((Home() / "Apps" / "Velmora").string()));
  w.NextClick();
  ASSERT_EQ(Page(*setup), spIcons);
  w.NextClick();
  ASSERT_EQ(Page(*setup), spStart);
  w.BackClick();
  w.BackClick();
  ASSERT_EQ(Page(*setup), spFolder);
  const fs::path chosen = Home() / "Other" / "Velmora";
  folder.DestFolderEdit().setText(QString::fromStdString(chosen.string()));
  w.NextClick();
  w.NextClick();
  ASSERT_EQ(Page(*setup), spStart);
  const auto& start = dynamic_cast<TXInstallStartFrm&>(*w.Frame(spStart));
  const std::string summary = start.SettingsRE().toPlainText().toStdString();
  EXPECT_NE(summary.find(chosen.string() + "/"), std::string::npos) << summary;
  EXPECT_EQ(summary.find((Home() / "Apps").string()), std::string::npos) << summary;

  // The install runs on a task thread; its end reaches the page only through
  // Qt's loop, so the page is still the installing page here.
  w.NextClick();
  ASSERT_EQ(Page(*setup), spInstalling);
  EXPECT_TRUE(w.CancelBtn().isHidden());
  QTest::keyClick(&w, Qt::Key_Escape);
  w.CancelClick();
  EXPECT_FALSE(w.close());
  EXPECT_EQ(Page(*setup), spInstalling);
  EXPECT_FALSE(setup->Ended());

  ASSERT_TRUE(WaitForPage(*setup, spFinish));
  EXPECT_TRUE(fs::is_regular_file(chosen / "velmora"));
  EXPECT_FALSE(fs::exists(chosen / "samples" / "welcome.vmd"));
  EXPECT_FALSE(fs::exists(Home() / "Apps"));
  w.CancelClick();
  ASSERT_TRUE(WaitUntil([&] { return setup->Ended(); }));
  EXPECT_EQ(setup->ExitCode(), 0);
}

// The service sends a message instead of files, or a package is missing:
// the user reads why, and the wizard is back on the welcome page with
// nothing installed.
TEST_F(SetupWindowTest, ServiceMessageOrFailedDownloadLeadsBackToTheWelcomePage) {
  struct Case {
    const char* Name;
    std::string Answer;
    std::string Said;
  };
  const std::vector<Case> cases = {
      {"service message", "<msg><en>Velmora 5.3 is not available today.</en></msg>",
       "Velmora 5.3 is not available today."},
      {"missing package", "<files>${BASE}/velmora-5.4.xpk</files>", "velmora-5.4.xpk"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    testing::TempHome home;
    XserveProcess service({"--root", ServeRoot(c.Answer).string()});
    auto setup = Open(service.Url());
    TXInstallMainFrm& w = setup->Window();
    std::string said;
    testing::WhenModal<QMessageBox>(
        [&](QMessageBox& box) {
          said = box.text().toStdString();
          testing::SaveShot(box,
                            std::string("en-e2e-") + (c.Said[0] == 'V' ? "message" : "failed"));
          box.accept();
        },
        60s);
    w.NextClick();
    ASSERT_TRUE(WaitUntil([&] { return !said.empty() && Page(*setup) == spWelcome; }, 60s));
    EXPECT_NE(said.find(c.Said), std::string::npos) << said;
    EXPECT_FALSE(setup->Ended());
    EXPECT_FALSE(fs::exists(Folder()));
    EXPECT_FALSE(w.NextBtn().isHidden());
    setup.reset();
  }
}

// An X server of the test's own, on a display number it picks itself.
class XvfbProcess {
 public:
  XvfbProcess() {
    int fds[2];
    if (pipe(fds) != 0) return;
    const std::string fd = std::to_string(fds[1]);
    std::vector<std::string> args = {"Xvfb", "-displayfd",  fd,          "-screen",
                                     "0",    "1024x768x24", "-nolisten", "tcp"};
    std::vector<char*> argv;
    for (std::string& a : args)
      argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const int rc = posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (rc != 0) {
      pid_ = -1;
      close(fds[0]);
      return;
    }
    // Xvfb writes the display number once it accepts clients.
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n')
      number += c;
    close(fds[0]);
    if (!number.empty()) display_ = ":" + number;
  }
  ~XvfbProcess() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  const std::string& Display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// velmora-setup as a program opens its window, shows the welcome page and
// shuts down in order: on the offscreen platform, and as a real X11 window
// (xcb) on an X server.
TEST_F(SetupWindowTest, SetupProgramShowsItsFirstPage) {
  setenv("VELMORA_STARTUP_PROBE", "1", 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const ToolResult offscreen = RunTool(SETUP_BINARY, {});
  EXPECT_EQ(offscreen.ExitCode, 0) << offscreen.Err;
  EXPECT_NE(offscreen.Err.find("velmora-setup: first page shown"), std::string::npos)
      << offscreen.Err;

  XvfbProcess x;
  ASSERT_FALSE(x.Display().empty()) << "Xvfb did not start (scripts/install-deps.sh installs it)";
  setenv("DISPLAY", x.Display().c_str(), 1);
  unsetenv("QT_QPA_PLATFORM");
  const ToolResult xcb = RunTool(SETUP_BINARY, {});
  unsetenv("DISPLAY");
  unsetenv("VELMORA_STARTUP_PROBE");
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  EXPECT_EQ(xcb.ExitCode, 0) << xcb.Err;
  EXPECT_NE(xcb.Err.find("velmora-setup: first page shown"), std::string::npos) << xcb.Err;
}

}  // namespace
}  // namespace velmora
