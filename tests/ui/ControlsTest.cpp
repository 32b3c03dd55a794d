/*
 * Tests the picture helpers and the custom widgets on the shared offscreen QApplication. The
 * picture tests check that every product picture decodes at its stated size and that cut or empty
 * data gives null results. Lanczos resampling must keep flat areas exact, average fine detail and
 * never exceed alpha in premultiplied pixels. The widget tests cover the group check list's
 * required entries, the folder tree's path selection and change handler, bulleting in the rich
 * edit and the fit test of the effect label. The fixture only makes sure the application exists;
 * the plain TEST cases that need it call GuiApp themselves.
 */
#include <gtest/gtest.h>

#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

#include <filesystem>
#include <string>

#include "GuiTest.h"
#include "art/ProductImages.h"
#include "ui/EffectLabel.h"
#include "ui/GroupCheckList.h"
#include "ui/Images.h"
#include "ui/RichEdit.h"
#include "ui/ShellTreeView.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

class ControlsTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::GuiApp(); }
};

// Data marked ".ico" must decode to an icon with exactly the 16, 32 and 48 pixel sizes. Every
// other picture must decode to an image of its stated Width by Height.
TEST(ProductImagesTest, EveryPictureDecodesAtItsSize) {
  testing::GuiApp();
  const auto images = ProductImages();
  ASSERT_EQ(images.size(), 4u);
  for (const TXProductImage& pic : images) {
    SCOPED_TRACE(std::string(pic.Name));
    if (pic.DataClass == ".ico") {
      const QIcon icon = IconFromBytes(pic.Data);
      ASSERT_FALSE(icon.isNull());
      EXPECT_EQ(icon.availableSizes(), (QList<QSize>{{16, 16}, {32, 32}, {48, 48}}));
    } else {
      const QImage image = ImageFromBytes(pic.Data);
      ASSERT_FALSE(image.isNull());
      EXPECT_EQ(image.size(), QSize(pic.Width, pic.Height));
    }
  }
  EXPECT_EQ(images[1].Name, "bg");
  EXPECT_EQ(QSize(images[1].Width, images[1].Height), QSize(624, 410));
}

TEST(ImagesTest, TruncatedIconFileYieldsNoIcon) {
  testing::GuiApp();
  const TXProductImage& icon = ProductImages()[0];
  // The first picture's data cut to 40 bytes must give a null icon, and no data at all a null
  // image.
  EXPECT_TRUE(IconFromBytes(icon.Data.first(40)).isNull());
  EXPECT_TRUE(ImageFromBytes({}).isNull());
}

// Alternates the colour pixel by pixel: odd x+y gets `a` and even gets `b`, so (0,0) is `b`.
QImage Checker(int size, QColor a, QColor b) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x)
      image.setPixelColor(x, y, (x + y) % 2 ? a : b);
  }
  return image;
}

TEST(ImagesTest, LanczosKeepsFlatAreasFlatAndAveragesFineDetailWhenShrinking) {
  // A flat 10x7 image scaled to 33x19, a factor that is not a whole number, must keep the exact
  // colour at its corners and centre.
  QImage flat(10, 7, QImage::Format_ARGB32_Premultiplied);
  flat.fill(QColor(40, 120, 200));
  const QImage up = ResampleLanczos(flat, {33, 19});
  ASSERT_EQ(up.size(), QSize(33, 19));
  for (QPoint p : {QPoint(0, 0), QPoint(16, 9), QPoint(32, 18)})
    EXPECT_EQ(up.pixelColor(p), QColor(40, 120, 200));

  // A one-pixel checker shrunk to a quarter is grey, not a pattern.
  const QImage small = ResampleLanczos(Checker(64, Qt::black, Qt::white), {16, 16});
  for (QPoint p : {QPoint(3, 3), QPoint(8, 11)}) {
    EXPECT_NEAR(small.pixelColor(p).red(), 128, 4);
    EXPECT_NEAR(small.pixelColor(p).green(), 128, 4);
  }
  // The kernel's overshoot never makes a colour brighter than its alpha.
  const QImage edge =
      ResampleLanczos(Checker(8, QColor(255, 255, 255, 255), Qt::transparent), {23, 23});
  for (int y = 0; y < edge.height(); ++y) {
    const QRgb* row = reinterpret_cast<const QRgb*>(edge.constScanLine(y));
    for (int x = 0; x < edge.width(); ++x)
      ASSERT_LE(qRed(row[x]), qAlpha(row[x]));
  }
  // Resampling to the same size must give back an identical image.
  EXPECT_EQ(ResampleLanczos(flat, flat.size()), flat);
}

