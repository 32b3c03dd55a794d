/*
 * Tests the install-script classes: their default options and Clear, how SplitItems sorts items
 * into per-kind lists, how text-file items look up their text by language, the app entry list,
 * deep copying with Assign, a round trip through object text, macro expansion in an app entry, and
 * reordering of undo items. Each test builds a fresh script with New and fills it through AddItem
 * and AddText. SetUp resets the shared install context and sets its install language to 9, which
 * the text lookups depend on.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "install/InstallContext.h"
#include "install/Scripts.h"
#include "store/ObjectText.h"

namespace velmora {
namespace {

class ScriptsTest : public ::testing::Test {
 protected:
  // Runs before every test, so context changes such as InstallFolder or the install language never
  // carry over from one test into the next.
  void SetUp() override {
    RegisterInstallItemClasses();
    ResetInstallContext();
    InstallContext().InstallLgID = 9;
  }
};

// Appends a new T to the script and sets its section and language after it is added, using the
// pointer that Add returns; lgid 0 is the neutral language in the lookup test.
template <class T>
T* AddItem(TXCustomUI& script, TXUISection section, uint32_t lgid = 0) {
  T* item = script.Add(New<T>());
  item->Section = section;
  item->LgID = lgid;
  return item;
}

// Adds a text-section item under a name; text-file items later find it by matching their TextName
// against this name.
TXUITextItem* AddText(TXInstall& script, const std::string& name, const std::string& text,
                      uint32_t lgid) {
  auto* item = AddItem<TXUITextItem>(script, isText, lgid);
  item->TextName = name;
  item->Text = text;
  return item;
}

TEST_F(ScriptsTest, NewInstallHasItsInitialOptions) {
  auto script = New<TXInstall>();
  // A new install script starts with only the desktop-shortcut option set, and neither list holds
  // anything.
  EXPECT_TRUE(script->optShowCreateDesktopShortcut);
  EXPECT_FALSE(script->optShowApps || script->optAppDemo || script->optAppUpdate ||
               script->optAppAddOn || script->optAdminRequired || script->optSilent ||
               script->optRestart);
  EXPECT_EQ(script->AppItems().Count(), 0);
  EXPECT_EQ(script->Items().Count(), 0);
  script->optShowCreateDesktopShortcut = false;
  script->Title = "T";
  // Clear has to restore that one default as well as empty fields such as Title, so it cannot
  // simply zero every option.
  script->Clear();
  EXPECT_TRUE(script->optShowCreateDesktopShortcut);
  EXPECT_EQ(script->Title, "");
}

TEST_F(ScriptsTest, SplitItemsSortsByKindAndKeepsScriptOrder) {
  auto script = New<TXInstall>();
  auto* folder = AddItem<TXUIFolderItem>(*script, isFolder);
  auto* text = AddText(*script, "T", "x", 0);
  auto* file = AddItem<TXUIFileItem>(*script, isFile);
  auto* component = AddItem<TXUIComponentItem>(*script, isComponent);
  auto* search = AddItem<TXUIFolderSearchVersionItem>(*script, isSearch);
  auto* upgrade = AddItem<TXUIFolderItem>(*script, isUpgrade);
  auto* temp = AddItem<TXUIFileItem>(*script, isTemp);
  // The upgrade item is a folder item, yet it lands in Upgrades rather than Actions, so sorting
  // follows Section and not class; Actions keeps script order, while Items still holds all seven
  // in insertion order.
  script->SplitItems();
  EXPECT_EQ(script->Actions(), (TXUIItemRefs{folder, file, temp}));
  EXPECT_EQ(script->Texts(), (TXUIItemRefs{text}));
  EXPECT_EQ(script->Components(), (TXUIItemRefs{component}));
  EXPECT_EQ(script->Searches(), (TXUIItemRefs{search}));
  EXPECT_EQ(script->Upgrades(), (TXUIItemRefs{upgrade}));
  EXPECT_EQ(script->Items().Count(), 7);
  EXPECT_EQ(script->Items().Items(1), text);
}

// Text lookup: exact name, the item's language or neutral texts, and for a
// neutral item the install language, whichever comes first.
TEST_F(ScriptsTest, TextFileItemsResolveTheirTextByLanguage) {
  auto script = New<TXInstall>();
  AddText(*script, "Readme", "hrvatski", 26);
  AddText(*script, "Readme", "neutral", 0);
  AddText(*script, "Licence", "english", 9);
  AddText(*script, "Licence", "neutral licence", 0);
  struct Case {
    uint32_t lgid;
    std::string name;
    std::string text;
  };
  // Traced with install language 9: a language-9 Readme item skips the language-26 text and takes
  // the neutral one; a neutral Licence item reaches the language-9 text before the neutral one;
  // lowercase "readme" finds nothing, so names are matched case-sensitively and a miss gives an
  // empty string.
  const std::vector<Case> cases = {
      {9, "Readme", "neutral"},  {26, "Readme", "hrvatski"},         {0, "Readme", "neutral"},
      {0, "Licence", "english"}, {26, "Licence", "neutral licence"}, {9, "readme", ""},
      {9, "Missing", ""},
  };
  std::vector<TXUITextFileItem*> files;
  for (const Case& c : cases) {
    auto* f = AddItem<TXUITextFileItem>(*script, isFile, c.lgid);
    f->TextName = c.name;
    files.push_back(f);
  }
  // Texts are resolved during SplitItems, so ResolvedText is checked only after this call.
  script->SplitItems();
  for (size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(files[i]->ResolvedText, cases[i].text) << cases[i].lgid << " " << cases[i].name;
  }
  // With Croatian as the install language a neutral item takes the first
  // text that is neutral or Croatian.
  InstallContext().InstallLgID = 26;
  // FindText reads the install language when it is called, so changing the context after the split
  // still changes the result.
  EXPECT_EQ(script->FindText(0, "Readme"), "hrvatski");
}

TEST_F(ScriptsTest, FirstAddsAnEntryWhenThereIsNone) {
  auto script = New<TXInstall>();
  // Later calls to First return this same entry instead of adding another one, which the address
  // comparison below checks.
  TXUIAppItem& first = script->AppItems().First();
  EXPECT_EQ(script->AppItems().Count(), 1);
  EXPECT_EQ(first.LaunchOperation, "open");
  EXPECT_EQ(&script->AppItems().First(), &first);
}

TEST_F(ScriptsTest, CopyingAScriptCopiesItsItemsAndEntries) {
  auto source = New<TXInstall>();
  source->Title = "Velmora";
  source->UIExt = "Velmora";
  source->optRestart = true;
  source->optShowCreateDesktopShortcut = false;
  source->LgIDs().SetLines({"9", "26"});
  source->LgIDs().SetDefaultLgID(26);
  source->Design().TopColor1 = 0x123456;
  source->Design().TopImage().DataStream().Write("png", 3);
  TXUIAppItem& app = source->AppItems().First();
  app.Title = "Velmora 5.3";
  app.CleanFolders = {"<install>cache"};
  TXStringItem* publisher = app.UIInfo().Add();
  publisher->Name = "Publisher";
  publisher->s = "Velmora Ltd";
  AddItem<TXUIFolderItem>(*source, isFolder)->FolderName = "<install>";
  AddText(*source, "T", "text", 0);
  AddItem<TXUITextFileItem>(*source, isFile)->TextName = "T";

  auto copy = New<TXInstall>();
  copy->Assign(source.get());
  // Destroying the source straight after Assign shows that the copy's items, image stream and app
  // entries do not depend on the source's storage.
  source.reset();

  EXPECT_EQ(copy->Title, "Velmora");
  EXPECT_TRUE(copy->optRestart);
  EXPECT_FALSE(copy->optShowCreateDesktopShortcut);
  EXPECT_EQ(copy->LgIDs().Lines(), (TXStrings{"9", "26"}));
  EXPECT_EQ(copy->LgIDs().DefaultLgID(), 26u);
  EXPECT_EQ(copy->Design().TopColor1, 0x123456);
  EXPECT_EQ(copy->Design().TopImage().DataStream().ToString(), "png");
  ASSERT_EQ(copy->AppItems().Count(), 1);
  EXPECT_EQ(copy->AppItems().Items(0)->Title, "Velmora 5.3");
  EXPECT_EQ(copy->AppItems().Items(0)->CleanFolders, (TXStrings{"<install>cache"}));
  EXPECT_EQ(copy->AppItems().Items(0)->UIInfo().FindByName("Publisher")->s, "Velmora Ltd");
  ASSERT_EQ(copy->Items().Count(), 3);
  EXPECT_EQ(dynamic_cast<TXUIFolderItem*>(copy->Items().Items(0))->FolderName, "<install>");
  // The copy is split: its text-file item already has its text.
  ASSERT_EQ(copy->Actions().size(), 2u);
  EXPECT_EQ(dynamic_cast<TXUITextFileItem*>(copy->Actions()[1])->ResolvedText, "text");
}

TEST_F(ScriptsTest, ScriptRoundTripsThroughObjectText) {
  auto script = New<TXUndo>();
  script->LgID = 26;
  script->optAdminRequired = true;
  TXUIAppItem& app = script->AppItems().First();
  app.LogTitle = "Velmora";
  app.UILog = "/home/u/Programs/Uninstall Information/Velmora/velmora.xul";
  app.CleanFolders = {"/a", "/b"};
  std::string text;
  // The dynamic_cast after reading back checks that the undo class itself is restored, and a
  // failure prints the text that was written.
  ASSERT_TRUE(WriteObjectText(*script, text, false, true));
  auto back = ReadObjectText(text, true);
  auto* undo = dynamic_cast<TXUndo*>(back.get());
  ASSERT_NE(undo, nullptr) << text;
  EXPECT_EQ(undo->LgID, 26u);
  EXPECT_TRUE(undo->optAdminRequired);
  ASSERT_EQ(undo->AppItems().Count(), 1);
  EXPECT_EQ(undo->AppItems().Items(0)->UILog, app.UILog);
  EXPECT_EQ(undo->AppItems().Items(0)->CleanFolders, app.CleanFolders);
  EXPECT_EQ(undo->AppItems().Items(0)->LaunchOperation, "open");
}

TEST_F(ScriptsTest, AppEntryExpandsItsPathsAndEveryCleanFolder) {
  // Path expanders must be registered before "<install>" can be replaced by InstallFolder.
  RegisterPathExpanders();
  InstallContext().InstallFolder = "/opt/V/";
  auto script = New<TXInstall>();
  TXUIAppItem& app = script->AppItems().First();
  app.Mutex = "<install>m";
  app.Title = "<install>t";
  app.UILog = "<install>log";
  app.CleanFolders = {"<install>a", "<install>b"};
  // Traced: "<install>m" becomes "/opt/V/m"; Title is not one of the expanded fields, so it keeps
  // its macro.
  app.ExpandMacros();
  EXPECT_EQ(app.Mutex, "/opt/V/m");
  EXPECT_EQ(app.Title, "<install>t");
  EXPECT_EQ(app.UILog, "/opt/V/log");
  EXPECT_EQ(app.CleanFolders, (TXStrings{"/opt/V/a", "/opt/V/b"}));
}

TEST_F(ScriptsTest, ReverseTurnsTheItemOrder) {
  auto undo = New<TXUndo>();
  std::vector<TXUICustomItem*> made;
  for (int i = 0; i < 4; ++i)
    made.push_back(undo->Add(TXUIDelFileItem::Make(std::to_string(i), eoIgnore)));
  // Reverse swaps items in place, so index i now holds the item made at 3 - i; Insert at 0 then
  // places a new item ahead of all of them.
  undo->Items().Reverse();
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(undo->Items().Items(i), made[static_cast<size_t>(3 - i)]);
  undo->Items().Insert(0, TXUIDelFileItem::Make("front", eoIgnore));
  EXPECT_EQ(dynamic_cast<TXUIDelFileItem*>(undo->Items().Items(0))->FileName, "front");
}

}  // namespace
}  // namespace velmora
