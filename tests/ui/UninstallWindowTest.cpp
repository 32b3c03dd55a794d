/*
 * Tests TXUninstallWindow's yes/no confirmation and its progress run, with TXQtDialogs installed
 * as the global dialog service. SetUp installs it and TearDown clears it, so no later code reaches
 * the destroyed fixture member.
 */
#include <gtest/gtest.h>

#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>

#include "GuiTest.h"
#include "install/Dialogs.h"
#include "lang/EmbeddedLanguages.h"
#include "ui/QtDialogs.h"
#include "ui/QtMainLoop.h"
#include "ui/UninstallWindow.h"

namespace velmora {
namespace {

class UninstallWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::GuiApp();
    UseEmbeddedLanguage(9);
    SetDialogService(&dialogs_);
  }
  void TearDown() override { SetDialogService(nullptr); }

  TXQtMainLoop loop_;
  TXQtDialogs dialogs_;
};

TEST_F(UninstallWindowTest, ConfirmationDefaultsToNoAndYesConfirms) {
  TXUninstallWindow window("Velmora");
  for (bool yes : {false, true}) {
    testing::WhenModal<QMessageBox>([&](QMessageBox& box) {
      EXPECT_EQ(box.text().toStdString(), "Remove Velmora?");
      // No is the default, so the Return branch must yield false.
      EXPECT_EQ(box.defaultButton()->text().toStdString(), "No");
      if (yes) {
        for (QAbstractButton* b : box.buttons()) {
          if (b->text() == "Yes") b->click();
        }
      } else {
        QTest::keyClick(&box, Qt::Key_Return);
      }
    });
    EXPECT_EQ(window.Confirm("Remove Velmora?"), yes);
  }
}

// The undo runs on a task thread; its progress reaches the window and the
// window cannot be closed until it has finished.
TEST_F(UninstallWindowTest, ProgressFromTheTaskThreadAndNoCloseWhileRunning) {
  TXUninstallWindow window("Velmora");
  std::atomic<bool> closeRefused{false};
  // Run returns only after the callback, which runs off the main thread, has returned its result.
  const bool complete = window.Run([&](const TXUninstallWindow::Progress& report) {
    EXPECT_FALSE(MainLoop::OnMainThread());
    for (int percent = 0; percent <= 100; percent += 25)
      report(percent, "Removing file " + std::to_string(percent));
    // The close is attempted on the main thread while Run is still in progress, and must fail with
    // the window still visible.
    MainLoop::InvokeOnMain([&] { closeRefused = !window.close() && window.isVisible(); });
    return true;
  });
  EXPECT_TRUE(complete);
  EXPECT_TRUE(closeRefused);
  // The last report, 100 percent, is expected to put the bar at 1000.
  EXPECT_EQ(window.ProgressBar().Position(), 1000);
  EXPECT_EQ(window.StepLabel().text().toStdString(), "Removing file 100");
  testing::SaveShot(window, "en-uninstall");
  EXPECT_TRUE(window.close());

  // An exception thrown on the task thread must surface from Run on the calling thread.
  EXPECT_THROW(window.Run([](const TXUninstallWindow::Progress&) -> bool {
    throw std::runtime_error("log unreadable");
  }),
               std::runtime_error);
}

}  // namespace
}  // namespace velmora
