#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTest>

#include "GuiTest.h"
#include "WindowHarness.h"
#include "install/InstallContext.h"
#include "ui/WorkingFrames.h"
#include "wizard/InstallEvents.h"

namespace velmora {
namespace {

using testing::ScriptShape;
using testing::WindowHarness;

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::GuiApp(); }
};

std::string Caption(const QAbstractButton& b) {
  return b.text().toStdString();
}

std::vector<std::string> Items(const QComboBox& box) {
  std::vector<std::string> out;
  for (int i = 0; i < box.count(); ++i)
    out.push_back(box.itemText(i).toStdString());
  return out;
}

TEST_F(WindowTest, FixedWindowWithTheCommandPanelItsOrderAndItsDefaults) {
  WindowHarness h;
  TXInstallMainFrm& w = *h.window;
  EXPECT_EQ(w.size(), QSize(624, 410));
  EXPECT_EQ(w.minimumSize(), w.maximumSize());
  EXPECT_TRUE(w.windowFlags() & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(w.windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_EQ(w.windowTitle().toStdString(), "Corvane Software Installer");
  EXPECT_FALSE(w.windowIcon().isNull());

  EXPECT_EQ(w.CommandPanel().geometry(), QRect(0, 378, 624, 32));
  EXPECT_EQ(w.ModeBox().geometry(), QRect(8, 6, 144, 21));
  EXPECT_EQ(w.LocaleBox().geometry(), QRect(158, 6, 100, 21));
  EXPECT_EQ(w.BackBtn().geometry(), QRect(369, 5, 78, 23));
  EXPECT_EQ(w.NextBtn().geometry(), QRect(453, 5, 78, 23));
  EXPECT_EQ(w.CancelBtn().geometry(), QRect(539, 5, 78, 23));
  EXPECT_TRUE(w.NextBtn().isDefault());
  // Tab goes Next, Cancel, mode box, language box (Back is hidden here).
  QApplication::setActiveWindow(&w);
  EXPECT_EQ(QApplication::focusWidget(), &w.NextBtn());
  for (QWidget* expected :
       std::initializer_list<QWidget*>{&w.CancelBtn(), &w.ModeBox(), &w.LocaleBox()}) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), expected);
  }

  // The welcome page: no Back, the mode and language boxes, the background.
  EXPECT_EQ(h.Page(), spWelcome);
  EXPECT_TRUE(w.BackBtn().isHidden());
  EXPECT_EQ(Caption(w.NextBtn()), "Next >");
  EXPECT_EQ(Caption(w.CancelBtn()), "Cancel");
  EXPECT_EQ(Items(w.ModeBox()), (std::vector<std::string>{"Typical", "Advanced"}));
  EXPECT_EQ(w.ModeBox().currentIndex(), 0);
  EXPECT_EQ(Items(w.LocaleBox()), (std::vector<std::string>{"English", "Hrvatski"}));
  EXPECT_EQ(w.LocaleBox().currentIndex(), 0);
  EXPECT_TRUE(w.ShowsBackground());
  EXPECT_FALSE(w.ModeBox().isHidden());
}

// The language box switches the whole window; the mode chosen stays chosen
// without the mode box reporting a change.
TEST_F(WindowTest, LanguageChangeReTextsEverythingAndKeepsTheChosenMode) {
  WindowHarness h;
  TXInstallMainFrm& w = *h.window;
  w.ModeBox().setCurrentIndex(1);
  ASSERT_FALSE(h.engine->Typical);
  h.engine->Typical = true;  // a change handler firing now would set it back to false
  // The user picks Croatian in the language box with the keyboard.
  QTest::keyClick(&w.LocaleBox(), Qt::Key_Down);
  EXPECT_EQ(Caption(w.NextBtn()), "Dalje >");
  EXPECT_EQ(Caption(w.CancelBtn()), "Odustani");
  EXPECT_EQ(Items(w.ModeBox()), (std::vector<std::string>{"Uobičajena", "Napredna"}));
  EXPECT_EQ(w.ModeBox().currentIndex(), 1);
  EXPECT_TRUE(h.engine->Typical);
  EXPECT_EQ(InstallContext().InstallLgID, 26u);
  EXPECT_EQ(w.LocaleBox().currentIndex(), 1);
  h.SwitchLanguage(9);
  EXPECT_EQ(Caption(w.NextBtn()), "Next >");
  EXPECT_EQ(InstallContext().InstallLgID, 9u);
}

