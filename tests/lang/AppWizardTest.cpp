/*
 * Tests the language wizard, which collects language files for one application, orders and filters
 * them, and switches the process-wide language table. Languages arrive as byte streams or files,
 * and they are accepted only when their application identifier and version match the wizard's. A
 * switch loads a table into ProcessLg and runs OnLanguageChanged while listener notification is
 * suspended; it then re-texts the registered listeners. Selectors such as menus, lists and the
 * locale combo box are filled from the visible languages, follow the loaded table and switch on
 * the user's pick. Each test starts from an empty process table, and TearDown unregisters the
 * listeners keyed by the fixture.
 */
#include "lang/AppWizard.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

#include "LangFiles.h"
#include "core/ErrorState.h"
#include "lang/LgListeners.h"
#include "lang/LocaleComboBox.h"
#include "support/TempHome.h"

namespace velmora {
namespace {

using testing::MakeLanguageFile;
using testing::StreamOf;

// Key 00000001 holds each table's language identifier in decimal, which matches the lgid passed to
// MakeLanguageFile. The German table has no Cancel entry.
const std::string kEnglishWords = "00000001=9\r\n81002000=Next\r\n8100BEF5=Cancel\r\n";
const std::string kCroatianWords = "00000001=26\r\n81002000=Dalje\r\n8100BEF5=Odustani\r\n";
const std::string kGermanWords = "00000001=7\r\n81002000=Weiter\r\n";

// A menu or list as ui/ would give it: what the wizard put into it.
class TFakeSelector : public IXLgSelector {
 public:
  explicit TFakeSelector(TXLgSelectorKind kind) : kind_(kind) {}
  TXLgSelectorKind SelectorKind() const override { return kind_; }
  // Clearing drops the handler too, so a refill has to set it again.
  void ClearLanguages() override {
    names.clear();
    handler = nullptr;
  }
  void AddLanguage(const TXLgHeader& header) override { names.push_back(header.Name); }
  void SetLanguageIndex(int32_t position) override { index = position; }
  int32_t LanguageIndex() const override { return index; }
  void SetLanguageHandler(std::function<void()> h) override { handler = std::move(h); }

  // Sets the index first and then runs the wizard's handler, the way a user's click would.
  void Pick(int32_t position) {
    index = position;
    if (handler) handler();
  }

  std::vector<std::string> names;
  // The starting value -7 lets tests tell the wizard's -1 or 0 apart from a selector it never
  // touched.
  int32_t index = -7;
  std::function<void()> handler;

 private:
  TXLgSelectorKind kind_;
};

class AppWizardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::ResetProcessLanguage();
    // These values match the defaults of MakeLanguageFile. Files for another application or
    // version are refused.
    wizard.AppID = 111;
    wizard.AppVer = 510;
  }
  void TearDown() override {
    UnregisterLgListeners(this);
    testing::ResetProcessLanguage();
  }

  // Returns whether the wizard accepted the bytes as a new language.
  bool Add(const std::string& bytes) {
    TMemoryStream stream = StreamOf(bytes);
    return wizard.AddLanguageStream(stream);
  }
  std::vector<uint32_t> VisibleIDs() const {
    std::vector<uint32_t> ids;
    for (const TXLgHeader* h : wizard.VisibleHeaders())
      ids.push_back(h->LgID);
    return ids;
  }

  TXAppWizard wizard;
};

TEST_F(AppWizardTest, EnglishIsListedFirstThenTheOthersByName) {
  EXPECT_TRUE(Add(MakeLanguageFile("hrvatski", 26, kCroatianWords)));
  EXPECT_TRUE(Add(MakeLanguageFile("Deutsch", 7, kGermanWords)));
  EXPECT_TRUE(Add(MakeLanguageFile("English", 9, kEnglishWords)));
  // The languages were added in reverse order. English (9) still leads, and the rest follow by
  // name, with Deutsch before hrvatski.
  EXPECT_EQ(VisibleIDs(), (std::vector<uint32_t>{9, 7, 26}));
  EXPECT_EQ(wizard.KnownHeaders().Count(), 3);
  const TXLgHeader& hr = *wizard.KnownHeaders().FindLgID(26);
  EXPECT_EQ(hr.Name, "hrvatski");
  EXPECT_EQ(hr.AppID, 111u);
  // A header added from a stream reports a source to load from.
  EXPECT_TRUE(hr.HasSource());
}

