// xpack build, dump and install and velmora-uninstall as their users call
// them: exit codes, the lines they print, errors that name the file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/RunTool.h"
#include "support/TempHome.h"

extern char** environ;

namespace velmora {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::RunTool;
using testing::ToolResult;
using testing::WriteFile;

// Returns the last line of text without its trailing newlines, or an empty string when text is
// empty or holds only newlines. For "a\nb\n\n", end lands on 'b' at index 2 and the newline before
// it is at 1, so the result is substr(2, 1), which is "b". With no newline before end, the line
// starts at 0.
std::string LastLine(const std::string& text) {
  const size_t end = text.find_last_not_of('\n');
  if (end == std::string::npos) return {};
  const size_t start = text.rfind('\n', end);
  return text.substr(start == std::string::npos ? 0 : start + 1,
                     end - (start == std::string::npos ? 0 : start + 1) + 1);
}

// Each test runs the tools as separate processes on files under HOME/tools. SetUp writes three
// files: a one-file package description, the file it packs, and a description with a misspelt
// property.
class PackageToolsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFile(dir_ / "a.txt", "alpha\n");
    WriteFile(dir_ / "m.xml",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<package>\n"
              "<p name=\"Title\">Tool test</p>\n"
              "<i type=\"TXUIFolderItem\"><p name=\"FolderName\">&lt;install&gt;</p></i>\n"
              "<i type=\"TXUIFileItem\" source=\"a.txt\">"
              "<p name=\"FileName\">&lt;install&gt;a.txt</p></i>\n</package>\n");
    WriteFile(dir_ / "bad.xml",
              "<?xml version=\"1.0\"?>\n<package>\n<p name=\"Titel\">x</p>\n</package>\n");
  }
  std::string PathOf(const std::string& name) const { return (dir_ / name).string(); }

  fs::path dir_ = fs::path(std::getenv("HOME")) / "tools";
};

TEST_F(PackageToolsTest, BuildPrintsTheSha256Last) {
  // The digest must be the final stdout line, so any other output the build prints before it does
  // not disturb the check.
  const ToolResult built = RunTool(XPACK_BINARY, {"build", PathOf("m.xml"), "-o", PathOf("p.xpk")});
  ASSERT_EQ(built.ExitCode, 0) << built.Err;
  const ToolResult sum = RunTool("/usr/bin/sha256sum", {PathOf("p.xpk")});
  ASSERT_EQ(sum.ExitCode, 0);
  // sha256sum prints 64 hex digits followed by the file name, so only its first 64 characters are
  // compared.
  EXPECT_EQ(LastLine(built.Out), sum.Out.substr(0, 64));
  EXPECT_NE(built.Err.find("100%"), std::string::npos) << "progress on stderr";

  const ToolResult dumped = RunTool(XPACK_BINARY, {"dump", PathOf("p.xpk")});
  ASSERT_EQ(dumped.ExitCode, 0) << dumped.Err;
  // The dump must show the root, number the items from 1, mark the file item as holding data, and
  // write the properties back with their text still escaped.
  for (const char* expected :
       {"<!-- root: TXInstall", "<!-- item 1: TXUIFolderItem", "<!-- item 2: TXUIFileItem, data",
        "<p name=\"Title\">Tool test</p>", "&lt;install&gt;a.txt"})
    EXPECT_NE(dumped.Out.find(expected), std::string::npos) << expected;
}

