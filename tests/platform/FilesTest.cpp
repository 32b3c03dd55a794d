/*
 * Tests Windows-style file and shell helpers on Linux. The profile functions edit INI files in
 * place: section and key names match without regard to case, and other lines are kept. The system
 * profile lives under XDG_CONFIG_HOME. Read-only survives as an attribute but hidden does not,
 * timestamps lose their odd second, and ReadFileVersion reads a version from a PE resource or from
 * a user extended attribute. Shortcuts become .desktop files, and RunAndWait, ShellExecuteVerb and
 * ShellOpen start programs or the desktop opener, reporting failures through the log sink that
 * LogCapture replaces while it lives.
 */
#include <gtest/gtest.h>
#include <sys/xattr.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/Files.h"
#include "platform/PathMacros.h"
#include "platform/PlatformError.h"
#include "platform/Shell.h"
#include "support/TempHome.h"

namespace velmora {
namespace {
namespace fs = std::filesystem;

fs::path HomePath(const char* name) {
  return fs::path(std::getenv("HOME")) / name;
}

TEST(Profiles, WritesKeepEveryOtherLine) {
  const fs::path ini = HomePath("app.ini");
  testing::WriteFile(ini,
                     "; comment\r\n[Main]\r\nA=1\r\n\r\n[other]\r\nKeep = me\r\n[Last]\r\nX=1\r\n");
  const std::string f = ini.string();
  // The section and key match without regard to case, and the line is rewritten with the caller's
  // spelling, so A=1 becomes a=2.
  EXPECT_TRUE(WritePrivateProfileString("main", "a", "2", f));
  // A new key goes at the end of its section, before the blank line that follows it.
  EXPECT_TRUE(WritePrivateProfileString("Main", "B", "3", f));
  // A new section is appended at the end of the file.
  EXPECT_TRUE(WritePrivateProfileString("New", "K", "v", f));
  // A null key removes the whole section with all its lines.
  EXPECT_TRUE(WritePrivateProfileString("Last", std::nullopt, std::nullopt, f));
  // A null value removes that key. Removing a key that is not there still answers true and changes
  // nothing.
  EXPECT_TRUE(WritePrivateProfileString("Other", "keep", std::nullopt, f));
  EXPECT_TRUE(WritePrivateProfileString("Other", "none", std::nullopt, f));
  // The file keeps its CRLF endings, on the new lines too.
  EXPECT_EQ(testing::ReadFile(ini),
            "; comment\r\n[Main]\r\na=2\r\nB=3\r\n\r\n[other]\r\n[New]\r\nK=v\r\n");
  // WritePrivateProfileSection replaces all of the section's keys with the given lines, which is
  // why a is gone below.
  EXPECT_TRUE(WritePrivateProfileSection("MAIN", "P=1\nQ=2", f));
  EXPECT_EQ(GetPrivateProfileString("main", "q", "-", f), "2");
  EXPECT_EQ(GetPrivateProfileString("main", "a", "-", f), "-");
  // An empty section name and an empty file name are both refused.
  EXPECT_FALSE(WritePrivateProfileString("", "k", "v", f));
  EXPECT_FALSE(WritePrivateProfileString("S", "k", "v", ""));

  // The process-wide profile is win.ini in an xinstall folder under XDG_CONFIG_HOME. As a new
  // file, it gets plain LF endings.
  EXPECT_TRUE(WriteProfileString("Windows", "Load", "x"));
  EXPECT_EQ(SystemProfileFile(), std::string(std::getenv("XDG_CONFIG_HOME")) + "/xinstall/win.ini");
  EXPECT_EQ(testing::ReadFile(SystemProfileFile()), "[Windows]\nLoad=x\n");
  EXPECT_TRUE(SystemParametersInfo(20, 0, "", 3));
}

// A profile write replaces the file; the replacement keeps the file's
// permission bits, so a private file stays private.
TEST(Profiles, WritesKeepThePermissionBits) {
  for (const auto mode : {fs::perms(0600), fs::perms(0640), fs::perms(0755)}) {
    SCOPED_TRACE(static_cast<int>(mode));
    const fs::path ini = HomePath("private.ini");
    testing::WriteFile(ini, "[Main]\nA=1\n");
    fs::permissions(ini, mode);
    // The key is appended after A=1, and the file's mode must match the one set before the write.
    EXPECT_TRUE(WritePrivateProfileString("Main", "Secret", "s3cr3t", ini.string()));
    EXPECT_EQ(fs::status(ini).permissions(), mode);
    EXPECT_EQ(testing::ReadFile(ini), "[Main]\nA=1\nSecret=s3cr3t\n");
    // Removing the file means each mode starts from a newly written file.
    fs::remove(ini);
  }
}

TEST(Files, AttributesAndDosTimeStamps) {
  const fs::path file = HomePath("f.txt");
  testing::WriteFile(file, "x");
  EXPECT_EQ(GetFileAttributes(file.string()), faNormal);
  EXPECT_TRUE(SetFileAttributes(file.string(), faReadOnly | faHidden));
  // Hidden is not kept: only the read-only bit comes back.
  EXPECT_EQ(GetFileAttributes(file.string()), faReadOnly);
  EXPECT_TRUE(ClearFileAttributes(file.string()));
  EXPECT_EQ(GetFileAttributes(file.string()), faNormal);
  // A missing file gives faInvalid, and setting attributes on it answers false.
  EXPECT_EQ(GetFileAttributes(HomePath("missing").string()), faInvalid);
  EXPECT_FALSE(SetFileAttributes(HomePath("missing").string(), faNormal));
  // A mask is used because a folder may carry other bits besides faDirectory.
  EXPECT_EQ(GetFileAttributes(std::getenv("HOME")) & faDirectory, faDirectory);

  // 2024-01-15 10:20:31 local: stored as 10:20:30.
  const double stamp = 45306.0 + (10 * 3600 + 20 * 60 + 31) / 86400.0;
  // Values are days, so one second is 1/86400. The write drops the odd second, so the read-back is
  // one second less. The tolerance of 1e-7 days is about 9 ms.
  ASSERT_TRUE(SetFileLastWriteTime(file.string(), TDateTime{stamp}));
  EXPECT_NEAR(GetFileLastWriteTime(file.string()).Value, stamp - 1 / 86400.0, 1e-7);
  // A missing file reads back as a TDateTime of zero.
  EXPECT_EQ(GetFileLastWriteTime(HomePath("missing").string()).Value, 0.0);
}

// A minimal Windows executable whose version resource says 5.3.2.7.
std::string MinimalPe() {
  // 1024 zero bytes; every byte not set below stays zero.
  std::string b(0x400, '\0');
  // Writes low byte first, and put32 writes its low half first, so every value is little-endian.
  const auto put16 = [&](size_t at, uint32_t v) {
    b[at] = static_cast<char>(v & 0xFF);
    b[at + 1] = static_cast<char>((v >> 8) & 0xFF);
  };
  const auto put32 = [&](size_t at, uint32_t v) {
    put16(at, v & 0xFFFF);
    put16(at + 2, v >> 16);
  };
  b[0] = 'M';
  b[1] = 'Z';
  put32(0x3C, 0x40);
  put32(0x40, 0x00004550);
  put16(0x46, 1);       // one section
  put16(0x54, 0xE0);    // optional header size
  put16(0x58, 0x10B);   // PE32
  put32(0xC8, 0x1000);  // resource directory
  put32(0xCC, 0x200);
  put32(0x138 + 8, 0x200);
  put32(0x138 + 12, 0x1000);
  put32(0x138 + 16, 0x200);
  put32(0x138 + 20, 0x200);
  const size_t r = 0x200;
  put16(r + 14, 1);
  put32(r + 16, 16);
  put32(r + 20, 0x80000018);
  put16(r + 0x18 + 14, 1);
  put32(r + 0x28, 1);
  put32(r + 0x2C, 0x80000030);
  put16(r + 0x30 + 14, 1);
  put32(r + 0x40, 0x409);
  put32(r + 0x44, 0x48);
  put32(r + 0x48, 0x1060);
  put32(r + 0x4C, 0x60);
  put32(r + 0x60 + 0x28, 0xFEEF04BD);
  // The version is stored as two 32-bit words, each with one part in its high half and the next in
  // its low half: (5<<16)|3 and (2<<16)|7.
  put32(r + 0x60 + 0x30, (5u << 16) | 3);
  put32(r + 0x60 + 0x34, (2u << 16) | 7);
  return b;
}

TEST(Files, VersionsFromResourceOrAttribute) {
  const fs::path exe = HomePath("app.exe");
  testing::WriteFile(exe, MinimalPe());
  EXPECT_EQ(ReadFileVersion(exe.string()), (std::array<uint32_t, 4>{5, 3, 2, 7}));
  std::string broken = MinimalPe();
  broken[0x200 + 16] = 3;  // no version type in the resource
  testing::WriteFile(HomePath("broken.exe"), broken);
  // A resource without the version type, a two-byte file and a missing file all give no version.
  EXPECT_FALSE(ReadFileVersion(HomePath("broken.exe").string()));
  testing::WriteFile(HomePath("short.exe"), "MZ");
  EXPECT_FALSE(ReadFileVersion(HomePath("short.exe").string()));
  EXPECT_FALSE(ReadFileVersion(HomePath("missing").string()));

  const fs::path lib = HomePath("lib.so");
  testing::WriteFile(lib, "ELF");
  // Writing the attribute can fail where user extended attributes are not supported; the rest of
  // the test is then skipped.
  if (!WriteFileVersion(lib.string(), "1.2.3.4")) GTEST_SKIP() << "no user xattrs here";
  EXPECT_EQ(ReadFileVersion(lib.string()), (std::array<uint32_t, 4>{1, 2, 3, 4}));
  ASSERT_TRUE(WriteFileVersion(exe.string(), "6.1"));  // the attribute wins
  // Once written, the attribute takes precedence over the PE resource, and missing parts read as
  // zero: 6.1 gives 6.1.0.0.
  EXPECT_EQ(ReadFileVersion(exe.string()), (std::array<uint32_t, 4>{6, 1, 0, 0}));
}

TEST(Shell, ShortcutsAreValidDesktopEntries) {
  // Links are named with the .lnk ending; ShortcutFilePath gives the .desktop file that is
  // actually written.
  const std::string apps = SpecialFolderPath(CSIDL_PROGRAMS);
  const std::string link = apps + "Velmora Editor.lnk";
  CreateShortcut(link, "Edits 100% of \"things\"", "/opt/Velmora 5/bin/editor", 1, "",
                 "/opt/Velmora 5", "--file \"a b.txt\" $HOME");
  const std::string file = ShortcutFilePath(link);
  EXPECT_EQ(file, apps + "Velmora Editor.desktop");
  const std::string text = testing::ReadFile(file);
  EXPECT_NE(text.find("Name=Velmora Editor\n"), std::string::npos) << text;
  // The target is quoted because of its space, and the arguments keep their quotes. $HOME is
  // quoted with its dollar sign escaped, so the entry passes the literal text $HOME rather than a
  // variable.
  EXPECT_NE(text.find("Exec=\"/opt/Velmora 5/bin/editor\" --file \"a b.txt\" \"\\\\$HOME\"\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("Icon=/opt/Velmora 5/bin/editor\n"), std::string::npos);
  // The entry is marked executable for its owner.
  EXPECT_NE(fs::status(file).permissions() & fs::perms::owner_exec, fs::perms::none);
  const std::string cmd = "desktop-file-validate '" + file + "' 2>&1";
  // std::system answers 0 only when desktop-file-validate is found and accepts the entry.
  EXPECT_EQ(std::system(cmd.c_str()), 0) << text;

  CreateShortcut(HomePath("plain").string(), "", "/usr/bin/true", 0, "", "", "");
  const std::string plain = testing::ReadFile(HomePath("plain.desktop"));
  EXPECT_EQ(plain.find("Icon="), std::string::npos);  // index 0: the target's own icon
  EXPECT_EQ(
      std::system(("desktop-file-validate '" + HomePath("plain.desktop").string() + "'").c_str()),
      0);
  // An empty target is refused with ENxPlatformError, and so is a folder that cannot be created.
  EXPECT_THROW(CreateShortcut(HomePath("x.lnk").string(), "", "", 0, "", "", ""), ENxPlatformError);
  EXPECT_THROW(CreateShortcut("/proc/nope/x.lnk", "", "/bin/true", 0, "", "", ""),
               ENxPlatformError);
}

TEST(Shell, ShortcutNamesLoseOnlyTheirEnding) {
  const std::string apps = SpecialFolderPath(CSIDL_PROGRAMS);
  const struct {
    const char* link;
    const char* file;
    const char* name;
  } cases[] = {
      {"Velmora 5.3", "Velmora 5.3.desktop", "Velmora 5.3"},
      {"Velmora 5.3.lnk", "Velmora 5.3.desktop", "Velmora 5.3"},
      {"Read.Me.desktop", "Read.Me.desktop", "Read.Me"},
  };
  for (const auto& c : cases) {
    CreateShortcut(apps + c.link, "", "/usr/bin/true", 0, "", "", "");
    // Only a trailing .lnk or .desktop is replaced. Dots inside the name, as in 5.3, stay in both
    // the file name and the Name line.
    EXPECT_EQ(ShortcutFilePath(apps + c.link), apps + c.file);
    const std::string text = testing::ReadFile(apps + c.file);
    EXPECT_NE(text.find(std::string("\nName=") + c.name + "\n"), std::string::npos) << text;
  }
}

TEST(Shell, RunAndWaitUsesTheProgramsFolderByDefault) {
  const fs::path dir = HomePath("tool dir");
  const fs::path script = dir / "tool.sh";
  testing::WriteFile(script, "#!/bin/sh\npwd > where.txt\necho \"$1\" >> where.txt\n");
  fs::permissions(script, fs::perms::owner_all);
  // With no folder given, the program runs in its own folder, so pwd prints "tool dir", and the
  // quoted argument reaches the script as one word.
  EXPECT_TRUE(RunAndWait(script.string(), "\"one arg\"", "", false));
  EXPECT_EQ(testing::ReadFile(dir / "where.txt"), dir.string() + "\none arg\n");
  const fs::path other = HomePath("other");
  fs::create_directories(other);
  // A given folder becomes the working directory, so where.txt is written in other.
  EXPECT_TRUE(RunAndWait(script.string(), "", other.string(), true));
  EXPECT_TRUE(fs::exists(other / "where.txt"));
  // A missing program makes RunAndWait answer false.
  EXPECT_FALSE(RunAndWait(HomePath("missing").string(), "", "", false));
}

TEST(Shell, RelativeProgramNamesAreFoundFromTheCallersFolder) {
  const fs::path home = std::getenv("HOME");
  const fs::path dir = home / "rel" / "bin";
  testing::WriteFile(dir / "tool.sh", "#!/bin/sh\npwd > \"$1\"\n");
  fs::permissions(dir / "tool.sh", fs::perms::owner_all);
  fs::create_directories(home / "work");
  const fs::path before = fs::current_path();
  // The working directory becomes HOME so the relative names resolve against it. It is put back
  // before any ASSERT can leave the test early.
  fs::current_path(home);
  // Run in the program's own folder, and in another one.
  const bool ranInOwn = RunAndWait("rel/bin/tool.sh", (home / "own.txt").string(), "", false);
  const bool ranInOther =
      RunAndWait("rel/bin/tool.sh", (home / "other.txt").string(), (home / "work").string(), false);
  // The shell takes a relative name from the folder it is given.
  const bool started = ShellExecuteVerb(svOpen, "../rel/bin/tool.sh", (home / "work").string(),
                                        (home / "shell.txt").string());
  fs::current_path(before);
  ASSERT_TRUE(ranInOwn);
  EXPECT_EQ(testing::ReadFile(home / "own.txt"), dir.string() + "\n");
  ASSERT_TRUE(ranInOther);
  EXPECT_EQ(testing::ReadFile(home / "other.txt"), (home / "work").string() + "\n");
  ASSERT_TRUE(started);
  // The shell start does not wait, so the file is polled for up to about five seconds.
  for (int i = 0; i < 100 && !fs::exists(home / "shell.txt"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(fs::exists(home / "shell.txt"));
}

TEST(Shell, ExecuteStartsExecutablesWithQuotedOrPlainNames) {
  const fs::path script = HomePath("run.sh");
  testing::WriteFile(script, "#!/bin/sh\necho \"$@\" > \"$0.out\"\n");
  fs::permissions(script, fs::perms::owner_all);
  // A program name in double quotes is unquoted before it is run, and the argument text reaches
  // the script.
  EXPECT_TRUE(ShellExecuteVerb(svOpen, "\"" + script.string() + "\"", "", "-a b"));
  const fs::path out = script.string() + ".out";
  for (int i = 0; i < 100 && (!fs::exists(out) || testing::ReadFile(out).empty()); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(testing::ReadFile(out), "-a b\n");
  // An empty name fails, and so does the print verb or an unknown verb text for a script.
  EXPECT_FALSE(ShellExecuteVerb(svOpen, "", "", ""));
  EXPECT_FALSE(ShellExecuteVerb(svPrint, script.string(), "", ""));
  EXPECT_FALSE(ShellExecuteText("frobnicate", script.string(), "", ""));
}

// Sets PATH for one test and brings the old value back.
class ScopedPath {
 public:
  explicit ScopedPath(const std::string& value) {
    if (const char* old = std::getenv("PATH")) old_ = old;
    ::setenv("PATH", value.c_str(), 1);
  }
  ~ScopedPath() {
    if (old_) {
      ::setenv("PATH", old_->c_str(), 1);
    } else {
      ::unsetenv("PATH");
    }
  }

 private:
  // Empty when PATH was unset, so the destructor unsets it again.
  std::optional<std::string> old_;
};

// The platform's log lines while it lives.
class LogCapture {
 public:
  LogCapture() {
    // The sink may be called from other threads, so each line is appended under the mutex, which
    // All also takes.
    SetPlatformLogSink([this](std::string_view line) {
      std::lock_guard lock(mutex_);
      lines_.emplace_back(line);
    });
  }
  // An empty sink is installed so the platform stops calling into this object before its members
  // are destroyed.
  ~LogCapture() { SetPlatformLogSink({}); }
  std::string All() {
    std::lock_guard lock(mutex_);
    std::string all;
    for (const auto& l : lines_)
      all += l + '\n';
    return all;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

// Writes an executable script that records its arguments in `record`.
void WriteRecorder(const fs::path& script, const fs::path& record) {
  // The script writes a .tmp file and then moves it onto the record, so a waiting test never reads
  // a half-written record.
  testing::WriteFile(script, "#!/bin/sh\necho \"$@\" > \"" + record.string() +
                                 ".tmp\"\n/bin/mv \"" + record.string() + ".tmp\" \"" +
                                 record.string() + "\"\n");
  fs::permissions(script, fs::perms::owner_all);
}

std::string WaitForRecord(const fs::path& record) {
  // Polls up to 200 times at 25 ms, about five seconds. A missing record comes back as "(not
  // run)", so a failed comparison shows why.
  for (int i = 0; i < 200 && !fs::exists(record); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  return fs::exists(record) ? testing::ReadFile(record) : std::string("(not run)");
}

// The program that was checked is the one that runs: a name is taken from
// the given folder first and only then from PATH, never the other way round.
TEST(Shell, ExecuteRunsTheProgramItFound) {
  const fs::path home = HomePath("");
  const fs::path bin = home / "bin";
  const fs::path work = home / "work";
  // A script named true in work shadows the system true, so its record proves the given folder is
  // searched before PATH.
  WriteRecorder(work / "true", home / "local.txt");
  WriteRecorder(work / "sub" / "tool", home / "relative.txt");
  WriteRecorder(bin / "vm-helper", home / "path.txt");
  fs::create_directories(home / "empty");
  // bin comes first in PATH, and vm-helper exists only there, so the third call can only find it
  // through PATH.
  ScopedPath path(bin.string() + ":/usr/bin:/bin");

  EXPECT_TRUE(ShellExecuteVerb(svOpen, "true", work.string(), "local"));
  EXPECT_EQ(WaitForRecord(home / "local.txt"), "local\n");
  EXPECT_TRUE(ShellExecuteVerb(svOpen, "sub/tool", work.string(), "relative"));
  EXPECT_EQ(WaitForRecord(home / "relative.txt"), "relative\n");
  EXPECT_TRUE(ShellExecuteVerb(svOpen, "vm-helper", (home / "empty").string(), "from path"));
  EXPECT_EQ(WaitForRecord(home / "path.txt"), "from path\n");
  LogCapture log;
  // A name with a slash is looked up only from the given folder, never in PATH, so sub/tool from
  // empty fails and the log names it.
  EXPECT_FALSE(ShellExecuteVerb(svOpen, "sub/tool", (home / "empty").string(), ""));
  EXPECT_NE(log.All().find("sub/tool"), std::string::npos) << log.All();
}

// Opening or exploring what is not there fails and names it; what is there
// goes to the desktop's opener with its absolute path, and a missing opener
// is a failure too.
TEST(Shell, OpenAndExploreAnswerFalseForMissingTargets) {
  const fs::path home = HomePath("");
  const fs::path bin = home / "bin";
  WriteRecorder(bin / "xdg-open", home / "opened.txt");
  testing::WriteFile(home / "docs" / "Read Me.txt", "hello");
  // PATH holds only bin, so its xdg-open script is the opener that runs, and it records what it
  // was given.
  ScopedPath path(bin.string());

  struct Case {
    int verb;
    std::string file;
    std::string folder;
    bool started;
    std::string named;  // in the log line, or what the opener was given
  };
  // A relative file is resolved against the folder and handed to the opener as an absolute path.
  // Exploring a file is refused with a log line containing "not a folder". A URL goes to the
  // opener unchanged.
  const Case cases[] = {
      {svOpen, (home / "missing.txt").string(), "", false, (home / "missing.txt").string()},
      {svOpen, "missing.txt", (home / "docs").string(), false, "missing.txt"},
      {svExplore, (home / "no folder").string(), "", false, (home / "no folder").string()},
      {svExplore, (home / "docs" / "Read Me.txt").string(), "", false, "not a folder"},
      {svOpen, "Read Me.txt", (home / "docs").string(), true, (home / "docs/Read Me.txt").string()},
      {svExplore, (home / "docs").string(), "", true, (home / "docs").string()},
      {svOpen, "https://example.invalid/done", "", true, "https://example.invalid/done"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // The record is removed first, so a case that must start nothing can check that it stays
    // absent.
    fs::remove(home / "opened.txt");
    // A fresh capture for each case keeps earlier cases' log lines out of the search.
    LogCapture log;
    EXPECT_EQ(ShellExecuteVerb(c.verb, c.file, c.folder, ""), c.started);
    if (c.started) {
      EXPECT_EQ(WaitForRecord(home / "opened.txt"), c.named + "\n");
    } else {
      EXPECT_NE(log.All().find(c.named), std::string::npos) << log.All();
      EXPECT_FALSE(fs::exists(home / "opened.txt"));
    }
  }

  // PATH points at a folder with no opener in it, so ShellOpen fails and the log names xdg-open.
  ScopedPath noOpener((home / "empty").string());
  LogCapture log;
  EXPECT_FALSE(ShellOpen((home / "docs" / "Read Me.txt").string()));
  EXPECT_NE(log.All().find("xdg-open"), std::string::npos) << log.All();
}

// A shortcut to a document opens it with the desktop's handler; the entry
// stays valid.
TEST(Shell, DocumentShortcutsOpenTheDocument) {
  const fs::path home = HomePath("");
  testing::WriteFile(home / "docs" / "Read Me.txt", "hello");
  const struct {
    std::string target;
    std::string exec;
  } cases[] = {
      {(home / "docs" / "Read Me.txt").string(),
       "Exec=xdg-open \"" + (home / "docs" / "Read Me.txt").string() + "\"\n"},
      {(home / "docs").string(), "Exec=xdg-open " + (home / "docs").string() + "\n"},
      {"https://example.invalid/manual", "Exec=xdg-open https://example.invalid/manual\n"},
  };
  // Documents, folders and URLs are launched through xdg-open. The path with a space is quoted;
  // the others are written bare.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    const fs::path link = home / "links" / "Manual.lnk";
    // The same link name is reused, so every case writes the same .desktop file.
    CreateShortcut(link.string(), "", c.target, 0, "", "", "");
    const std::string file = ShortcutFilePath(link.string());
    const std::string text = testing::ReadFile(file);
    EXPECT_NE(text.find(c.exec), std::string::npos) << text;
    EXPECT_EQ(std::system(("desktop-file-validate '" + file + "'").c_str()), 0) << text;
  }
}

}  // namespace
}  // namespace velmora