TEST_F(AppWizardTest, StreamsThatAreNotOurLanguageFilesAreIgnored) {
  struct Case {
    const char* what;
    std::string bytes;
  };
  // None of these is accepted, and none leaves a header behind.
  const Case cases[] = {
      {"empty", ""},
      {"not a container", "00000001=9\r\n"},
      {"another application", MakeLanguageFile("English", 9, kEnglishWords, 112, 510)},
      {"another version", MakeLanguageFile("English", 9, kEnglishWords, 111, 511)},
  };
  for (const Case& c : cases)
    EXPECT_FALSE(Add(c.bytes)) << c.what;
  EXPECT_EQ(wizard.KnownHeaders().Count(), 0);

  EXPECT_TRUE(Add(MakeLanguageFile("English", 9, kEnglishWords)));
  // A second file with an LgID that is already known is refused, and the first name stays.
  EXPECT_FALSE(Add(MakeLanguageFile("English again", 9, kEnglishWords)));
  EXPECT_EQ(wizard.KnownHeaders().Count(), 1);
  EXPECT_EQ(wizard.KnownHeaders().Items(0)->Name, "English");
}

TEST_F(AppWizardTest, WantedIdentifiersChooseTheVisibleLanguages) {
  Add(MakeLanguageFile("English", 9, kEnglishWords));
  Add(MakeLanguageFile("Hrvatski", 26, kCroatianWords));
  Add(MakeLanguageFile("Deutsch", 7, kGermanWords));
  // Only wanted identifiers that are known stay visible. They appear in the usual order, Deutsch
  // before Hrvatski, not in the order of the list.
  wizard.WantedLgIDs().SetLines({"26", "7"});
  EXPECT_EQ(VisibleIDs(), (std::vector<uint32_t>{7, 26}));
  wizard.WantedLgIDs().SetLines({"12"});  // none known: all of them
  EXPECT_EQ(VisibleIDs(), (std::vector<uint32_t>{9, 7, 26}));
}

TEST_F(AppWizardTest, SwitchLoadsTheTableAndReTextsOnce) {
  Add(MakeLanguageFile("English", 9, kEnglishWords));
  Add(MakeLanguageFile("Hrvatski", 26, kCroatianWords));
  std::vector<std::string> seen;
  RegisterLgListener(TXLgListener(this, nullptr, [&] { seen.push_back(LgText(0x81002000)); }));
  int changed = 0;
  // The change event runs while notifications are still suspended. Listeners are re-texted once,
  // after it.
  wizard.OnLanguageChanged = [&] {
    ++changed;
    EXPECT_TRUE(LgNotifySuspended());
  };
  // Registration calls the listener once straight away, so that text is cleared before the switch.
  seen.clear();

  EXPECT_TRUE(wizard.SwitchLanguage(1));
  EXPECT_EQ(seen, (std::vector<std::string>{"Dalje"}));
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(LgTableID(), 26u);
  // The code is the identifier written as four hex digits: 26 is 0x1a.
  EXPECT_EQ(LgCode(), "001a");
  EXPECT_EQ(wizard.CurrentLgID(), 26u);
  EXPECT_FALSE(LgNotifySuspended());

  EXPECT_TRUE(wizard.SwitchLanguage(0));
  EXPECT_EQ(LgText(0x8100BEF5), "Cancel");
  EXPECT_EQ(ProcessLg().WordCount(), 3);  // replaced, not appended
}

TEST_F(AppWizardTest, SwitchOutsideTheVisibleLanguagesDoesNothing) {
  Add(MakeLanguageFile("English", 9, kEnglishWords));
  ASSERT_TRUE(wizard.SwitchLanguage(0));
  int calls = 0;
  RegisterLgListener(TXLgListener(this, nullptr, [&] { ++calls; }));
  int changed = 0;
  wizard.OnLanguageChanged = [&] { ++changed; };
  // Only position 0 is visible, so -1, 1 and 5 are all out of range.
  for (int32_t position : {-1, 1, 5}) {
    EXPECT_FALSE(wizard.SwitchLanguage(position)) << position;
  }
  EXPECT_EQ(calls, 1);  // the registration's own call
  EXPECT_EQ(changed, 0);
  EXPECT_EQ(LgText(0x81002000), "Next");
}