TEST_F(PackageToolsTest, CommandLineMistakesAndFailures) {
  struct Case {
    std::string program;
    std::vector<std::string> args;
    int exit;
    std::string inError;  // on stderr
  };
  // Usage mistakes end with exit 2 and name the wrong option or what is missing. Failures on real
  // input end with 1 and name the file; for bad.xml the message also gives the line and the
  // property.
  const std::vector<Case> cases = {
      {XPACK_BINARY, {"build", PathOf("m.xml")}, 2, "no output file given"},
      {XPACK_BINARY,
       {"build", PathOf("m.xml"), "-o", PathOf("x.xpk"), "--threads", "0"},
       2,
       "--threads"},
      {XPACK_BINARY,
       {"build", PathOf("bad.xml"), "-o", PathOf("x.xpk")},
       1,
       PathOf("bad.xml") + ":3: TXInstall has no property Titel"},
      {XPACK_BINARY, {"dump", PathOf("missing.xpk")}, 1, PathOf("missing.xpk")},
      {XPACK_BINARY, {"dump", PathOf("m.xml")}, 1, PathOf("m.xml")},
      {XPACK_BINARY, {"install", PathOf("missing.xpk")}, 1, PathOf("missing.xpk")},
      {XPACK_BINARY, {"install", PathOf("p.xpk"), "--lg", "x"}, 2, "--lg"},
      {XPACK_BINARY, {"install", PathOf("p.xpk"), "--components", "1,z"}, 2, "--components"},
      {UNINSTALL_BINARY, {}, 2, "no undo log given"},
      {UNINSTALL_BINARY, {"--bogus"}, 2, "unexpected argument"},
      {UNINSTALL_BINARY,
       {"--silent", "/file:\"" + PathOf("missing.log") + "\""},
       1,
       PathOf("missing.log")},
  };
  for (const Case& c : cases) {
    const ToolResult r = RunTool(c.program, c.args);
    EXPECT_EQ(r.ExitCode, c.exit) << c.args.front() << ": " << r.Err;
    EXPECT_NE(r.Err.find(c.inError), std::string::npos) << r.Err;
  }
  // Neither the rejected --threads 0 build nor the failing bad.xml build may leave an output file
  // behind.
  EXPECT_FALSE(fs::exists(dir_ / "x.xpk"));
  // --help is not treated as a mistake: it exits 0 and prints the /file: form on stdout.
  const ToolResult help = RunTool(UNINSTALL_BINARY, {"--help"});
  EXPECT_EQ(help.ExitCode, 0);
  EXPECT_NE(help.Out.find("/file:"), std::string::npos);
}

// xpack install shows its messages in the install language, English when
// there is no table for it.
TEST_F(PackageToolsTest, InstallMessagesComeInTheInstallLanguage) {
  // a.txt is installed as a file, so the folder a.txt/sub beneath it cannot be created. eoShow
  // makes that failure a shown message rather than an abort.
  WriteFile(dir_ / "fails.xml",
            "<?xml version=\"1.0\"?>\n<package>\n"
            "<i type=\"TXUIFileItem\" source=\"a.txt\">"
            "<p name=\"FileName\">&lt;install&gt;a.txt</p></i>\n"
            "<i type=\"TXUIFolderItem\"><p name=\"ErrorOptions\">eoShow</p>"
            "<p name=\"FolderName\">&lt;install&gt;a.txt/sub</p></i>\n</package>\n");
  ASSERT_EQ(RunTool(XPACK_BINARY, {"build", PathOf("fails.xml"), "-o", PathOf("f.xpk")}).ExitCode,
            0);
  // <install> resolves to the --dir folder, so the message names target/a.txt/sub under the test
  // directory.
  const std::string folder = (dir_ / "target" / "a.txt" / "sub").string();
  // The first and third language values expect the same English text; the second expects the text
  // from its own table.
  const std::pair<std::string, std::string> cases[] = {
      {"9", "The folder " + folder + " could not be created."},
      {"26", "Mapu " + folder + " nije moguće stvoriti."},
      {"7", "The folder " + folder + " could not be created."},
  };
  for (const auto& [lg, text] : cases) {
    const ToolResult r =
        RunTool(XPACK_BINARY, {"install", PathOf("f.xpk"), "--dir", PathOf("target"), "--lg", lg});
    EXPECT_EQ(r.ExitCode, 0) << r.Err;  // eoShow: the run goes on
    EXPECT_NE(r.Err.find("\"" + text + "\""), std::string::npos) << lg << ": " << r.Err;
  }
}