// Tab, Space, Return and Escape are enough for a whole Typical run.
TEST_F(WindowTest, KeyboardAloneRunsTypicalToTheFinishPageAndTheProductStartsOnClose) {
  WindowHarness h;
  h.engine->Link = "https://velmora.example/welcome";
  h.FetchOnDownload({});
  TXInstallMainFrm& w = *h.window;
  QTest::keyClick(&w, Qt::Key_Return);
  ASSERT_TRUE(h.WaitForPage(spFinish));
  EXPECT_EQ(Caption(w.CancelBtn()), "Finish");
  EXPECT_TRUE(w.NextBtn().isHidden());
  EXPECT_TRUE(w.ModeBox().isHidden());
  // Tab to the Finish button and press it with Space.
  w.CancelBtn().setFocus();
  QTest::keyClick(&w.CancelBtn(), Qt::Key_Space);
  ASSERT_TRUE(testing::WaitUntil([&] { return !w.isVisible(); }));
  EXPECT_EQ(h.loopEnds, (std::vector<int>{0}));
  EXPECT_TRUE(h.engine->Completed);
  EXPECT_TRUE(h.shell.Calls.empty());
  h.window.reset();
  EXPECT_EQ(h.shell.Calls, (std::vector<std::string>{"open|https://velmora.example/welcome"}));
}

TEST_F(WindowTest, ReturnPressesTheFocusedButtonAndEscapeCancels) {
  WindowHarness h(false);
  h.FetchOnDownload({{{1, "Velmora", true}}, {}, "/opt/Velmora", "Velmora", {}});
  TXInstallMainFrm& w = *h.window;
  QTest::keyClick(&w, Qt::Key_Return);
  ASSERT_TRUE(h.WaitForPage(spFolder));
  QTest::keyClick(&w, Qt::Key_Return);
  ASSERT_TRUE(h.WaitForPage(spStart));
  w.BackBtn().setFocus();
  QTest::keyClick(&w.BackBtn(), Qt::Key_Return);
  EXPECT_EQ(h.Page(), spFolder);
  // Escape asks whether to leave; Resume stays.
  testing::WhenModal<QMessageBox>([](QMessageBox& box) {
    EXPECT_EQ(box.icon(), QMessageBox::Warning);
    QTest::keyClick(&box, Qt::Key_Escape);
  });
  QTest::keyClick(&w, Qt::Key_Escape);
  EXPECT_EQ(h.Page(), spFolder);
  EXPECT_TRUE(h.loopEnds.empty());
}

// The request matrix as the user meets it: the close box, Cancel and the
// window commands on the welcome, download, Advanced and installing pages.
TEST_F(WindowTest, CloseBoxCancelAndWindowCommandsPerPage) {
  {
    WindowHarness h;
    EXPECT_FALSE(h.window->SystemCommand(actSize));
    EXPECT_FALSE(h.window->SystemCommand(actMaximize));
    EXPECT_TRUE(h.window->SystemCommand(actMove));
    EXPECT_TRUE(h.window->close());
    EXPECT_EQ(h.loopEnds, (std::vector<int>{1}));
  }
  {
    // The download page asks first; Continue keeps it, Stop ends the setup.
    WindowHarness h;
    h.window->NextClick();
    ASSERT_EQ(h.Page(), spDownload);
    testing::WhenModal<QMessageBox>([](QMessageBox& box) {
      EXPECT_EQ(box.icon(), QMessageBox::Question);
      QTest::keyClick(&box, Qt::Key_Escape);
    });
    EXPECT_FALSE(h.window->close());
    EXPECT_TRUE(h.loopEnds.empty());
    testing::WhenModal<QMessageBox>([](QMessageBox& box) {
      for (QAbstractButton* b : box.buttons()) {
        if (b->text() == "Stop") b->click();
      }
    });
    h.window->CancelClick();
    EXPECT_EQ(h.loopEnds, (std::vector<int>{1}));
  }
  {
    // The installing page refuses Cancel, Escape and the close box; moving
    // and minimizing still work.
    WindowHarness h(false);
    ASSERT_TRUE(h.GoToInstalling());
    TXInstallMainFrm& w = *h.window;
    EXPECT_TRUE(w.CancelBtn().isHidden());
    EXPECT_FALSE(w.CancelBtn().isEnabled());
    EXPECT_EQ(Caption(w.CancelBtn()), "");
    QTest::keyClick(&w, Qt::Key_Escape);
    w.CancelClick();
    EXPECT_FALSE(w.close());
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(w.SystemCommand(actMinimize));
    EXPECT_TRUE(w.SystemCommand(actMove));
    EXPECT_FALSE(w.SystemCommand(actMaximize));
    EXPECT_TRUE(h.loopEnds.empty());
    EXPECT_EQ(h.Page(), spInstalling);
  }
}