TEST_F(AppWizardTest, TableThatFailsToLoadIsReplacedByTheBuiltInOne) {
  // Croatian comes from a file, and its table is read from that file when it is switched to.
  const std::filesystem::path file = std::filesystem::path(std::getenv("HOME")) / "hr.xlg";
  testing::WriteFile(file, MakeLanguageFile("Hrvatski", 26, kCroatianWords));
  Add(MakeLanguageFile("English", 9, kEnglishWords));
  ASSERT_TRUE(wizard.AddLanguageFile(file.string()));
  TFakeSelector list(TXLgSelectorKind::lskList);
  wizard.RegisterSelector(list);

  ASSERT_TRUE(wizard.SwitchLanguage(1));
  EXPECT_EQ(LgText(0x81002000), "Dalje");

  std::filesystem::remove(file);
  // The file is gone, so loading Croatian fails. The switch still reports success because English
  // is loaded in its place, and CurrentLgID and the list both follow that table.
  EXPECT_TRUE(wizard.SwitchLanguage(1));
  EXPECT_EQ(LgText(0x81002000), "Next");
  EXPECT_EQ(wizard.CurrentLgID(), 9u);
  EXPECT_EQ(list.index, 0);  // the selector shows what was loaded
}

TEST_F(AppWizardTest, WhenNothingLoadsTheTableIsEmptyAndTheInterfaceIsStillReTexted) {
  const std::filesystem::path file = std::filesystem::path(std::getenv("HOME")) / "hr.xlg";
  testing::WriteFile(file, MakeLanguageFile("Hrvatski", 26, kCroatianWords));
  ASSERT_TRUE(wizard.AddLanguageFile(file.string()));
  ASSERT_TRUE(wizard.SwitchLanguage(0));
  std::filesystem::remove(file);
  int calls = 0;
  RegisterLgListener(TXLgListener(this, nullptr, [&] { ++calls; }));

  // The only language can't be read, so the switch fails and the table is left empty. Listeners
  // still run once more: the count of 2 is the registration call plus this one.
  EXPECT_FALSE(wizard.SwitchLanguage(0));
  EXPECT_EQ(ProcessLg().WordCount(), 0);
  EXPECT_EQ(LgText(0x81002000), "");
  EXPECT_EQ(calls, 2);
  EXPECT_FALSE(LgNotifySuspended());
}

TEST_F(AppWizardTest, ExceptionInTheChangeEventStillResumesNotifications) {
  Add(MakeLanguageFile("English", 9, kEnglishWords));
  int calls = 0;
  RegisterLgListener(TXLgListener(this, nullptr, [&] { ++calls; }));
  wizard.OnLanguageChanged = [] { throw std::runtime_error("handler failed"); };
  // The handler's exception does not reach the caller. The switch returns true, notifications
  // resume and listeners still run.
  EXPECT_TRUE(wizard.SwitchLanguage(0));
  EXPECT_FALSE(LgNotifySuspended());
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(LgText(0x81002000), "Next");
}

TEST_F(AppWizardTest, SelectorsAreFilledWithTheVisibleLanguagesAndSwitchOnAChoice) {
  Add(MakeLanguageFile("English", 9, kEnglishWords));
  Add(MakeLanguageFile("Hrvatski", 26, kCroatianWords));
  TFakeSelector menu(TXLgSelectorKind::lskMenu), list(TXLgSelectorKind::lskList);
  wizard.RegisterSelector(menu);
  wizard.RegisterSelector(list);
  // No table loaded yet: a menu checks nothing, a list selects its first entry.
  EXPECT_EQ(menu.names, (std::vector<std::string>{"English", "Hrvatski"}));
  EXPECT_EQ(menu.index, -1);
  EXPECT_EQ(list.index, 0);

  // A pick on one selector switches the table and moves the other selector to match.
  list.Pick(1);
  EXPECT_EQ(LgTableID(), 26u);
  EXPECT_EQ(menu.index, 1);

  // A language added later refills them, marking the loaded table.
  Add(MakeLanguageFile("Deutsch", 7, kGermanWords));
  EXPECT_EQ(menu.names, (std::vector<std::string>{"English", "Deutsch", "Hrvatski"}));
  // Hrvatski moved to position 2 when Deutsch was inserted by name ahead of it.
  EXPECT_EQ(menu.index, 2);
  EXPECT_EQ(list.index, 2);

  menu.Pick(0);
  EXPECT_EQ(LgTableID(), 9u);

  // While notifications are suspended a choice does nothing.
  SuspendLgNotify();
  list.Pick(1);
  ResumeLgNotify(false);
  EXPECT_EQ(LgTableID(), 9u);

  // After unregistering, the menu keeps its last index while the list still follows switches.
  wizard.UnregisterSelector(menu);
  EXPECT_FALSE(menu.handler);
  wizard.SwitchLanguage(2);
  EXPECT_EQ(menu.index, 0);
  EXPECT_EQ(list.index, 2);
}