// Without --silent the uninstaller asks first; no answer (empty input) is no.
TEST_F(PackageToolsTest, UninstallAsksUnlessSilent) {
  ASSERT_EQ(RunTool(XPACK_BINARY, {"build", PathOf("m.xml"), "-o", PathOf("p.xpk")}).ExitCode, 0);
  // This description turns logging on for the application entry, places its log under <ui> and
  // gives the folder item an undo record, so installing it produces an undo log.
  WriteFile(dir_ / "log.xml",
            "<?xml version=\"1.0\"?>\n<package>\n<o name=\"AppItems\"><i name=\"\">"
            "<p name=\"optSaveLog\">True</p><p name=\"Title\">Tool test</p>"
            "<p name=\"UILog\">&lt;ui&gt;tool.log</p></i></o>\n"
            "<i type=\"TXUIFolderItem\"><p name=\"SaveUndo\">True</p>"
            "<p name=\"FolderName\">&lt;install&gt;</p></i>\n</package>\n");
  ASSERT_EQ(RunTool(XPACK_BINARY, {"build", PathOf("log.xml"), "-o", PathOf("l.xpk")}).ExitCode, 0);
  const fs::path target = dir_ / "installed";
  ASSERT_EQ(RunTool(XPACK_BINARY, {"install", PathOf("l.xpk"), "--dir", target.string()}).ExitCode,
            0);
  // <ui>tool.log is expected to land in Programs/Uninstall Information under HOME.
  const fs::path log = fs::path(std::getenv("HOME")) / "Programs/Uninstall Information/tool.log";
  ASSERT_TRUE(fs::exists(log));

  // Without --silent the uninstaller asks on stdout and gets no answer, so it exits 1 and leaves
  // both the installed folder and the log in place.
  const ToolResult asked = RunTool(UNINSTALL_BINARY, {"/file:" + log.string()});
  EXPECT_EQ(asked.ExitCode, 1);
  EXPECT_NE(asked.Out.find("Tool test"), std::string::npos) << "the question names the product";
  EXPECT_NE(asked.Err.find("not confirmed"), std::string::npos);
  EXPECT_TRUE(fs::exists(target));
  EXPECT_TRUE(fs::exists(log));

  // With --silent it asks nothing, removes the folder it recorded, and then removes the log
  // itself.
  const ToolResult removed = RunTool(UNINSTALL_BINARY, {"--silent", "/file:" + log.string()});
  EXPECT_EQ(removed.ExitCode, 0) << removed.Err;
  EXPECT_FALSE(fs::exists(target));
  EXPECT_FALSE(fs::exists(log));
}

// Started from the desktop (a display, no terminal), an uninstaller whose
// undo log cannot be read must say so in a box, not end with a line on a
// console nobody sees. On the offscreen platform nobody answers the box, so
// the process stays until the test stops it; ending on its own is the fault.
TEST_F(PackageToolsTest, UnreadableLogWithADisplayIsShownNotJustPrinted) {
  const fs::path err = dir_ / "uninstall.err";
  const std::string log = PathOf("gone.log");
  const std::string file = "/file:" + log;
  // The three overrides go first. The loop then copies every other inherited variable and drops
  // the inherited DISPLAY, QT_QPA_PLATFORM and HOME, so each of these appears only once.
  std::vector<std::string> env = {"DISPLAY=:velmora-test", "QT_QPA_PLATFORM=offscreen",
                                  std::string("HOME=") + std::getenv("HOME")};
  for (char** e = environ; *e; ++e) {
    const std::string var = *e;
    if (!var.starts_with("DISPLAY=") && !var.starts_with("QT_QPA_PLATFORM=") &&
        !var.starts_with("HOME="))
      env.push_back(var);
  }
  // envp points into the strings held by env, so env must stay unchanged until posix_spawn has
  // run.
  std::vector<char*> envp;
  for (std::string& e : env)
    envp.push_back(e.data());
  envp.push_back(nullptr);
  char* argv[] = {const_cast<char*>(UNINSTALL_BINARY), const_cast<char*>(file.c_str()), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // stdin and stdout go to /dev/null so the child has no terminal; stderr goes to a file the test
  // can poll.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, UNINSTALL_BINARY, &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ASSERT_EQ(rc, 0);

  // The console line comes first; from then on the box holds the process.
  const auto start = std::chrono::steady_clock::now();
  // Polls for up to 30 seconds for the console line naming the log. If that line never comes, the
  // checks below still run and fail on the text.
  while (testing::ReadFile(err).find(log) == std::string::npos &&
         std::chrono::steady_clock::now() - start < 30s)
    std::this_thread::sleep_for(20ms);
  int status = 0;
  pid_t ended = 0;
  const auto printed = std::chrono::steady_clock::now();
  // Once the line is printed, the child gets 3 seconds. waitpid with WNOHANG returns 0 while the
  // child still runs and its pid once it has ended.
  while ((ended = waitpid(pid, &status, WNOHANG)) == 0 &&
         std::chrono::steady_clock::now() - printed < 3s)
    std::this_thread::sleep_for(20ms);
  // A child still running here is the expected case, held by the box. The test ends it with
  // SIGTERM and reaps it so that no child outlives the test.
  if (ended == 0) {
    kill(pid, SIGTERM);
    waitpid(pid, &status, 0);
  }
  const std::string printedText = testing::ReadFile(err);
  EXPECT_NE(printedText.find("cannot read the undo log " + log), std::string::npos) << printedText;
  EXPECT_EQ(ended, 0) << "ended on its own with only a console line: " << printedText;
}

}  // namespace
}  // namespace velmora