// A failed install leaves the wizard on the installing page, which refuses
// every way out; the page shows the failure and offers Close, and the close
// box works again.
TEST_F(WindowTest, FailedInstallShowsTheFailureAndOffersClose) {
  for (bool useCloseBox : {false, true}) {
    WindowHarness h(false);
    ASSERT_TRUE(h.GoToInstalling());
    auto& page = dynamic_cast<TXInstallInstallingFrm&>(*h.window->Frame(spInstalling));
    std::string said;
    testing::WhenModal<QMessageBox>([&](QMessageBox& box) {
      said = box.text().toStdString();
      EXPECT_EQ(box.icon(), QMessageBox::Critical);
      box.accept();
    });
    TXWorkResult failed;
    failed.Outcome = TXWorkOutcome::InstallFailed;
    failed.Text = "FAILED The folder /opt/velmora cannot be created.";
    failed.LogFile = "/home/u/.local/state/velmora/setup.log";
    page.WorkEnded(failed);
    EXPECT_EQ(said, failed.Text + "\n(log: " + failed.LogFile + ")");
    TXInstallMainFrm& w = *h.window;
    EXPECT_EQ(page.MainSubTitle()->text().toStdString(),
              "FAILED The folder /opt/velmora cannot be created.");
    EXPECT_FALSE(w.CancelBtn().isHidden());
    EXPECT_TRUE(w.CancelBtn().isEnabled());
    EXPECT_EQ(Caption(w.CancelBtn()), "Close");
    if (useCloseBox) {
      EXPECT_TRUE(w.close());
    } else {
      QTest::keyClick(&w, Qt::Key_Escape);
    }
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(h.loopEnds, (std::vector<int>{1}));
    EXPECT_FALSE(h.engine->Completed);
  }
}

TEST_F(WindowTest, BackSendsNoRequestAndTheBackgroundFollowsThePages) {
  WindowHarness h(false);
  h.FetchOnDownload({{{1, "Velmora", true}}, {}, "/opt/Velmora", "Velmora", {}});
  int requests = 0;
  h.window->Observable().AddObserver(
      TXRequestActionAspect::StaticClass(),
      TXHandler(&requests, &requests, [&](IXNotification&) { ++requests; }));
  h.window->NextClick();
  ASSERT_TRUE(h.WaitForPage(spFolder));
  EXPECT_FALSE(h.window->ShowsBackground());
  EXPECT_TRUE(h.window->ModeBox().isHidden());
  h.window->NextClick();
  ASSERT_EQ(h.Page(), spStart);
  EXPECT_EQ(Caption(h.window->NextBtn()), "Install");
  EXPECT_EQ(Caption(h.window->BackBtn()), "< Back");
  h.window->BackClick();
  EXPECT_EQ(h.Page(), spFolder);
  EXPECT_EQ(requests, 0);
  EXPECT_TRUE(h.window->BackBtn().isHidden());  // the first Advanced page
}

// An installer started by its own restart goes on to the download page by
// itself, once.
TEST_F(WindowTest, RestartedInstallerMovesOnFromTheWelcomePageOnce) {
  WindowHarness h(
      true, [](TXInstallWizardEngine& engine) { engine.Params() = TNxParams("-mode:t -lg:9"); });
  ASSERT_TRUE(h.WaitForPage(spDownload));
  EXPECT_FALSE(h.engine->Params().HasParam("mode"));
  h.engine->View()->Post(Notification<TXInstallRetryAspect>(nullptr));
  ASSERT_TRUE(h.WaitForPage(spWelcome));
  testing::ProcessEvents();
  EXPECT_EQ(h.Page(), spWelcome);
}

}  // namespace
}  // namespace velmora
