// The demo package installed and uninstalled as a user does it: xpack install,
// then the uninstaller started from the command line its uninstall entry
// holds. Everything runs in the test's own HOME.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/ClassInfo.h"
#include "install/PackageFiler.h"
#include "install/UninstallRegistration.h"
#include "platform/Registry.h"
#include "support/RunTool.h"
#include "support/TempHome.h"

namespace velmora {
namespace {
namespace fs = std::filesystem;
using testing::ReadFile;
using testing::RunTool;
using testing::ToolResult;

const std::string kProductKey = "Software\\Velmora";
const std::string kSettingsKey = "Software\\Velmora\\5.3";
const std::string kValidator = "/usr/bin/desktop-file-validate";

fs::path Home() {
  return std::getenv("HOME");
}

std::string UninstallKey(const std::string& name) {
  return std::string(kUninstallKey) + "\\" + name;
}

std::vector<std::string> UninstallKeys() {
  TNxRegistry registry(KEY_READ);
  if (!registry.OpenKeyReadOnly(std::string(kUninstallKey))) return {};
  return registry.GetKeyNames();
}

std::string ReadString(const std::string& key, const std::string& name) {
  TNxRegistry registry(KEY_READ);
  if (!registry.OpenKeyReadOnly(key) || !registry.ValueExists(name)) return "<missing>";
  return registry.ReadString(name);
}

bool ValueExists(const std::string& key, const std::string& name) {
  TNxRegistry registry(KEY_READ);
  return registry.OpenKeyReadOnly(key) && registry.ValueExists(name);
}

ToolResult Install(const std::vector<std::string>& extra = {}) {
  std::vector<std::string> args = {"install", DEMO_PACKAGE};
  args.insert(args.end(), extra.begin(), extra.end());
  return RunTool(XPACK_BINARY, args);
}

// Runs the command line of an uninstall entry as the system would: the
// quoted program, then "/file:" and the log without its quotes.
ToolResult Uninstall(const std::string& command) {
  const size_t end = command.find('"', 1);
  EXPECT_EQ(command.front(), '"');
  EXPECT_NE(end, std::string::npos);
  return RunTool(command.substr(1, end - 1),
                 {"--silent", "/file:" + LogOfUninstallCommand(command)});
}

class DemoInstallTest : public ::testing::Test {
 protected:
  void SetUp() override { RegisterPackageClasses(); }

