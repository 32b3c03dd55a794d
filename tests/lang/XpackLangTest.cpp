/*
 * Runs the xpack tool's lang command as a separate process to turn a commented word list into a
 * language file. That file is then loaded through TXAppWizard, and the active table is checked.
 * The second test checks exit codes: 1 for a bad or missing input, with the error prefixed by the
 * file path, and 2 for a bad command line. In every failing case the output file must not exist.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "LangFiles.h"
#include "lang/AppWizard.h"
#include "support/RunTool.h"
#include "support/TempHome.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using testing::RunTool;

fs::path Home() {
  return fs::path(std::getenv("HOME"));
}

TEST(XpackLangTest, BuildsALanguageFileTheInstallerLoads) {
  const fs::path words = Home() / "de.txt";
  const fs::path out = Home() / "de.xlg";
  testing::WriteFile(words, "# German\n81002000=Weiter\n8100BEF5=Abbrechen\n");
  const auto r = RunTool(XPACK_BINARY, {"lang", words.string(), "-o", out.string(), "--name",
                                        "Deutsch", "--lgid", "7"});
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  // Three words: the two in the file, plus key 1, which compiling adds for language 7.
  EXPECT_EQ(r.Out, out.string() + ": Deutsch, language 7, 3 words\n");

  // The process-wide language table is reset before and after, so this test neither sees nor
  // leaves another test's table.
  testing::ResetProcessLanguage();
  TXAppWizard wizard;
  wizard.AppID = 111;
  wizard.AppVer = 510;
  ASSERT_TRUE(wizard.AddLanguageFile(out.string()));
  EXPECT_EQ(wizard.KnownHeaders().Items(0)->Name, "Deutsch");
  // SwitchLanguage(0) picks the first file added; after it, LgTableID and LgText answer from that
  // table.
  ASSERT_TRUE(wizard.SwitchLanguage(0));
  EXPECT_EQ(LgTableID(), 7u);
  EXPECT_EQ(LgText(0x8100BEF5), "Abbrechen");
  testing::ResetProcessLanguage();
}

TEST(XpackLangTest, ErrorsNameTheFileAndBadCommandLinesExitWithTwo) {
  const fs::path words = Home() / "bad.txt";
  const fs::path out = Home() / "bad.xlg";
  testing::WriteFile(words, "81002000=Next\nnext=Next\n");
  struct Case {
    std::vector<std::string> args;
    int exit;
    std::string err;
  };
  const Case cases[] = {
      {{"lang", words.string(), "-o", out.string(), "--name", "X", "--lgid", "9"},
       1,
       "xpack: " + words.string() +
           ": line 2: \"next\" is not a key (1 to 8 hexadecimal digits, not 0)\n"},
      {{"lang", (Home() / "missing.txt").string(), "-o", out.string(), "--name", "X", "--lgid",
        "9"},
       1,
       "xpack: " + (Home() / "missing.txt").string() + ": no such file\n"},
      {{"lang", words.string(), "--name", "X", "--lgid", "9"}, 2, ""},
      {{"lang", words.string(), "-o", out.string(), "--name", "X", "--lgid", "nine"}, 2, ""},
      {{"lang", words.string(), "-o", out.string(), "--name", "X", "--lgid", "9", "--x"}, 2, ""},
  };
  for (const Case& c : cases) {
    const auto r = RunTool(XPACK_BINARY, c.args);
    EXPECT_EQ(r.ExitCode, c.exit) << r.Err;
    if (!c.err.empty()) {
      EXPECT_EQ(r.Err, c.err);
    }
    // The output path is checked after every case, so no failing run may leave even a partial
    // file.
    EXPECT_FALSE(fs::exists(out));
  }
}

}  // namespace
}  // namespace velmora
