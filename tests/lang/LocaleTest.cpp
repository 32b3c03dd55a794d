/*
 * Checks the locale layer. TXCVLocale turns language identifiers into names in five formats and
 * finds the user's language from the POSIX locale variables. TXLocaleIDStringList stores
 * identifiers as text lines, and TXLocaleComboBox shows identifiers as entries whose text follows
 * a chosen format. In the user-language tests, ScopedEnv sets LC_ALL, LC_MESSAGES and LANG before
 * each TXCVLocale is created. Combo box entries point at items held by the shared CVLocale(),
 * which adds each identifier once.
 */
#include "lang/Locale.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "core/ObjectList.h"
#include "lang/LocaleComboBox.h"
#include "lang/LocaleIDStringList.h"

namespace velmora {
namespace {

using enum TXLocaleFormat;

TEST(LocaleTest, NamesInTheFiveFormats) {
  struct Case {
    uint32_t lgid;
    const char* id;
    const char* iso;
    const char* isoCountry;
    const char* eng;
    const char* native;
  };
  // 26 and 0x041A give the same Croatian names, while 0x0809, 0x241A and 0x0C07 pick a country
  // form of their language.
  const Case cases[] = {
      {0, "0000", "00", "00-00", "Neutral", "Neutral"},
      {9, "0009", "en", "en-US", "English", "English"},
      {26, "001A", "hr", "hr-HR", "Croatian", "Hrvatski"},
      {0x041A, "041A", "hr", "hr-HR", "Croatian", "Hrvatski"},
      {0x0809, "0809", "en", "en-GB", "English", "English"},
      {0x241A, "241A", "sr", "sr-RS", "Serbian", "Srpski"},
      {0x0C07, "0C07", "de", "de-AT", "German", "Deutsch"},
      // A sublanguage the installer does not know keeps the language's names.
      {0x7C1A, "7C1A", "hr", "hr-HR", "Croatian", "Hrvatski"},
      // An unknown language is shown by its identifier, never as a blank.
      {0x00FE, "00FE", "00FE", "00FE", "00FE", "00FE"},
  };
  // The identifier is streamed into every failure message, so a failing row can be told apart from
  // the other eight.
  for (const Case& c : cases) {
    EXPECT_EQ(TXCVLocale::LocaleName(c.lgid, lgfID), c.id) << c.lgid;
    EXPECT_EQ(TXCVLocale::LocaleName(c.lgid, lgfIso), c.iso) << c.lgid;
    EXPECT_EQ(TXCVLocale::LocaleName(c.lgid, lgfIsoLgCountry), c.isoCountry) << c.lgid;
    EXPECT_EQ(TXCVLocale::LocaleName(c.lgid, lgfEng), c.eng) << c.lgid;
    EXPECT_EQ(TXCVLocale::LocaleName(c.lgid, lgfNative), c.native) << c.lgid;
  }
  // A format value outside the five named ones falls back to the four-digit hexadecimal form that
  // lgfID gives.
  EXPECT_EQ(TXCVLocale::LocaleName(9, static_cast<TXLocaleFormat>(17)), "0009");
  // IsoName answers with an empty string for an unknown language. LocaleName with lgfIso shows the
  // identifier instead, as the 0x00FE row expects.
  EXPECT_EQ(TXCVLocale::IsoName(0x00FE), "");
}

TEST(LocaleTest, PosixLocaleNamesGiveLanguageIdentifiers) {
  struct Case {
    const char* name;
    uint32_t lgid;
  };
  // A POSIX name is matched on its language, its territory and any @modifier. C, POSIX, empty and
  // unknown names all give 0x0409. de_BE still gives 0x0407, so an unmatched territory takes the
  // language's default form, and sr_RS differs from sr_RS@latin only by the modifier.
  const Case cases[] = {
      {"hr_HR.UTF-8", 0x041A},
      {"hr", 0x041A},
      {"hr_BA.utf8", 0x101A},
      {"en_GB.UTF-8", 0x0809},
      {"de_DE@euro", 0x0407},
      {"de_BE", 0x0407},
      {"sr_RS", 0x281A},
      {"sr_RS@latin", 0x241A},
      {"no_NO", 0x0414},
      {"C", 0x0409},
      {"C.UTF-8", 0x0409},
      {"POSIX", 0x0409},
      {"", 0x0409},
      {"xx_YY", 0x0409},
  };
  for (const Case& c : cases)
    EXPECT_EQ(LgIDFromPosixLocale(c.name), c.lgid) << c.name;
}

// Sets or removes one environment variable for the life of the object.
class ScopedEnv {
 public:
  // The previous value is saved first so the destructor can restore it; a null value unsets the
  // variable rather than setting it to empty.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  const char* name_;
  // Empty when the variable was unset on entry, so the destructor unsets it again instead of
  // restoring a value.
  std::optional<std::string> old_;
};

TEST(LocaleTest, UserLanguageFollowsLcAllThenLcMessagesThenLang) {
  struct Case {
    const char* lcAll;
    const char* lcMessages;
    const char* lang;
    uint32_t lgid;
  };
  // The variables are tried in the order LC_ALL, LC_MESSAGES, LANG. The first one that is set
  // decides, and when none is set the result is 0x0409.
  const Case cases[] = {
      {"hr_HR.UTF-8", "de_DE.UTF-8", "fr_FR.UTF-8", 0x041A},
      {nullptr, "de_DE.UTF-8", "fr_FR.UTF-8", 0x0407},
      {"", "de_DE.UTF-8", "fr_FR.UTF-8", 0x0407},  // empty counts as unset
      {nullptr, nullptr, "fr_FR.UTF-8", 0x040C},
      {nullptr, "", "hr_HR.UTF-8", 0x041A},
      {nullptr, nullptr, nullptr, 0x0409},
      {"C", "hr_HR.UTF-8", "hr_HR.UTF-8", 0x0409},  // LC_ALL decides even when it is C
  };
  for (const Case& c : cases) {
    // The three ScopedEnv objects end with each loop pass, so one row's values never leak into the
    // next row.
    ScopedEnv all("LC_ALL", c.lcAll), messages("LC_MESSAGES", c.lcMessages), lang("LANG", c.lang);
    auto locale = New<TXCVLocale>();
    EXPECT_EQ(locale->UserLgID(), c.lgid)
        << (c.lcAll ? c.lcAll : "-") << " / " << (c.lcMessages ? c.lcMessages : "-") << " / "
        << (c.lang ? c.lang : "-");
  }
}

TEST(LocaleTest, UserCodesForTheService) {
  ScopedEnv all("LC_ALL", "hr_HR.UTF-8");
  auto locale = New<TXCVLocale>();
  // The hex forms are four lower-case digits: 0x041A gives 041a, and its primary 26 gives 001a.
  EXPECT_EQ(locale->UserLgIDHex(), "041a");
  EXPECT_EQ(locale->UserPrimary(), 26u);
  EXPECT_EQ(locale->UserPrimaryHex(), "001a");
  EXPECT_EQ(locale->UserIsoLgCountry(), "hr-HR");
  // For 0x041A, SplitLgID returns the pair 26 and 4.
  EXPECT_EQ(TXCVLocale::SplitLgID(0x041A), std::make_pair(26u, 4u));
}

TEST(LocaleTest, LocaleItemsAreAddedOncePerIdentifier) {
  auto locale = New<TXCVLocale>();
  TXLocalizedCollectionItem* hr = locale->FindOrAddLocaleItem(26);
  EXPECT_EQ(hr->LgID, 26u);
  EXPECT_EQ(locale->FindOrAddLocaleItem(9)->LgID, 9u);
  // A second request for 26 returns the same pointer, and the item count stays at two.
  EXPECT_EQ(locale->FindOrAddLocaleItem(26), hr);
  EXPECT_EQ(locale->Items().Count(), 2);
}

TEST(LocaleIDStringListTest, LinesReadAsIdentifiersAndChangesAreReported) {
  auto list = New<TXLocaleIDStringList>();
  int changes = 0;
  list->OnChange = [&] { ++changes; };
  EXPECT_EQ(list->DefaultLgID(), 9u);
  list->AddLgID(26);
  list->Add("hr");
  // Surrounding spaces are accepted, so this line reads as 1050. The word hr and the negative -5
  // read as the default identifier, 9 at this point.
  list->Add(" 1050 ");
  list->Add("-5");
  EXPECT_EQ(list->LgIDAt(0), 26u);
  EXPECT_EQ(list->LgIDAt(1), 9u);
  EXPECT_EQ(list->LgIDAt(2), 1050u);
  EXPECT_EQ(list->LgIDAt(3), 9u);
  // Index 4 is past the four lines, so it throws EListError instead of returning the default.
  EXPECT_THROW(list->LgIDAt(4), EListError);
  list->SetDefaultLgID(26);
  // Five changes: AddLgID, the three Add calls and SetDefaultLgID each fire OnChange once.
  EXPECT_EQ(changes, 5);

  auto copy = New<TXLocaleIDStringList>();
  // Assign copies both the lines and the default identifier.
  copy->Assign(list.get());
  EXPECT_EQ(copy->Lines(), list->Lines());
  EXPECT_EQ(copy->DefaultLgID(), 26u);
}

TEST(LocaleComboBoxTest, EntriesAreUniqueAndFollowTheFormat) {
  TXLocaleComboBox box;
  int viewChanges = 0;
  box.OnViewChanged = [&] { ++viewChanges; };
  // A new box starts in lgfIso, so entry texts are ISO codes such as en.
  EXPECT_EQ(box.GetFormat(), lgfIso);
  box.AddLgID(9);
  box.AddLgID(26);
  // Adding 9 a second time is ignored, which leaves two entries.
  box.AddLgID(9);
  ASSERT_EQ(box.Count(), 2);
  EXPECT_EQ(box.Entries()[0].Text, "en");
  EXPECT_EQ(box.Entries()[1].Text, "hr");
  // Entries point at the shared CVLocale item for their identifier, the same pointer
  // FindOrAddLocaleItem returns.
  EXPECT_EQ(box.Entries()[1].Item, CVLocale().FindOrAddLocaleItem(26));

  // Changing the format rewrites the text of the existing entries and fires OnViewChanged.
  box.SetFormat(lgfNative);
  EXPECT_EQ(box.Entries()[0].Text, "English");
  EXPECT_EQ(box.Entries()[1].Text, "Hrvatski");
  EXPECT_GT(viewChanges, 0);
}

TEST(LocaleComboBoxTest, SelectionByIdentifier) {
  TXLocaleComboBox box;
  EXPECT_EQ(box.SelectedLgID(), 0u);
  box.AddLgID(9);
  box.AddLgID(26);
  box.SelectLgID(26);
  EXPECT_EQ(box.ItemIndex(), 1);
  EXPECT_EQ(box.SelectedLgID(), 26u);
  // Selecting an identifier that is not listed clears the selection to index -1, and SelectedLgID
  // then answers 0.
  box.SelectLgID(7);
  EXPECT_EQ(box.ItemIndex(), -1);
  EXPECT_EQ(box.SelectedLgID(), 0u);

  int picks = 0;
  box.OnChange = [&] { ++picks; };
  box.SelectLgID(9);
  EXPECT_EQ(picks, 0);  // only the user's choice fires the change handler
  box.UserSelect(1);
  EXPECT_EQ(picks, 1);
  EXPECT_EQ(box.SelectedLgID(), 26u);
}

TEST(LocaleComboBoxTest, ItsIdentifierListSetsTheEntries) {
  TXLocaleComboBox box;
  box.AddLgID(7);
  // Setting the list's lines replaces all entries: the earlier 7 is gone and the repeated 9 is
  // dropped.
  box.LgIDs().SetLines({"9", "26", "9"});
  ASSERT_EQ(box.Count(), 2);
  EXPECT_EQ(box.Entries()[0].LgID(), 9u);
  EXPECT_EQ(box.Entries()[1].LgID(), 26u);
}

}  // namespace
}  // namespace velmora