TEST_F(AppWizardTest, SelectorThatOutlivesTheWizardNoLongerCallsIt) {
  TFakeSelector list(TXLgSelectorKind::lskList);
  {
    TXAppWizard local;
    local.AppID = 111;
    local.AppVer = 510;
    TMemoryStream english = StreamOf(MakeLanguageFile("English", 9, kEnglishWords));
    local.AddLanguageStream(english);
    local.RegisterSelector(list);
    EXPECT_TRUE(list.handler);
  }
  // The wizard was destroyed while the list still held a handler. Picking afterwards loads
  // nothing, so the table identifier stays 0.
  list.Pick(0);
  EXPECT_EQ(LgTableID(), 0u);
}

TEST_F(AppWizardTest, LocaleBoxIsRefilledWithTheAvailableLanguages) {
  Add(MakeLanguageFile("English", 9, kEnglishWords));
  Add(MakeLanguageFile("Hrvatski", 26, kCroatianWords));
  wizard.SwitchLanguage(1);
  // The box is prefilled with other identifiers and a selection, which the wizard then replaces.
  TXLocaleComboBox box;
  box.SetFormat(TXLocaleFormat::lgfNative);
  box.AddLgID(7);
  box.AddLgID(9);
  box.SelectLgID(7);
  // Registering replaces the box's entries with the visible languages and selects the loaded
  // table.
  wizard.RegisterSelector(box);
  ASSERT_EQ(box.Count(), 2);
  EXPECT_EQ(box.Entries()[0].Text, "English");
  EXPECT_EQ(box.Entries()[1].Text, "Hrvatski");
  EXPECT_EQ(box.SelectedLgID(), 26u);

  // A user selection in the box switches the table like any other selector.
  box.UserSelect(0);
  EXPECT_EQ(LgTableID(), 9u);
  EXPECT_EQ(box.SelectedLgID(), 9u);
  wizard.UnregisterSelector(box);
}

TEST_F(AppWizardTest, SwitchToCurrentReturnsToTheLanguageLoadedLast) {
  Add(MakeLanguageFile("English", 9, kEnglishWords));
  Add(MakeLanguageFile("Hrvatski", 26, kCroatianWords));
  wizard.SwitchLanguage(1);
  // Clearing the table does not change which language the wizard treats as current.
  ProcessLg().ClearData();
  EXPECT_TRUE(wizard.SwitchToCurrent());
  EXPECT_EQ(LgText(0x81002000), "Dalje");
  // Once that language is no longer offered, the first visible one is used.
  wizard.WantedLgIDs().SetLines({"9"});
  EXPECT_TRUE(wizard.SwitchToCurrent());
  EXPECT_EQ(LgTableID(), 9u);
}

TEST_F(AppWizardTest, BinaryItemsReachTheProcessTable) {
  RegisterLangClasses();
  auto project = New<TXLgProject>();
  project->Name = "English";
  project->LgID = 9;
  project->AppID = 111;
  project->AppVer = 510;
  // The project is given words and a binary item, the same way LgFilerTest builds its project.
  project->Words().Write(kEnglishWords.data(), static_cast<int64_t>(kEnglishWords.size()));
  TXBI* flag = project->BinaryItems().Add();
  flag->Name = "flag";
  TMemoryStream png = StreamOf("\x89PNG....");
  flag->Stream().LoadFromStream(".png", png);
  auto filer = New<TXLgFiler>();
  filer->Prepare(project.get(), TXLgFiler::kModeProject, {});
  std::string bytes;
  ASSERT_TRUE(filer->SaveToBytes(bytes)) << LastErrorText();

  // The item has to survive saving, adding and switching, and reach the process table with its
  // name, data class and bytes.
  ASSERT_TRUE(Add(bytes));
  ASSERT_TRUE(wizard.SwitchLanguage(0));
  ASSERT_EQ(ProcessLg().BinaryItems().Count(), 1);
  const TXBI& item = *ProcessLg().BinaryItems().Items(0);
  EXPECT_EQ(item.Name, "flag");
  EXPECT_EQ(item.Stream().DataClass, ".png");
  EXPECT_EQ(item.Stream().DataStream().ToString(), "\x89PNG....");
}

}  // namespace
}  // namespace velmora
