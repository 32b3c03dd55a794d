/*
 * Checks the languages built into the program: their order, and that each table carries every key
 * in kAllLgKeys with non-empty text. It also checks that both languages agree on the number of %s
 * markers, and that the tables reach the process table either through the wizard or directly.
 */
#include "lang/EmbeddedLanguages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "LangFiles.h"
#include "lang/AppWizard.h"
#include "lang/LgKeys.h"
#include "lang/LgListeners.h"

namespace velmora {
namespace {

class EmbeddedLanguagesTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::ResetProcessLanguage(); }
  void TearDown() override { testing::ResetProcessLanguage(); }
};

// Counts non-overlapping %s markers. Equal counts let one argument list serve both languages.
int Placeholders(const std::string& text) {
  int n = 0;
  for (size_t at = 0; (at = text.find("%s", at)) != std::string::npos; at += 2)
    ++n;
  return n;
}

TEST_F(EmbeddedLanguagesTest, EnglishComesFirstThenCroatian) {
  const auto languages = EmbeddedLanguages();
  ASSERT_EQ(languages.size(), 2u);
  EXPECT_EQ(languages[0].LgID, 9u);
  EXPECT_EQ(languages[0].Name, "English");
  EXPECT_EQ(languages[1].LgID, 26u);
  EXPECT_EQ(languages[1].Name, "Hrvatski");
}

TEST_F(EmbeddedLanguagesTest, BothTablesLoadWithEveryKeyAndMatchingPatterns) {
  TXAppWizard wizard;
  wizard.AppID = 111;
  wizard.AppVer = 510;
  // Returns the number of languages accepted; both match the wizard's application and version.
  ASSERT_EQ(AddEmbeddedLanguages(wizard), 2);
  ASSERT_EQ(wizard.VisibleHeaders().size(), 2u);
  EXPECT_EQ(wizard.VisibleHeaders()[0]->LgID, 9u);

  std::map<uint32_t, std::map<TXLgKey, std::string>> texts;
  for (int32_t position : {0, 1}) {
    ASSERT_TRUE(wizard.SwitchLanguage(position));
    const uint32_t lgid = wizard.VisibleHeaders()[static_cast<size_t>(position)]->LgID;
    EXPECT_EQ(LgTableID(), lgid);
    // Each table holds exactly one word for each known key.
    EXPECT_EQ(ProcessLg().WordCount(), static_cast<int32_t>(kAllLgKeys.size()));
    for (TXLgKey key : kAllLgKeys) {
      texts[lgid][key] = LgText(key);
      EXPECT_FALSE(texts[lgid][key].empty()) << std::hex << key << " in " << std::dec << lgid;
    }
  }
  for (TXLgKey key : kAllLgKeys) {
    EXPECT_EQ(Placeholders(texts[9][key]), Placeholders(texts[26][key])) << std::hex << key;
    // Both languages show line breaks only where a message is joined in code.
    EXPECT_EQ(texts[26][key].find("#13#10"), std::string::npos) << std::hex << key;
  }
  EXPECT_EQ(texts[9][kLgTableIsoCode], "en");
  EXPECT_EQ(texts[26][kLgTableIsoCode], "hr");
  // The new-file text follows the existing-file text directly.
  for (uint32_t lgid : {9u, 26u})
    EXPECT_TRUE(texts[lgid][kLgExistingFile].ends_with(". ")) << lgid;
  // Controls with a default caption keep it in English.
  EXPECT_EQ(texts[9][kLgWelcomeNext], "Next >");
  EXPECT_EQ(texts[9][kLgButtonCancel], "Cancel");
  EXPECT_EQ(texts[9][kLgDesktopShortcut], "Create Desktop Shortcut");
  EXPECT_EQ(texts[26][kLgButtonCancel], "Odustani");
}

TEST_F(EmbeddedLanguagesTest, UseEmbeddedLanguageFillsTheProcessTable) {
  int calls = 0;
  RegisterLgListener(TXLgListener(this, nullptr, [&] { ++calls; }));
  EXPECT_TRUE(UseEmbeddedLanguage(26));
  EXPECT_EQ(LgTableID(), 26u);
  EXPECT_EQ(LgText(kLgButtonYes), "Da");
  // Two calls: one on registration and one for the load.
  EXPECT_EQ(calls, 2);
  EXPECT_TRUE(UseEmbeddedLanguage(9));
  EXPECT_EQ(ProcessLg().WordCount(), static_cast<int32_t>(kAllLgKeys.size()));
  // 7 is not built in, so the call returns false and English stays loaded.
  EXPECT_FALSE(UseEmbeddedLanguage(7));
  EXPECT_EQ(LgTableID(), 9u);
  UnregisterLgListeners(this);
}

TEST_F(EmbeddedLanguagesTest, AnotherApplicationsWizardIgnoresThem) {
  TXAppWizard wizard;
  wizard.AppID = 111;
  wizard.AppVer = 511;
  // A wizard for version 511 accepts none of the embedded languages, so it has nothing to switch
  // to.
  EXPECT_EQ(AddEmbeddedLanguages(wizard), 0);
  EXPECT_FALSE(wizard.SwitchLanguage(0));
}

}  // namespace
}  // namespace velmora