  fs::path folder_ = Home() / "Programs" / "Velmora 5.3";
  fs::path information_ = Home() / "Programs" / "Uninstall Information";
  fs::path desktop_ = Home() / "Desktop" / "Velmora 5.3.desktop";
  fs::path group_ = fs::path(std::getenv("XDG_DATA_HOME")) / "applications" / "Velmora 5.3";
};

TEST_F(DemoInstallTest, InstallThenUninstallLeavesNothing) {
  const ToolResult installed = Install({"--log", (Home() / "install.log").string()});
  ASSERT_EQ(installed.ExitCode, 0) << installed.Err;

  // Files, the text file in the install language, the INI entry, the
  // optional component (selected by default) and a program that runs.
  for (const char* name : {"velmora", "velmora-uninstall", "README.txt", "LICENSE.txt",
                           "velmora.ini", "samples/welcome.vmd"})
    EXPECT_TRUE(fs::is_regular_file(folder_ / name)) << name;
  EXPECT_NE(ReadFile(folder_ / "LICENSE.txt").find("demo licence"), std::string::npos);
  EXPECT_NE(ReadFile(folder_ / "velmora.ini").find("Language=en"), std::string::npos);
  const ToolResult product = RunTool((folder_ / "velmora").string(), {"--version"});
  EXPECT_EQ(product.ExitCode, 0);
  EXPECT_EQ(product.Out, "Velmora 5.3\n");

  // Shortcuts: a valid desktop entry in the program group and on the desktop.
  const fs::path groupLink = group_ / "Velmora 5.3.desktop";
  for (const fs::path& link : {groupLink, desktop_}) {
    ASSERT_TRUE(fs::is_regular_file(link)) << link;
    EXPECT_NE(ReadFile(link).find((folder_ / "velmora").string()), std::string::npos);
    if (fs::exists(kValidator)) {
      const ToolResult valid = RunTool(kValidator, {link.string()});
      EXPECT_EQ(valid.ExitCode, 0) << link << ": " << valid.Out << valid.Err;
    }
  }

  // Registry values of several types and the Run value.
  {
    TNxRegistry registry(KEY_READ);
    ASSERT_TRUE(registry.OpenKeyReadOnly(kSettingsKey));
    EXPECT_EQ(registry.ReadString("InstallPath"), folder_.string() + "/");
    EXPECT_EQ(registry.ReadInteger("Build"), 5301);
    EXPECT_TRUE(registry.ReadBool("ShowTips"));
    EXPECT_DOUBLE_EQ(registry.ReadFloat("Zoom"), 1.25);
    EXPECT_GT(registry.ReadDateTime("Installed").Value, 40000);
  }
  EXPECT_EQ(ReadString(std::string(kRunKey), "Velmora"),
            "\"" + (folder_ / "velmora").string() + "\" --tray");

  // The uninstall entry and the log its command line names.
  EXPECT_EQ(UninstallKeys(), std::vector<std::string>{"Velmora"});
  const std::string key = UninstallKey("Velmora");
  EXPECT_EQ(ReadString(key, "DisplayName"), "Velmora 5.3");
  EXPECT_EQ(ReadString(key, "DisplayVersion"), "5.3");
  EXPECT_EQ(ReadString(key, "Publisher"), "Velmora Software");
  EXPECT_EQ(ReadString(key, "Comments"), "Installation folder: " + folder_.string() +
                                             "/\r\nThe demo product of the Velmora installer.");
  const std::string command = ReadString(key, "UninstallString");
  const std::string log = LogOfUninstallCommand(command);
  EXPECT_EQ(command, UninstallCommand((folder_ / "velmora-uninstall").string(), log));
  EXPECT_EQ(fs::path(log).parent_path(), information_ / "Velmora");
  auto undo = New<TXUndo>();
  ASSERT_TRUE(LoadUndoLogFile(log, *undo));
  EXPECT_EQ(undo->AppItems().First().UILog, log);
  ASSERT_GT(undo->Items().Count(), 20);
  const auto* own =
      dynamic_cast<const TXUIDelFileItem*>(undo->Items().Items(undo->Items().Count() - 1));
  ASSERT_NE(own, nullptr) << "the log's own deletion comes last";
  EXPECT_EQ(own->FileName, log);
  EXPECT_TRUE(own->IsUndo);

  const ToolResult removed = Uninstall(command);
  EXPECT_EQ(removed.ExitCode, 0) << removed.Out << removed.Err;
  EXPECT_FALSE(fs::exists(folder_));
  EXPECT_FALSE(fs::exists(information_)) << "log, its folder and Uninstall Information";
  EXPECT_FALSE(fs::exists(desktop_));
  EXPECT_FALSE(fs::exists(group_));
  TNxRegistry registry(KEY_READ);
  EXPECT_FALSE(registry.KeyExists(kProductKey));
  EXPECT_FALSE(registry.KeyExists(key));
  EXPECT_FALSE(ValueExists(std::string(kRunKey), "Velmora"));
}

// A second installation in another folder gets a key of its own; installing
// again into the first folder takes that installation's key again.
TEST_F(DemoInstallTest, InstallationsInOtherFoldersRegisterApart) {
  const fs::path first = Home() / "first";
  const fs::path second = Home() / "second";
  ASSERT_EQ(Install({"--dir", first.string()}).ExitCode, 0);
  ASSERT_EQ(Install({"--dir", second.string()}).ExitCode, 0);
  EXPECT_EQ(UninstallKeys(), (std::vector<std::string>{"Velmora", "Velmora_i1"}));
  const std::string firstCommand = ReadString(UninstallKey("Velmora"), "UninstallString");
  const std::string secondCommand = ReadString(UninstallKey("Velmora_i1"), "UninstallString");
  EXPECT_NE(firstCommand.find((first / "velmora-uninstall").string()), std::string::npos);
  EXPECT_NE(secondCommand.find((second / "velmora-uninstall").string()), std::string::npos);
  EXPECT_NE(LogOfUninstallCommand(firstCommand), LogOfUninstallCommand(secondCommand));

  ASSERT_EQ(Install({"--dir", first.string()}).ExitCode, 0);
  EXPECT_EQ(UninstallKeys(), (std::vector<std::string>{"Velmora", "Velmora_i1"}));
  EXPECT_EQ(ReadString(UninstallKey("Velmora"), "UninstallString"), firstCommand);

  // The second installation goes first and finds all of its own; the first
  // then finds the shortcuts and settings they shared already gone.
  const ToolResult removed = Uninstall(secondCommand);
  EXPECT_EQ(removed.ExitCode, 0) << removed.Err;
  const ToolResult last = Uninstall(firstCommand);
  EXPECT_EQ(last.ExitCode, 0) << last.Err;
  EXPECT_EQ(UninstallKeys(), std::vector<std::string>{});
  EXPECT_FALSE(fs::exists(first));
  EXPECT_FALSE(fs::exists(second));
  EXPECT_FALSE(fs::exists(information_));
}

// An uninstall that cannot finish (the user keeps a file in the program's
// folder) keeps the log with the records that are left, the uninstall entry
// and the uninstaller it starts; once the folder is free, the same entry
// removes the rest.
TEST_F(DemoInstallTest, AnIncompleteUninstallCanBeRunAgain) {
  ASSERT_EQ(Install().ExitCode, 0);
  const std::string key = UninstallKey("Velmora");
  const std::string command = ReadString(key, "UninstallString");
  const std::string log = LogOfUninstallCommand(command);
  testing::WriteFile(folder_ / "notes.txt", "mine");

  const ToolResult first = Uninstall(command);
  EXPECT_EQ(first.ExitCode, 1);
  EXPECT_NE(first.Err.find("not undone: TXUIDelFolderItem " + folder_.string()), std::string::npos)
      << first.Err;
  EXPECT_NE(first.Err.find(log + " is kept"), std::string::npos) << first.Err;
  EXPECT_EQ(ReadFile(folder_ / "notes.txt"), "mine");
  EXPECT_FALSE(fs::exists(folder_ / "velmora"));
  EXPECT_FALSE(fs::exists(desktop_));
  EXPECT_TRUE(fs::exists(folder_ / "velmora-uninstall"));
  EXPECT_EQ(ReadString(key, "UninstallString"), command);
  EXPECT_EQ(ReadString(key, "DisplayName"), "Velmora 5.3");
  auto left = New<TXUndo>();
  ASSERT_TRUE(LoadUndoLogFile(log, *left));
  for (int32_t i = 0; i < left->Items().Count(); ++i) {
    const TXUICustomItem* record = left->Items().Items(i);
    const auto* reg = dynamic_cast<const TXUICustomRegItem*>(record);
    const std::string text = record->GetItemText();
    const bool expected = text == folder_.string() + "/" ||
                          text == (folder_ / "velmora-uninstall").string() || text == log ||
                          (reg && reg->KeyName == key);
    EXPECT_TRUE(expected) << "left in the log: " << record->ClassName() << " "
                          << record->GetItemText();
  }

  fs::remove(folder_ / "notes.txt");
  const ToolResult second = Uninstall(command);
  EXPECT_EQ(second.ExitCode, 0) << second.Err;
  EXPECT_FALSE(fs::exists(folder_));
  EXPECT_FALSE(fs::exists(information_));
  TNxRegistry registry(KEY_READ);
  EXPECT_FALSE(registry.KeyExists(key));
}

}  // namespace
}  // namespace velmora
