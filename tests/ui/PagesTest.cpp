/*
 * Drives the whole install window through WindowHarness, page by page, as a user would. The long
 * test walks an Advanced run in English and in Croatian: it checks that the choices reach
 * InstallContext and the engine, and that no visible text overflows its control. It also saves a
 * screenshot of each page. The other two tests use a one-application script with no components
 * page: one goes back from the summary to change the folder, the other checks that folders that
 * are not full paths are refused. Overflows measures each kind of control in its own way and lists
 * the texts that do not fit.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QTest>

#include <filesystem>
#include <string>
#include <vector>

#include "GuiTest.h"
#include "WindowHarness.h"
#include "install/InstallContext.h"
#include "lang/LgKeys.h"
#include "lang/LgTable.h"
#include "ui/EffectLabel.h"
#include "ui/InstallPages.h"
#include "ui/WorkingFrames.h"
#include "wizard/InstallEvents.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using testing::ScriptShape;
using testing::WindowHarness;

class PagesTest : public ::testing::Test {
 protected:
  // HOME is the test's own home folder. The two folders under applications are the Start-menu
  // folders that the icons page lists.
  void SetUp() override {
    testing::GuiApp();
    home_ = fs::path(std::getenv("HOME"));
    fs::create_directories(home_ / "Programs");
    fs::create_directories(home_ / ".local/share/applications/Office");
    fs::create_directories(home_ / ".local/share/applications/Games");
  }

  // Two applications, the second optional, with three components.
  ScriptShape Shape() const {
    // Velmora is marked required and shows the required marker on the components page; the samples
    // application can be left out.
    ScriptShape shape;
    shape.Apps = {{1, "Velmora", true}, {2, "Velmora Samples", false}};
    shape.Components = {{1, 3, "Program files", true},
                        {1, 4, "Documentation", false},
                        {2, 5, "Sample projects", false}};
    // The default folder ends with "/", matching the form InstallContext stores.
    shape.DefaultFolderName = (home_ / "Programs" / "Velmora").string() + "/";
    shape.DefaultGroupName = "Velmora";
    return shape;
  }

  // One application without components: Next leads from the welcome page
  // straight to the folder page.
  ScriptShape SingleAppShape() const {
    ScriptShape shape = Shape();
    shape.Apps = {{1, "Velmora", true}};
    shape.Components.clear();
    return shape;
  }

  fs::path home_;
};

// The text of every visible label, button and check box that does not fit
// its control.
std::vector<std::string> Overflows(QWidget& root) {
  std::vector<std::string> out;
  for (QWidget* w : root.findChildren<QWidget*>()) {
    // Only controls shown within `root` count; hidden pages are skipped.
    if (!w->isVisibleTo(&root)) continue;
    std::string text;
    bool fits = true;
    // Checked before the plain QLabel case, so that this label's own TextFits decides.
    if (auto* effect = dynamic_cast<TXEffectLabel*>(w)) {
      text = effect->text().toStdString();
      fits = effect->TextFits();
    } else if (auto* label = qobject_cast<QLabel*>(w)) {
      text = label->text().toStdString();
      const QRect area = label->contentsRect();
      // The label's text, laid out with the label's alignment and wrap setting, must fit inside
      // its contents rectangle.
      const int flags =
          static_cast<int>(label->alignment()) | (label->wordWrap() ? Qt::TextWordWrap : 0);
      fits = area.contains(label->fontMetrics().boundingRect(area, flags, label->text()));
    } else if (auto* button = qobject_cast<QPushButton*>(w)) {
      // The caption and the style's margins (the style's minimum width of a
      // button does not count in fitting).
      text = button->text().toStdString();
      const QStyle& style = *button->style();
      // The frame and margin sit on both sides. With a margin of 6 and a frame of 2, the caption
      // needs 16 pixels more than its own width.
      const int margins = 2 * (style.pixelMetric(QStyle::PM_ButtonMargin, nullptr, button) +
                               style.pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button));
      fits = button->fontMetrics().horizontalAdvance(button->text()) + margins <= button->width();
    } else if (auto* check = qobject_cast<QCheckBox*>(w)) {
      text = check->text().toStdString();
      fits = check->sizeHint().width() <= check->width();
    } else if (auto* box = qobject_cast<QComboBox*>(w)) {
      // Every item needs its text width plus 24 pixels. The text kept is that of the last item
      // that does not fit.
      for (int i = 0; i < box->count(); ++i) {
        const int needed = box->fontMetrics().horizontalAdvance(box->itemText(i)) + 24;
        if (needed > box->width()) {
          fits = false;
          text = box->itemText(i).toStdString();
        }
      }
    }
    if (!fits) out.push_back(text);
  }
  return out;
}

// Every page of an Advanced run, in English and Croatian: the choices reach
// the engine, each page's texts fit their controls, and a picture of each
// page is kept under the build folder.
TEST_F(PagesTest, AdvancedRunThroughEveryPageInBothLanguages) {
  // 9 is run as "en" and 26 as "hr", each in a fresh harness and window.
  for (uint32_t lgid : {9u, 26u}) {
    const std::string lang = lgid == 9 ? "en" : "hr";
    SCOPED_TRACE(lang);
    WindowHarness h(false);
    if (lgid != 9) h.SwitchLanguage(lgid);
    TXInstallMainFrm& w = *h.window;
    // Lets the window settle, requires an empty overflow list (with the page name in the failure
    // message) and saves the picture as lang-page.
    auto shot = [&](const std::string& page) {
      h.Settle();
      EXPECT_EQ(Overflows(w), std::vector<std::string>{}) << page;
      testing::SaveShot(w, lang + "-" + page);
    };
    shot("1-welcome");

    // The download page holds until the test lets it complete.
    auto& gear = *h.engine->View()->PageGear();
    bool fetching = false;
    // This observer only records that the download page started its download action; nothing is
    // fetched, so the test decides when the download ends.
    gear.Pages()[static_cast<size_t>(gear.IndexOfPage(spDownload))]->AddObserver(
        TXInstallActionDownload::StaticClass(),
        TXHandler(&fetching, &fetching, [&](IXNotification&) { fetching = true; }));
    gear.Pages()[static_cast<size_t>(gear.IndexOfPage(spInstalling))]->AddObserver(
        TXInstallAction::StaticClass(), TXHandler(&lgid, &lgid, [&](IXNotification&) {}));
    // Next from the welcome page starts the download page, which must fire the observer at once.
    w.NextClick();
    ASSERT_TRUE(fetching);
    auto& download = dynamic_cast<TXInstallWorkingFrm&>(*w.Frame(spDownload));
    // The title and progress are set by hand so that the screenshot shows a download in progress.
    download.SetWorkingTitle(LgText(kLgDownloadTitle) + "... velmora-5.3.xpk");
    download.SetProgressPosition(420);
    shot("2-download");
    // The script and title are set before the completion is posted, so the components page is
    // built from Shape().
    h.engine->SetInstallScript(testing::MakeScript(Shape()));
    h.engine->Title = "Velmora 5.3";
    h.engine->View()->Post(Notification<TXDownloadCompletedAspect>(nullptr));
    ASSERT_TRUE(h.WaitForPage(spComponents));

    // Components: leave the optional application out.
    auto& components = dynamic_cast<TXInstallComponentsFrm&>(*w.Frame(spComponents));
    TXGroupCheckList& list = components.ComponentsList();
    ASSERT_EQ(list.GroupCount(), 2);
    EXPECT_EQ(list.GroupEntry(0)->text(0).toStdString(),
              "Velmora (" + LgText(kLgRequiredMarker) + ")");
    EXPECT_EQ(list.ItemCount(0), 2);
    EXPECT_EQ(list.ItemCount(1), 1);
    shot("3-components");
    // Space on the second group unchecks the optional application.
    list.setCurrentItem(list.GroupEntry(1));
    QTest::keyClick(&list, Qt::Key_Space);
    w.NextClick();
    ASSERT_EQ(h.Page(), spFolder);
    std::bitset<256> expected;
    for (int bit : {0, 1, 3, 4})
      expected.set(static_cast<size_t>(bit));
    // The selection the engine stores after the optional application is left out.
    EXPECT_EQ(InstallContext().SelectedComponents, expected);
    EXPECT_EQ(h.engine->SelectionNames, (TXStrings{"Velmora", "Program files", "Documentation"}));

    // Folder: the tree's choice gets the product's own folder inside it.
    auto& folder = dynamic_cast<TXInstallFolderFrm&>(*w.Frame(spFolder));
    EXPECT_EQ(folder.DestFolderEdit().text().toStdString(), Shape().DefaultFolderName);
    EXPECT_EQ(folder.FolderAppLabel().text().toStdString(),
              LgFormat(kLgFolderInstall, {"Velmora 5.3"}));
    EXPECT_EQ(folder.DestFolderTree().SelectedPath(), (home_ / "Programs").string());
    shot("4-folder");
    // Choosing home in the tree puts the product's folder name after it: home/Velmora, with no
    // trailing slash.
    ASSERT_TRUE(folder.DestFolderTree().SelectPath(home_.string()));
    EXPECT_EQ(folder.DestFolderEdit().text().toStdString(), home_.string() + "/Velmora");
    w.NextClick();
    ASSERT_EQ(h.Page(), spIcons);
    // Leaving the page stores the folder with a trailing slash.
    EXPECT_EQ(InstallContext().InstallFolder, home_.string() + "/Velmora/");

    // Icons: the existing Start-menu folders, sorted; picking one fills the edit.
    auto& icons = dynamic_cast<TXInstallIconsFrm&>(*w.Frame(spIcons));
    // The two folders made in SetUp, sorted, so Games comes first.
    ASSERT_EQ(icons.ExistingFoldersList().count(), 2);
    EXPECT_EQ(icons.ExistingFoldersList().item(0)->text().toStdString(), "Games");
    EXPECT_EQ(icons.StartMenuFolderEdit().text().toStdString(), "Velmora");
    EXPECT_TRUE(icons.CreateShortcutChk().isChecked());
    shot("5-icons");
    // Choosing a row writes that folder into the edit.
    icons.ExistingFoldersList().setCurrentRow(1);
    EXPECT_EQ(icons.StartMenuFolderEdit().text().toStdString(), "Office");
    w.NextClick();
    ASSERT_EQ(h.Page(), spStart);
    EXPECT_EQ(InstallContext().InstallGroup, "Office");
    EXPECT_TRUE(InstallContext().CreateDesktopShortcut);

    // Start: the summary of the choices, the chosen components bulleted.
    auto& start = dynamic_cast<TXInstallStartFrm&>(*w.Frame(spStart));
    const std::string summary = start.SettingsRE().toPlainText().toStdString();
    // Each heading is followed by a colon, its values one per line and a " " spacer line; the
    // desktop shortcut line comes last, without a spacer.
    EXPECT_EQ(summary,
              LgText(kLgSummaryFolder) + ":\n" + home_.string() + "/Velmora/\n \n" +
                  LgText(kLgStartMenuFolder) + ":\nOffice\n \n" + LgText(kLgSummaryComponents) +
                  ":\nVelmora\nProgram files\nDocumentation\n \n" + LgText(kLgDesktopShortcut));
    // On the summary page Next reads Install.
    EXPECT_EQ(w.NextBtn().text().toStdString(), LgText(kLgButtonInstall));
    shot("6-start");

    w.NextClick();
    ASSERT_EQ(h.Page(), spInstalling);
    auto& installing = dynamic_cast<TXInstallWorkingFrm&>(*w.Frame(spInstalling));
    installing.SetWorkingTitle(LgText(kLgInstallProgress) + "...");
    installing.SetProgressPosition(730);
    shot("7-installing");
    // The subtitle is set before the completion is posted; the finish page must show it unchanged.
    h.engine->Subtitle =
        lgid == 9 ? "Thank you for installing Velmora." : "Hvala što ste instalirali Velmoru.";
    h.engine->View()->Post(Notification<TXInstallCompletedAspect>(nullptr));
    ASSERT_TRUE(h.WaitForPage(spFinish));
    auto& finish = dynamic_cast<TXInstallFinishFrm&>(*w.Frame(spFinish));
    EXPECT_EQ(finish.MainSubTitle()->text().toStdString(), h.engine->Subtitle);
    EXPECT_EQ(finish.FinishTitle().text().toStdString(), LgText(kLgFinishTitle));
    EXPECT_TRUE(h.engine->StartProduct);
    shot("8-finish");
    // Cancel on the finish page closes the window. The window's loop must end exactly once, with
    // 0.
    w.CancelClick();
    ASSERT_TRUE(testing::WaitUntil([&] { return !w.isVisible(); }));
    EXPECT_EQ(h.loopEnds, (std::vector<int>{0}));
  }
}

TEST_F(PagesTest, BackFromStartToFolderAndANewFolderUpdatesTheSummary) {
  // FetchOnDownload completes the download with this script. With no components page, Next goes
  // from welcome to the folder page.
  WindowHarness h(false);
  const ScriptShape shape = SingleAppShape();
  h.FetchOnDownload(shape);
  TXInstallMainFrm& w = *h.window;
  w.NextClick();
  ASSERT_TRUE(h.WaitForPage(spFolder));
  // Folder to icons, then icons to the summary.
  w.NextClick();
  w.NextClick();
  ASSERT_EQ(h.Page(), spStart);
  auto& start = dynamic_cast<TXInstallStartFrm&>(*w.Frame(spStart));
  EXPECT_NE(start.SettingsRE().toPlainText().toStdString().find(shape.DefaultFolderName),
            std::string::npos);
  // Back twice: summary to icons, then icons to folder.
  w.BackClick();
  w.BackClick();
  ASSERT_EQ(h.Page(), spFolder);
  auto& folder = dynamic_cast<TXInstallFolderFrm&>(*w.Frame(spFolder));
  // The new folder has no trailing slash; the summary must show it with one added and no longer
  // name the default.
  folder.DestFolderEdit().setText("/srv/velmora");
  w.NextClick();
  w.NextClick();
  ASSERT_EQ(h.Page(), spStart);
  const std::string summary = start.SettingsRE().toPlainText().toStdString();
  EXPECT_NE(summary.find("/srv/velmora/"), std::string::npos);
  EXPECT_EQ(summary.find(shape.DefaultFolderName), std::string::npos);
  // No components page was shown: the script's title stands for them.
  EXPECT_NE(summary.find(LgText(kLgSummaryComponents) + ":\nVelmora 5.3\n"), std::string::npos);
}

// An empty or relative folder would install into "/" or wherever the setup
// was started from: Next is refused with a message until the folder is a
// full path.
TEST_F(PagesTest, EmptyOrRelativeFolderKeepsNextRefused) {
  WindowHarness h(false);
  const ScriptShape shape = SingleAppShape();
  h.FetchOnDownload(shape);
  TXInstallMainFrm& w = *h.window;
  w.NextClick();
  ASSERT_TRUE(h.WaitForPage(spFolder));
  auto& folder = dynamic_cast<TXInstallFolderFrm&>(*w.Frame(spFolder));
  const std::string before = InstallContext().InstallFolder;
  // Empty, blank, relative, tilde and dot paths; none of them starts with "/".
  for (const char* typed : {"", "   ", "Programs/Velmora", "~/Velmora", "./Velmora"}) {
    SCOPED_TRACE(typed);
    folder.DestFolderEdit().setText(typed);
    std::string said;
    // Set up before the key press, because the message box runs its own event loop. The timer
    // answers the box from inside that loop and keeps its text.
    testing::WhenModal<QMessageBox>([&](QMessageBox& box) {
      said = box.text().toStdString();
      box.accept();
    });
    // Return acts as Next. Each refusal must show the message, stay on the folder page and leave
    // the stored folder unchanged.
    QTest::keyClick(&w, Qt::Key_Return);
    EXPECT_EQ(said, LgText(kLgFolderNotAbsolute));
    EXPECT_EQ(h.Page(), spFolder);
    EXPECT_EQ(InstallContext().InstallFolder, before);
  }
  // A full path is accepted and stored with a trailing slash.
  folder.DestFolderEdit().setText("/opt/Velmora");
  QTest::keyClick(&w, Qt::Key_Return);
  EXPECT_EQ(h.Page(), spIcons);
  EXPECT_EQ(InstallContext().InstallFolder, "/opt/Velmora/");
}

}  // namespace
}  // namespace velmora
