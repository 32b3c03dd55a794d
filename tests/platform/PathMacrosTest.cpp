/*
 * Tests the expansion of angle-bracket path macros and the folder lookups behind them. The fixture
 * registers three expanders in a fixed order, each keyed by the fixture pointer, and TearDown
 * removes them in reverse order. Each test then expands text through ExpandPath or ExpandPathAt.
 * Expanded values are cached until ResetPathValues, so SetUp resets them first. The tests read
 * HOME, the XDG_ variables and TMPDIR straight into std::string, so the environment must set all
 * of them.
 */
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/PathMacros.h"
#include "platform/PlatformError.h"
#include "platform/posix/Env.h"

namespace velmora {
namespace {
namespace fs = std::filesystem;

// Text substituted for "<install>", shared between the test bodies and ExpandInstallerPaths;
// TearDown clears it, so each test starts with an empty install folder.
std::string g_installFolder;
// Replaces only the exact, case-sensitive "<install>" token, so "<Install>bin" is left as it is.
std::string ExpandInstallerPaths(std::string_view text) {
  return ReplaceMacro(text, "<install>", g_installFolder);
}

class PathMacros : public ::testing::Test {
 protected:
  void SetUp() override {
    // Clears values cached by an earlier test (for example a moved HOME) before home_ is read.
    ResetPathValues();
    // Ends in a separator, the same form in which "<home>" expands.
    home_ = std::string(std::getenv("HOME")) + "/";
    // The chain runs in registration order, so "<install>" is expanded last; the this pointer is
    // what UnregisterMacroExpander matches on.
    RegisterMacroExpander(ExpandSystemPaths, this);
    RegisterMacroExpander(ExpandApplicationPaths, this);
    RegisterMacroExpander(ExpandInstallerPaths, this);
  }
  // Unregistering a missing pair does nothing, so TearDown also works after a test has removed
  // ExpandInstallerPaths itself.
  void TearDown() override {
    UnregisterMacroExpander(ExpandInstallerPaths, this);
    UnregisterMacroExpander(ExpandApplicationPaths, this);
    UnregisterMacroExpander(ExpandSystemPaths, this);
    g_installFolder.clear();
  }
  std::string home_;
};

TEST_F(PathMacros, ExpandsTheTable) {
  g_installFolder = "/opt/Velmora/";
  // The same folder that SpecialFolderPath(CSIDL_PROGRAM_FILES) returns.
  const std::string pf = home_ + ".local/opt/";
  const std::string cfg = std::getenv("XDG_CONFIG_HOME");
  const std::string tmp = std::getenv("TMPDIR");
  const struct {
    const char* text;
    std::string expected;
  } cases[] = {
      {"plain text", "plain text"},
      {"<pf>Uninstall Information\\", pf + "Uninstall Information\\"},
      {"<PF>x", "<PF>x"},
      {"<desk>", home_ + "Desktop/"},
      {"<home>", home_},
      {"<wpf>", home_ + "Programs/"},
      {"<appdata>v", cfg + "/v"},
      {"<tmp>", tmp + "/"},
      {"<win>|<sys>", "/etc/|/usr/lib/"},
      {"<mydoc>", home_ + "Documents/"},
      {"<mymusic>", home_ + "Documents/My Music/"},
      {"<mypictures>", home_ + "Documents/My Pictures/"},
      {"<install>bin", "/opt/Velmora/bin"},
      {"<Install>bin", "<Install>bin"},
      {"<other> <x", "<other> <x"},
      {"<low><install>ReadMe.TXT", "/opt/velmora/readme.txt"},
      {"A<up>b", "AB"},
      {"Software\\<reg> My/App\\Name ", "Software\\My_App_Name"},
      {"<reg>Caf\xC3\xA9 #1", "Caf_ #1"},
      {"first line\r\nsecond <short>/a b/c", "first line\r\nsecond /a b/c"},
      {"<exen>", fs::read_symlink("/proc/self/exe").string()},
      {"<exe>", fs::read_symlink("/proc/self/exe").parent_path().string() + "/"},
  };
  // Every case is expanded at the fixed time 45000.5. The table shows the rules: names are
  // case-sensitive ("<PF>x" stays); unknown or unclosed tokens pass through; "<low>" lowercases
  // the text after it, expansions included; "<up>" uppercases only what follows ("A<up>b" gives
  // "AB"); "<reg>" trims the text after it, replaces slashes, backslashes and non-ASCII bytes with
  // "_", and leaves earlier text alone.
  for (const auto& c : cases)
    EXPECT_EQ(ExpandPathAt(c.text, TDateTime{45000.5}), c.expected) << c.text;
  // Expanding "<desk>" in the table above must have created the folder.
  EXPECT_TRUE(fs::is_directory(home_ + "Desktop"));
}

TEST_F(PathMacros, EmptyInstallFolderLeavesTheRest) {
  // With the install folder empty, "<install>setup.log" expands to just "setup.log".
  EXPECT_EQ(ExpandPath("<install>setup.log"), "setup.log");
}

TEST_F(PathMacros, NowIsDaysAndTenThousandths) {
  // The value is written with four decimals and cut, not rounded: 45000.5 gives "45000.5000" and
  // 2.99999 gives "2.9999", but a whole number such as 2.0 gives "2.0".
  EXPECT_EQ(ExpandPathAt("v<now>", TDateTime{45000.5}), "v45000.5000");
  EXPECT_EQ(ExpandPathAt("<now>", TDateTime{2.0}), "2.0");
  EXPECT_EQ(ExpandPathAt("<now>", TDateTime{2.99999}), "2.9999");
  const double now = NowAsDateTime().Value;
  EXPECT_GT(now, 45000.0);  // after 2023
}

TEST_F(PathMacros, LaterExpandersDoNotSeeEarlierMacrosAgain) {
  // "<install>" comes last in the chain, so a "<pf>" inside its value stays.
  g_installFolder = "<pf>x/";
  // "<install>" expands to "<pf>x/", and the "<pf>" in it is not expanded again.
  EXPECT_EQ(ExpandPath("<install>"), "<pf>x/");
  UnregisterMacroExpander(ExpandInstallerPaths, this);
  EXPECT_EQ(ExpandPath("<install>"), "<install>");
  UnregisterMacroExpander(ExpandInstallerPaths, this);  // not there: nothing happens
  // Puts the expander back so that the fixture's chain is whole again.
  RegisterMacroExpander(ExpandInstallerPaths, this);
}

TEST_F(PathMacros, ValuesAreReadOnceUntilReset) {
  const std::string before = ExpandPath("<home>");
  const std::string moved = std::string(std::getenv("HOME")) + "/moved";
  fs::create_directories(moved);
  setenv("HOME", moved.c_str(), 1);
  // HOME has changed, but the cached value is still returned.
  EXPECT_EQ(ExpandPath("<home>"), before);
  ResetPathValues();
  EXPECT_EQ(ExpandPath("<home>"), moved + "/");
}

// Uses no fixture. The user-dirs file is read line by line: the comment line is skipped and
// "$HOME" is replaced. Results end in a separator, and an id with no mapping gives an empty
// string.
TEST(SpecialFolders, MapToXdgFoldersAndAreCreated) {
  const std::string home = std::getenv("HOME");
  const std::string data = std::getenv("XDG_DATA_HOME");
  const std::string config = std::getenv("XDG_CONFIG_HOME");
  {
    fs::create_directories(config);
    std::FILE* f = std::fopen((config + "/user-dirs.dirs").c_str(), "w");
    ASSERT_TRUE(f);
    std::fputs("# comment\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n", f);
    std::fclose(f);
  }
  EXPECT_EQ(SpecialFolderPath(CSIDL_DESKTOP), home + "/Schreibtisch/");
  EXPECT_TRUE(fs::is_directory(home + "/Schreibtisch"));
  EXPECT_EQ(SpecialFolderPath(CSIDL_PROGRAMS), data + "/applications/");
  EXPECT_EQ(SpecialFolderPath(CSIDL_STARTUP), config + "/autostart/");
  EXPECT_EQ(SpecialFolderPath(CSIDL_LOCAL_APPDATA), data + "/");
  EXPECT_EQ(SpecialFolderPath(CSIDL_PROGRAM_FILES), home + "/.local/opt/");
  EXPECT_EQ(SpecialFolderPath(9999), "");
  EXPECT_EQ(SpecialFolderPath(20), "");  // fonts: no equivalent here
}

// Without HOME the home folder is the user's own from the user database,
// never "/"; a trailing separator in HOME does not double in any path.
TEST_F(PathMacros, HomeFallsBackToTheUserDatabaseAndIsNormalised) {
  const std::string home = std::getenv("HOME");
  ::setenv("HOME", (home + "//").c_str(), 1);
  ResetPathValues();
  EXPECT_EQ(ExpandPath("<home>"), home + "/");
  EXPECT_EQ(ExpandPath("<wpf>"), home + "/Programs/");
  EXPECT_EQ(SpecialFolderPath(CSIDL_DESKTOP), home + "/Desktop/");
  EXPECT_EQ(SpecialFolderPath(CSIDL_PROGRAM_FILES), home + "/.local/opt/");

  ::unsetenv("HOME");
  const passwd* user = ::getpwuid(::geteuid());
  ASSERT_NE(user, nullptr);
  // With HOME unset, Home comes from the passwd entry for the effective user, lexically
  // normalised.
  EXPECT_EQ(posix::Home(), fs::path(user->pw_dir).lexically_normal().string());
  EXPECT_NE(posix::Home(), "/");
  ::setenv("HOME", home.c_str(), 1);
}

// A user without an entry and without HOME has no home folder: asking for
// one is an error that says so, not a fall-back to "/".
TEST(HomeFolder, UnknownUserWithoutHomeIsRefused) {
  // Only root can setuid to an id that has no entry, and the fork keeps that change out of the
  // test process.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as a user without an entry";
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::unsetenv("HOME");
    // Exit code 2 means the setup failed: either setuid did not work or uid 54321 has an entry.
    if (::setuid(54321) != 0 || ::getpwuid(54321) != nullptr) ::_exit(2);
    try {
      posix::Home();
    } catch (const ENxPlatformError& e) {
      ::_exit(std::string(e.what()).find("HOME") != std::string::npos ? 0 : 3);
    }
    ::_exit(1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: no error, 2: setup failed, 3: error without HOME";
}

}  // namespace
}  // namespace velmora