TEST_F(ControlsTest, RequiredEntriesStayCheckedAndAnUncheckedGroupDisablesItsItems) {
  TXGroupCheckList list;
  list.resize(430, 200);
  // "(required)" in the name is only text. The tests below show that the entries passed true as
  // their third argument are the ones that refuse to uncheck.
  list.AddGroup("Velmora (required)", true, true, nullptr);
  list.AddItem("Core files", true, true, nullptr);
  list.AddItem("Samples", true, false, nullptr);
  list.AddGroup("Extras", true, false, nullptr);
  list.AddItem("Themes", true, false, nullptr);
  list.show();

  // Space on a required group and a required item: they stay checked.
  list.setCurrentItem(list.GroupEntry(0));
  // Space toggles the current entry.
  QTest::keyClick(&list, Qt::Key_Space);
  EXPECT_TRUE(list.GroupChecked(0));
  list.setCurrentItem(list.GroupEntry(0)->child(0));
  QTest::keyClick(&list, Qt::Key_Space);
  EXPECT_TRUE(list.ItemChecked(0, 0));
  // An optional item toggles.
  list.setCurrentItem(list.GroupEntry(0)->child(1));
  QTest::keyClick(&list, Qt::Key_Space);
  EXPECT_FALSE(list.ItemChecked(0, 1));
  // Unchecking a required entry in code is refused the same way.
  list.SetItemChecked(0, 0, false);
  EXPECT_TRUE(list.ItemChecked(0, 0));
  // Unchecking the optional group greys its items out; checking brings them back.
  list.setCurrentItem(list.GroupEntry(1));
  QTest::keyClick(&list, Qt::Key_Space);
  EXPECT_FALSE(list.GroupChecked(1));
  // Unchecking a group takes the enabled flag off its children.
  EXPECT_FALSE(list.GroupEntry(1)->child(0)->flags() & Qt::ItemIsEnabled);
  list.SetGroupChecked(1, true);
  EXPECT_TRUE(list.GroupEntry(1)->child(0)->flags() & Qt::ItemIsEnabled);
}

TEST_F(ControlsTest, FolderTreeSelectsExistingFoldersOnlyAndReportsTheUsersChoice) {
  const fs::path base = fs::path(std::getenv("HOME")) / "Programs";
  fs::create_directories(base / "Tools" / "Deep");
  TXShellTreeView tree;
  tree.resize(589, 230);
  tree.show();
  // An existing folder deep in the tree can be selected, and SelectedPath gives it back unchanged.
  ASSERT_TRUE(tree.SelectPath((base / "Tools" / "Deep").string()));
  EXPECT_EQ(tree.SelectedPath(), (base / "Tools" / "Deep").string());
  // A missing folder, a relative path and an empty string are all refused.
  EXPECT_FALSE(tree.SelectPath((base / "Missing").string()));
  EXPECT_FALSE(tree.SelectPath("relative/folder"));
  EXPECT_FALSE(tree.SelectPath(""));

  int changes = 0;
  // A selection made in code also calls the handler: one call for one SelectPath.
  tree.SetChangeHandler([&] { ++changes; });
  ASSERT_TRUE(tree.SelectPath((base / "Tools").string()));
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(tree.SelectedPath(), (base / "Tools").string());
  // Once the handler is detached, later selections no longer call it.
  tree.DetachChangeHandler();
  ASSERT_TRUE(tree.SelectPath(base.string()));
  EXPECT_EQ(changes, 1);
}

TEST_F(ControlsTest, RichEditBulletsOnlyTheParagraphsAddedWhileBulletsAreOn) {
  TXRichEdit edit;
  // Lines added between SetBullets(true) and SetBullets(false) share one text list. Lines before
  // and after stay plain, including the " " spacer line.
  edit.AddLine("Components:");
  edit.SetBullets(true);
  edit.AddLine("Velmora");
  edit.AddLine("Samples");
  edit.SetBullets(false);
  edit.AddLine(" ");
  QTextDocument& doc = *edit.document();
  ASSERT_EQ(doc.blockCount(), 4);
  EXPECT_EQ(doc.findBlockByNumber(0).textList(), nullptr);
  ASSERT_NE(doc.findBlockByNumber(1).textList(), nullptr);
  EXPECT_EQ(doc.findBlockByNumber(1).textList(), doc.findBlockByNumber(2).textList());
  EXPECT_EQ(doc.findBlockByNumber(3).textList(), nullptr);
  EXPECT_EQ(doc.toPlainText().toStdString(), "Components:\nVelmora\nSamples\n ");
  EXPECT_TRUE(edit.isReadOnly());
}

TEST_F(ControlsTest, EffectLabelTellsWhetherItsWrappedTextFits) {
  // A 120x40 label with word wrap and a 1-pixel shadow: one word fits, a long sentence does not
  // even when wrapped.
  TXEffectLabel label;
  label.setGeometry(0, 0, 120, 40);
  label.setWordWrap(true);
  label.SetShadow(Qt::black, 1);
  label.setText("Velmora");
  EXPECT_TRUE(label.TextFits());
  label.setText("A sentence much too long to fit into a label this small, even wrapped.");
  EXPECT_FALSE(label.TextFits());
}

}  // namespace
}  // namespace velmora
