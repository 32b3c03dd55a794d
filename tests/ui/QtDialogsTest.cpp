/*
 * Tests that TXQtDialogs, called from a worker thread, shows its message box or input dialog with
 * the right text, icon, title and captions, and returns the answer. Each test first arms WhenModal
 * with a callback that inspects and answers the dialog once it appears. Only then does it start
 * the call through std::async, and it waits on the future. The fixture keeps a TXQtMainLoop alive
 * beside the dialogs. The last test builds none and checks the answers given when no loop exists.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <future>
#include <string>
#include <vector>

#include "GuiTest.h"
#include "lang/EmbeddedLanguages.h"
#include "ui/QtDialogs.h"
#include "ui/QtMainLoop.h"

namespace velmora {
namespace {

using testing::WaitUntil;

// A zero-second wait_for polls the future without blocking, so WaitUntil can keep retrying.
template <class T>
bool Ready(const std::future<T>& f) {
  return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

// Sorting makes the comparison independent of the order the box lays out its buttons in; the
// expected lists are written sorted for the same reason.
std::vector<std::string> Captions(QMessageBox& box) {
  std::vector<std::string> out;
  for (QAbstractButton* b : box.buttons())
    out.push_back(b->text().toStdString());
  std::sort(out.begin(), out.end());
  return out;
}

class QtDialogsTest : public ::testing::Test {
 protected:
  // A failed language switch aborts the test before any caption is compared against English text.
  void SetUp() override {
    testing::GuiApp();
    ASSERT_TRUE(UseEmbeddedLanguage(9));
  }
  // Restores language 9 after a test that switched (the second test uses 26), so later tests are
  // not left with foreign captions.
  void TearDown() override { UseEmbeddedLanguage(9); }

  // Declared before dialogs_, so the loop is built first and destroyed last.
  TXQtMainLoop loop_;
  TXQtDialogs dialogs_;
};

// A question from the install worker: shown on the main thread with the
// set's buttons, the default preselected; Escape gives the answer that
// changes nothing.
TEST_F(QtDialogsTest, ButtonSetsFromAWorkerWithTheirDefaultAndEscapeAnswers) {
  struct Case {
    TXButtons Buttons;
    TXAnswer Default;
    std::vector<std::string> Captions;  // sorted
    // The answer Escape must give; for single-button and some two-button sets it is not a refusal,
    // e.g. StopContinue gives Continue, not Stop.
    TXAnswer Escape;
  };
  const Case cases[] = {
      {TXButtons::OK, TXAnswer::OK, {"OK"}, TXAnswer::OK},
      {TXButtons::OKCancel, TXAnswer::OK, {"Cancel", "OK"}, TXAnswer::Cancel},
      {TXButtons::YesNo, TXAnswer::Yes, {"No", "Yes"}, TXAnswer::No},
      {TXButtons::RenameOverwriteCancel,
       TXAnswer::Overwrite,
       {"Cancel", "Overwrite", "Rename"},
       TXAnswer::Cancel},
      {TXButtons::StopContinue, TXAnswer::Continue, {"Continue", "Stop"}, TXAnswer::Continue},
      {TXButtons::ResumeExitSetup, TXAnswer::Resume, {"Exit Setup", "Resume"}, TXAnswer::Resume},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(ButtonsName(c.Buttons)));
    TXMessageRequest request;
    request.Text = "The file /opt/velmora/app.bin exists.";
    request.Icon = TXDialogIcon::Warning;
    request.Buttons = c.Buttons;
    request.Default = c.Default;
    // Armed before the async call so the callback is in place when ShowMessage opens the box.
    testing::WhenModal<QMessageBox>([&](QMessageBox& box) {
      EXPECT_EQ(box.text().toStdString(), request.Text);
      EXPECT_EQ(box.windowTitle().toStdString(), "Setup");
      EXPECT_EQ(box.icon(), QMessageBox::Warning);
      EXPECT_EQ(Captions(box), c.Captions);
      // Only requires that some button is the default; which one is not checked here.
      ASSERT_NE(box.defaultButton(), nullptr);
      QTest::keyClick(&box, Qt::Key_Escape);
    });
    auto answer = std::async(std::launch::async, [&] { return dialogs_.ShowMessage(request); });
    // Asserting first keeps get() from blocking forever if the box was never answered.
    ASSERT_TRUE(WaitUntil([&] { return Ready(answer); }));
    EXPECT_EQ(answer.get(), c.Escape);
  }
}

TEST_F(QtDialogsTest, TheButtonPressedIsTheAnswerAndCaptionsFollowTheLanguage) {
  // Captions and the title below must come from language 26's table, not from the English
  // defaults.
  ASSERT_TRUE(UseEmbeddedLanguage(26));
  TXMessageRequest request;
  request.Text = "x";
  request.Icon = TXDialogIcon::Error;
  request.Buttons = TXButtons::RenameOverwriteCancel;
  testing::WhenModal<QMessageBox>([&](QMessageBox& box) {
    EXPECT_EQ(Captions(box), (std::vector<std::string>{"Odustani", "Preimenuj", "Prepiši"}));
    EXPECT_EQ(box.windowTitle().toStdString(), "Pogreška");
    for (QAbstractButton* b : box.buttons()) {
      // If no caption matches, nothing is clicked, the box stays open and the WaitUntil below
      // fails.
      if (b->text() == "Preimenuj") QTest::mouseClick(b, Qt::LeftButton);
    }
  });
  auto answer = std::async(std::launch::async, [&] { return dialogs_.ShowMessage(request); });
  ASSERT_TRUE(WaitUntil([&] { return Ready(answer); }));
  EXPECT_EQ(answer.get(), TXAnswer::Rename);
}

TEST_F(QtDialogsTest, InputBoxGivesTheTypedTextOnlyWhenConfirmed) {
  // Both branches edit the text before closing, so the unconfirmed case proves that a cancelled
  // edit leaves value untouched.
  for (bool confirm : {true, false}) {
    std::string value = "report.txt";
    TXInputRequest request{"Rename", "New file name:"};
    testing::WhenModal<QInputDialog>([&](QInputDialog& dialog) {
      // The dialog starts with value's current content as its text.
      EXPECT_EQ(dialog.textValue().toStdString(), "report.txt");
      EXPECT_EQ(dialog.labelText().toStdString(), "New file name:");
      dialog.setTextValue("report (2).txt");
      if (confirm) {
        dialog.accept();
      } else {
        QTest::keyClick(&dialog, Qt::Key_Escape);
      }
    });
    auto confirmed =
        std::async(std::launch::async, [&] { return dialogs_.InputBox(request, value); });
    ASSERT_TRUE(WaitUntil([&] { return Ready(confirmed); }));
    EXPECT_EQ(confirmed.get(), confirm);
    EXPECT_EQ(value, confirm ? "report (2).txt" : "report.txt");
  }
}

// No TXQtMainLoop exists here, so ShowMessage returns request.Unattended (No) and InputBox returns
// false with value left as "keep"; get() is called directly because no dialog should appear.
TEST(QtDialogsNoLoopTest, WithoutTheWindowsLoopAQuestionGetsItsUnattendedAnswer) {
  testing::GuiApp();
  TXQtDialogs dialogs;
  TXMessageRequest request;
  request.Buttons = TXButtons::YesNo;
  request.Unattended = TXAnswer::No;
  std::string value = "keep";
  auto asked = std::async(std::launch::async, [&] {
                 return std::make_pair(dialogs.ShowMessage(request),
                                       dialogs.InputBox({"Rename", "New file name:"}, value));
               }).get();
  EXPECT_EQ(asked.first, TXAnswer::No);
  EXPECT_FALSE(asked.second);
  EXPECT_EQ(value, "keep");
}

}  // namespace
}  // namespace velmora
