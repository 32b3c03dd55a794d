/*
 * Tests command-line handling and the self-restart hand-over. TNxParams splits a command line into
 * positional words and a map of switches, with names lower-cased and their leading switch prefix
 * removed. ReadOptions turns -mode, -lg and -d into TNxInstallOptions, and it deletes the -d file
 * only when that file is the running executable's own backup. RestartWithNewSetup renames the old
 * executable to a numbered backup, writes the new setup in its place and starts it with those
 * switches. The started process reads the switches back through ReadOptions.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "platform/CommandLine.h"
#include "platform/PlatformError.h"
#include "platform/SelfRestart.h"
#include "support/TempHome.h"

namespace velmora {
namespace {
namespace fs = std::filesystem;
using Switches = std::map<std::string, std::string>;
using Strings = std::vector<std::string>;

TEST(TNxParams, ParsesCommandLines) {
  // Rows show several rules. Two spaces leave an empty positional word, but a trailing tab adds
  // none. A later switch overwrites an earlier one of the same name. Switch values lose their
  // surrounding quotes, and a doubled quote inside them becomes one quote. An unclosed quote stays
  // in the value. Positional words keep their quotes, and a name that is only quotes keeps them.
  const struct {
    const char* text;
    Strings positional;
    Switches switches;
  } cases[] = {
      {"setup.exe", {"setup.exe"}, {}},
      {"", {}, {}},
      {"setup name=\"two words\"", {"setup", "name=\"two words\""}, {{"name", "two words"}}},
      {"\"C:\\Program Files\\setup.exe\" -x", {"C:\\Program Files\\setup.exe", "-x"}, {{"x", ""}}},
      {"s -Mode=t /mode=a", {"s", "-Mode=t", "/mode=a"}, {{"mode", "a"}}},
      {"s /-mode=x", {"s", "/-mode=x"}, {{"-mode", "x"}}},
      {"s --/Lg=26", {"s", "--/Lg=26"}, {{"lg", "26"}}},
      {"s  a", {"s", "", "a"}, {{"a", ""}}},
      {"s\ta\t", {"s", "a"}, {{"a", ""}}},
      {"s -mode:t -lg:26 -d:\"/tmp/a b/s_bkp\"",
       {"s", "-mode:t", "-lg:26", "-d:\"/tmp/a b/s_bkp\""},
       {{"mode", "t"}, {"lg", "26"}, {"d", "/tmp/a b/s_bkp"}}},
      {"s -d:\"a\"\"b\"", {"s", "-d:\"a\"\"b\""}, {{"d", "a\"b"}}},
      {"s x=\"unclosed y", {"s", "x=\"unclosed", "y"}, {{"x", "\"unclosed"}, {"y", ""}}},
      {"s \"\"", {"s", ""}, {{"\"\"", ""}}},  // names keep their quotes
  };
  for (const auto& c : cases) {
    const TNxParams p(c.text);
    EXPECT_EQ(p.Positional(), c.positional) << c.text;
    EXPECT_EQ(p.Switches(), c.switches) << c.text;
  }
}

TEST(TNxParams, LooksUpNormalisedNames) {
  TNxParams p("setup -MODE=t");
  // A name is found whatever its prefix or case: /Mode and --mode both find -MODE.
  EXPECT_TRUE(p.HasParam("/Mode"));
  EXPECT_TRUE(p.HasParam("--mode"));
  EXPECT_EQ(p.GetParam("mode"), "t");
  // A switch that is absent answers with an empty string.
  EXPECT_EQ(p.GetParam("lg"), "");
  // Clear empties both the positional words and the switches.
  p.Clear();
  EXPECT_FALSE(p.HasParam("mode"));
  EXPECT_TRUE(p.Positional().empty());
  EXPECT_FALSE(TNxParams().Positional().empty());  // the process's own command line
}

TEST(TNxParams, ArgumentsRoundTripThroughTheProcessCommandLine) {
  const Strings argv = {"/a b/setup", "-mode:t", "-d:/x y/setup_bkp", "plain", "q\"uote", ""};
  // JoinArguments quotes as needed, so SplitArguments returns the same list, including the
  // embedded quote and the empty last argument.
  EXPECT_EQ(SplitArguments(JoinArguments(argv)), argv);
  const TNxParams p(JoinArguments(argv));
  EXPECT_EQ(p.Positional()[0], "/a b/setup");
  EXPECT_EQ(p.GetParam("d"), "/x y/setup_bkp");
  EXPECT_EQ(p.Positional()[4], "q\"uote");
}

TEST(ReadOptions, AppliesTheTable) {
  // Once -mode or -lg is given, Typical is true only for a mode of exactly lower-case t, so T, a
  // and a missing mode all give false. -lg takes a signed decimal with at most one sign; anything
  // else keeps the default 9.
  const struct {
    const char* text;
    bool typical;
    int32_t lg;
  } cases[] = {
      {"setup", true, 9},  // not started by a restart: defaults stay
      {"setup -mode:t -lg:26", true, 26},
      {"setup -mode=T -lg=26", false, 26},
      {"setup -lg:26", false, 26},
      {"setup -mode:t -lg:x", true, 9},
      {"setup -mode:a", false, 9},
      {"setup -mode:t -lg:-3", true, -3},
      {"setup -mode:t -lg:+7", true, 7},
      {"setup -mode:t -lg:+-7", true, 9},
  };
  for (const auto& c : cases) {
    TNxInstallOptions o;
    ReadOptions(TNxParams(c.text), o);
    EXPECT_EQ(o.Typical, c.typical) << c.text;
    EXPECT_EQ(o.InstallLgID, c.lg) << c.text;
  }
}

TEST(ReadOptions, DeletesOnlyTheExecutablesOwnBackup) {
  const fs::path dir = fs::path(std::getenv("HOME")) / "dl dir";
  const fs::path exe = dir / "setup.bin";
  testing::WriteFile(exe, "old");
  testing::WriteFile(dir / "setup_bkp3.bin", "b");
  testing::WriteFile(dir / "notes.txt", "keep");
  testing::WriteFile(dir / "setup_bkpx.bin", "keep");
  testing::WriteFile(fs::path(std::getenv("HOME")) / "setup_bkp.bin", "keep");
  // The target goes through -d in quotes because the folder name holds a space.
  const auto run = [&](const fs::path& target) {
    TNxInstallOptions o;
    ReadOptions(TNxParams("setup -mode:t -lg:9 -d:" + AddQuotes(target.string())), o, exe.string());
  };
  // None of these is the executable's own backup: a different name, a non-numeric suffix, a file
  // in another folder, and the parent folder reached through "..". All of them must survive.
  for (const fs::path& other :
       {dir / "notes.txt", dir / "setup_bkpx.bin", fs::path(std::getenv("HOME")) / "setup_bkp.bin",
        dir / ".." / "setup_bkp.bin"}) {
    run(other);
    EXPECT_TRUE(fs::exists(other)) << other;
  }
  TNxInstallOptions o;
  // A relative -d path is left alone, even though it names the backup file.
  ReadOptions(TNxParams("setup -mode:t -d:setup_bkp3.bin"), o, exe.string());  // relative
  EXPECT_TRUE(fs::exists(dir / "setup_bkp3.bin"));
  // With the backup made read-only, the next run shows that deleting it does not need write
  // permission on the file.
  fs::permissions(dir / "setup_bkp3.bin", fs::perms::owner_read, fs::perm_options::replace);
  run(dir / "setup_bkp3.bin");
  EXPECT_FALSE(fs::exists(dir / "setup_bkp3.bin"));
  run(dir / "setup_bkp3.bin");  // missing: nothing happens
  // setup_bkp.bin in the same folder counts as a backup of setup.bin even though it does not
  // exist; the executable itself does not count.
  EXPECT_TRUE(IsOwnBackup((dir / "setup_bkp.bin").string(), exe.string()));
  EXPECT_FALSE(IsOwnBackup((dir / "setup.bin").string(), exe.string()));
}

bool WaitForFile(const fs::path& file) {
  // Polls up to 100 times at 50 ms, about five seconds. The file must also be non-empty, since the
  // script may have created it without writing it yet.
  for (int i = 0; i < 100; ++i) {
    if (fs::exists(file) && !testing::ReadFile(file).empty()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// The new setup is a script that records the arguments it was started with.
constexpr const char* kNewSetup = "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.args\"\n";

TEST(RestartWithNewSetup, HandsOverToTheNewSetup) {
  const fs::path dir = fs::path(std::getenv("HOME")) / "Down loads";
  const fs::path exe = dir / "setup";
  testing::WriteFile(exe, "old setup");
  testing::WriteFile(dir / "setup_bkp", "older");
  testing::WriteFile(dir / "setup_bkp1", "oldest");
  std::istringstream stream(kNewSetup);
  stream.seekg(5);  // the hand-over rewinds
  TNxInstallOptions options;
  options.Typical = false;
  options.InstallLgID = 26;
  // setup_bkp and setup_bkp1 are taken, so the old executable moves to setup_bkp2, the first free
  // number.
  const TNxRestartResult r = RestartWithNewSetup(options, stream, exe.string());

  EXPECT_EQ(r.Executable, exe.string());
  EXPECT_EQ(r.Backup, (dir / "setup_bkp2").string());
  EXPECT_EQ(testing::ReadFile(dir / "setup_bkp2"), "old setup");
  EXPECT_EQ(testing::ReadFile(exe), kNewSetup);
  EXPECT_NE(fs::status(exe).permissions() & fs::perms::owner_exec, fs::perms::none);
  // -mode:a follows from Typical being false. The backup path is quoted so the new process can
  // read it as one -d value and delete it.
  EXPECT_EQ(r.Parameters, "-mode:a -lg:26 -d:\"" + (dir / "setup_bkp2").string() + "\"");
  ASSERT_TRUE(WaitForFile(exe.string() + ".args"));
  const std::string args = testing::ReadFile(exe.string() + ".args");
  // The script prints one argument per line, so the quotes around the -d path are gone by the time
  // the new process sees it.
  EXPECT_EQ(args, "-mode:a\n-lg:26\n-d:" + (dir / "setup_bkp2").string() + "\n");

  // The new process reads what the old one wrote and removes the backup.
  Strings argv{exe.string()};
  std::istringstream lines(args);
  for (std::string line; std::getline(lines, line);)
    argv.push_back(line);
  TNxInstallOptions read;
  // Rebuilding the command line from the recorded arguments plays the new process's start. Only
  // setup_bkp2, the file named by -d, is deleted.
  ReadOptions(TNxParams(JoinArguments(argv)), read, exe.string());
  EXPECT_FALSE(read.Typical);
  EXPECT_EQ(read.InstallLgID, 26);
  EXPECT_FALSE(fs::exists(dir / "setup_bkp2"));
  EXPECT_TRUE(fs::exists(dir / "setup_bkp1"));
}

TEST(RestartWithNewSetup, FallsBackToATemporaryFileWhenTheRenameFails) {
  const fs::path exe = fs::path(std::getenv("HOME")) / "gone" / "setup.exe";
  std::istringstream stream(kNewSetup);
  // The folder named gone does not exist, so the rename fails. The new setup then goes to a
  // tmp-prefixed file in TMPDIR that keeps the .exe extension, with no backup and no -d switch.
  const TNxRestartResult r = RestartWithNewSetup(TNxInstallOptions{}, stream, exe.string());
  EXPECT_TRUE(r.Backup.empty());
  EXPECT_EQ(r.Parameters, "-mode:t -lg:9");
  EXPECT_EQ(fs::path(r.Executable).parent_path(), fs::path(std::getenv("TMPDIR")));
  EXPECT_EQ(fs::path(r.Executable).filename().string().rfind("tmp", 0), 0u);
  EXPECT_EQ(fs::path(r.Executable).extension(), ".exe");
  ASSERT_TRUE(WaitForFile(r.Executable + ".args"));
  EXPECT_EQ(testing::ReadFile(r.Executable + ".args"), "-mode:t\n-lg:9\n");
}

// Hands out its bytes and then breaks, as a download cut off midway.
class TBrokenSource : public std::streambuf {
 public:
  TBrokenSource() { Rewind(); }

 protected:
  // Any read past the buffered bytes throws, as a dropped connection would.
  int_type underflow() override { throw std::runtime_error("connection lost"); }
  // Seeking refills the buffer from the start, so the hand-over's rewind succeeds and the failure
  // comes only when the data runs out.
  pos_type seekpos(pos_type, std::ios_base::openmode) override {
    Rewind();
    return 0;
  }

 private:
  // "sizeof data_ - 1" leaves out the terminating zero, so seven bytes are handed out.
  void Rewind() { setg(data_, data_, data_ + sizeof data_ - 1); }
  char data_[8] = "partial";
};

TEST(RestartWithNewSetup, AFailedWriteLeavesTheOldSetupInPlace) {
  const fs::path dir = fs::path(std::getenv("HOME")) / "dl";
  const fs::path exe = dir / "setup";
  testing::WriteFile(exe, "old setup");
  TBrokenSource source;
  std::istream stream(&source);
  try {
    RestartWithNewSetup(TNxInstallOptions{}, stream, exe.string());
    FAIL() << "the hand-over succeeded";
  } catch (const ENxPlatformError& e) {
    // The error text must contain the executable's path.
    EXPECT_NE(std::string(e.what()).find(exe.string()), std::string::npos) << e.what();
  }
  // The old setup is unchanged and no backup is left, so the failed write leaves the folder as it
  // was.
  EXPECT_EQ(testing::ReadFile(exe), "old setup");
  EXPECT_FALSE(fs::exists(dir / "setup_bkp"));
}

}  // namespace
}  // namespace velmora
