/*
 * Tests the undo log and uninstall registration: choosing the uninstall key name, building and
 * parsing the uninstall command line, appending registration items to an install script, merging
 * undo records, saving logs to disk, and cleaning the run key. Registry values are read and
 * written through TNxRegistry under HKEY_CURRENT_USER, and log files go in a folder under HOME. A
 * TempHome gives a test or a single case a fresh home, so registry state written earlier is not
 * seen. SetUp resets the install context and creates the log folder before each test.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "core/ErrorState.h"
#include "install/InstallContext.h"
#include "install/PackageFiler.h"
#include "install/UndoLog.h"
#include "install/UninstallRegistration.h"
#include "platform/Registry.h"
#include "support/TempHome.h"

namespace velmora {
namespace {
namespace fs = std::filesystem;

class UndoLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterPackageClasses();
    RegisterPathExpanders();
    ResetInstallContext();
    InstallContext().InstallLgID = 9;
    // Logs go in $HOME/ui, so the test environment must set HOME.
    folder_ = fs::path(std::getenv("HOME")) / "ui";
    fs::create_directories(folder_);
  }
  std::string PathOf(const std::string& name) const { return (folder_ / name).string(); }

  fs::path folder_;
};

// Builds a path under the uninstall key, using a backslash as the separator between key names.
std::string UninstallPath(const std::string& name) {
  return std::string(kUninstallKey) + "\\" + name;
}

// An ASSERT inside a void helper returns only from the helper, so a failed OpenKey skips this
// write but does not stop the calling test.
void WriteValue(HKEY root, const std::string& key, const std::string& name,
                const std::string& value) {
  TNxRegistry registry;
  registry.SetRootKey(root);
  ASSERT_TRUE(registry.OpenKey(key, true));
  registry.WriteString(name, value);
}

// Returns "<missing>" when the key or the value is absent, so tests can tell a deleted value apart
// from one that is present but empty.
std::string ReadValue(HKEY root, const std::string& key, const std::string& name) {
  TNxRegistry registry(KEY_READ);
  registry.SetRootKey(root);
  if (!registry.OpenKeyReadOnly(key) || !registry.ValueExists(name)) return "<missing>";
  return registry.ReadString(name);
}

// Collects the file names of file records in log order; records of other classes, such as
// registry-value deletions, are left out.
std::vector<std::string> FileNames(const TXUndo& log) {
  std::vector<std::string> names;
  for (int32_t i = 0; i < log.Items().Count(); ++i) {
    if (const auto* f = dynamic_cast<const TXUICustomFileItem*>(log.Items().Items(i)))
      names.push_back(f->FileName);
  }
  return names;
}

// Builds an undo log holding one delete-file record per name, in the order given, each with error
// option eoIgnore.
std::unique_ptr<TXUndo> LogOf(std::initializer_list<std::string> files) {
  auto log = New<TXUndo>();
  for (const std::string& f : files)
    log->Add(TXUIDelFileItem::Make(f, eoIgnore));
  return log;
}

// The key an installation registers under: its title, a key that already
// names the same log whatever its suffix, or the first free "_iN"; existing
// keys count whatever their letter case.
TEST_F(UndoLogTest, UninstallKeyNameReusesOrCounts) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> existing;  // key, log it names
    std::string expected;
  };
  // mine is the log this installation writes; an existing key whose UninstallString names this log
  // is this installation's own key.
  const std::string mine = "/home/u/ui/Velmora.log";
  const std::vector<Case> cases = {
      {"first installation", {}, "Velmora"},
      {"title taken by another log", {{"Velmora", "/other/a.log"}}, "Velmora_i1"},
      {"taken in other letter case", {{"VELMORA", "/other/a.log"}}, "Velmora_i1"},
      {"third installation",
       {{"Velmora", "/other/a.log"}, {"Velmora_i1", "/other/b.log"}},
       "Velmora_i2"},
      {"reinstall reuses its own key",
       {{"Velmora", "/other/a.log"}, {"Velmora_i1", mine}},
       "Velmora_i1"},
      {"own key found whatever its suffix",
       {{"Velmora", "/other/a.log"}, {"Velmora_i7", mine}},
       "Velmora_i7"},
      {"other titles are not candidates", {{"Velmora2", "/other/a.log"}}, "Velmora"},
      {"a key without a command line is taken", {{"Velmora", ""}}, "Velmora_i1"},
  };
  // Each case gets a fresh TempHome so that keys from the previous case are gone. Every key gets a
  // DisplayName, but only keys with a log get an UninstallString; the last case shows that a key
  // without one still counts as taken. Traced: with Velmora and Velmora_i1 both naming other logs,
  // the third installation gets Velmora_i2.
  for (const Case& c : cases) {
    testing::TempHome home;
    std::vector<std::string> names;
    for (const auto& [name, log] : c.existing) {
      WriteValue(HKEY_CURRENT_USER, UninstallPath(name), "DisplayName", "x");
      if (!log.empty())
        WriteValue(HKEY_CURRENT_USER, UninstallPath(name), "UninstallString",
                   UninstallCommand("/opt/V/velmora-uninstall", log));
      names.push_back(name);
    }
    EXPECT_EQ(ChooseUninstallKeyName("Velmora", mine, names, HKEY_CURRENT_USER), c.expected)
        << c.what;
  }
}

TEST_F(UndoLogTest, UninstallCommandLineRoundTrips) {
  // Both paths are quoted so that spaces survive. Parsing takes the quoted value after /file:, and
  // it returns empty when the closing quote or the /file: switch is missing.
  const std::string command = UninstallCommand("/opt/V 5/velmora-uninstall", "/u/ui/v m.log");
  EXPECT_EQ(command, "\"/opt/V 5/velmora-uninstall\" /file:\"/u/ui/v m.log\"");
  EXPECT_EQ(LogOfUninstallCommand(command), "/u/ui/v m.log");
  EXPECT_EQ(LogOfUninstallCommand("\"x\" /file:\"unterminated"), "");
  EXPECT_EQ(LogOfUninstallCommand("\"x\" -f \"a\""), "");
}

// The registration items: the key (shown on failure), ten string values in
// their order, and the log's own deletion as an undo copy; all with the
// entry's LogIdx, texts in the install language.
TEST_F(UndoLogTest, RegistrationAppendsKeyValuesAndLogDeletion) {
  // Under install language 26, Publisher takes its language-26 text. HelpLink has only a
  // language-9 text and still gets it, and the neutral Comments text follows the
  // installation-folder line.
  InstallContext().InstallLgID = 26;
  InstallContext().InstallFolder = "/opt/Velmora/";
  auto script = New<TXInstall>();
  script->Add(New<TXUIFolderItem>())->FolderName = "<install>";
  TXUIAppItem& entry = script->AppItems().First();
  entry.optSaveLog = true;
  entry.LogIdx = 2;
  entry.Title = "Velmora 5.3";
  entry.LogTitle = "Velmora";
  entry.Icon = "<install>velmora";
  entry.Version = "5.3";
  entry.Folder = "<install>";
  entry.UIExe = "<install>velmora-uninstall";
  entry.UILog = "<ui>Velmora.log";
  const auto addInfo = [&](const char* name, uint32_t lgid, const char* text) {
    TXStringItem* item = entry.UIInfo().Add();
    item->Name = name;
    item->LgID = lgid;
    item->s = text;
  };
  addInfo("Publisher", 9, "Velmora Ltd");
  addInfo("Publisher", 26, "Velmora d.o.o.");
  addInfo("Comments", 0, "Thanks");
  addInfo("HelpLink", 9, "https://velmora.example/help");

  auto log = New<TXUndo>();
  TXUIAppItem& logEntry = log->AppItems().First();
  // The log's entry copies the script's entry and then gets an absolute UILog. The expected values
  // below show that the script items keep the unexpanded "<ui>" and "<install>" paths.
  logEntry.Assign(&entry);
  logEntry.UILog = "/home/u/ui/Velmora.log";
  RegisterUninstall(*script, entry, *log, {}, HKEY_CURRENT_USER);

  // One folder item added above, one key item, ten values and one log deletion, so the
  // registration items start at index 1.
  ASSERT_EQ(script->Items().Count(), 1 + 1 + 10 + 1);
  const std::string key = UninstallPath("Velmora");
  const auto* keyItem = dynamic_cast<TXUIRegKeyItem*>(script->Items().Items(1));
  ASSERT_NE(keyItem, nullptr);
  EXPECT_EQ(keyItem->KeyName, key);
  EXPECT_EQ(keyItem->ErrorOptions, eoShow);
  EXPECT_TRUE(keyItem->SaveUndo);
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"DisplayName", "Velmora 5.3"},
      {"DisplayIcon", "<install>velmora"},
      {"DisplayVersion", "5.3"},
      {"Publisher", "Velmora d.o.o."},
      {"URLInfoAbout", ""},
      {"URLUpdateInfo", ""},
      {"HelpLink", "https://velmora.example/help"},
      {"Contact", ""},
      {"Comments", "Installation folder: /opt/Velmora/\r\nThanks"},
      {"UninstallString", "\"<install>velmora-uninstall\" /file:\"<ui>Velmora.log\""},
  };
  for (size_t i = 0; i < expected.size(); ++i) {
    const auto* value = dynamic_cast<TXUIRegValItem*>(script->Items().Items(2 + int32_t(i)));
    ASSERT_NE(value, nullptr) << i;
    EXPECT_EQ(value->ValueName, expected[i].first);
    EXPECT_EQ(value->Value, expected[i].second) << expected[i].first;
    EXPECT_EQ(value->KeyName, key);
    EXPECT_EQ(value->ValueType, optrString);
    EXPECT_EQ(value->ErrorOptions, eoIgnore);
    EXPECT_EQ(value->Section, isReg);
    EXPECT_TRUE(value->SaveUndo);
  }
  // Index 12 is 1 + 1 + 10, the item just after the last value.
  const auto* deleteLog = dynamic_cast<TXUIDelFileItem*>(script->Items().Items(12));
  ASSERT_NE(deleteLog, nullptr);
  EXPECT_EQ(deleteLog->FileName, "<ui>Velmora.log");
  EXPECT_TRUE(deleteLog->IsUndo);
  EXPECT_EQ(deleteLog->Section, isFile);
  // Starts at 1 because the folder item at index 0 was not added by registration and keeps its own
  // LogIdx.
  for (int32_t i = 1; i < script->Items().Count(); ++i)
    EXPECT_EQ(script->Items().Items(i)->LogIdx, 2) << i;
}

TEST_F(UndoLogTest, RegistrationOnlyWhereItBelongs) {
  auto script = New<TXInstall>();
  TXUIAppItem& entry = script->AppItems().First();
  entry.Title = "Velmora 5.3";
  entry.LogTitle = "Velmora";
  entry.UILog = "/u/v.log";
  auto log = New<TXUndo>();
  log->AppItems().First().UILog = "/u/v.log";

  // optSaveLog is still false here, and card mode below also blocks registration, so both calls
  // must leave the script untouched.
  RegisterUninstall(*script, entry, *log, {}, HKEY_CURRENT_USER);
  EXPECT_EQ(script->Items().Count(), 0) << "without optSaveLog";

  entry.optSaveLog = true;
  InstallContext().InstallConditions.Include(cdCardMode);
  RegisterUninstall(*script, entry, *log, {}, HKEY_CURRENT_USER);
  EXPECT_EQ(script->Items().Count(), 0) << "in card mode";
  InstallContext().InstallConditions.Exclude(cdCardMode);

  // With no LogTitle, the key is named after Title. There is no folder item in this script, so the
  // count is 1 key + 10 values + 1 deletion = 12.
  entry.LogTitle = "";
  RegisterUninstall(*script, entry, *log, {}, HKEY_CURRENT_USER);
  ASSERT_EQ(script->Items().Count(), 12);
  EXPECT_EQ(static_cast<TXUICustomRegItem*>(script->Items().Items(0))->KeyName,
            UninstallPath("Velmora 5.3"));

  script->Items().Clear();
  // A title of one space yields no key item, but the log's deletion record is still appended.
  entry.Title = " ";
  RegisterUninstall(*script, entry, *log, {}, HKEY_CURRENT_USER);
  ASSERT_EQ(script->Items().Count(), 1) << "no key may be the Uninstall key itself";
  EXPECT_NE(dynamic_cast<TXUIDelFileItem*>(script->Items().Items(0)), nullptr);
}

TEST_F(UndoLogTest, MergeKeepsEarlierRecordsFirstAndEachOnce) {
  auto log = LogOf({"B", "C"});
  auto earlier = LogOf({"A", "B", "D", "A"});
  // Traced: earlier {A, B, D, A} against {B, C}. B is already in the log, so it is dropped; the
  // duplicate A keeps its later place; the result is D, A ahead of B, C. The records move out of
  // earlier, which ends empty.
  MergeUndoRecords(*log, *earlier);
  EXPECT_EQ(FileNames(*log), (std::vector<std::string>{"D", "A", "B", "C"}));
  EXPECT_EQ(earlier->Items().Count(), 0);

  auto simple = LogOf({"B", "C"});
  auto before = LogOf({"A", "B"});
  MergeUndoRecords(*simple, *before);
  EXPECT_EQ(FileNames(*simple), (std::vector<std::string>{"A", "B", "C"}));

  // Records of another class with the same file name are different records.
  auto mixed = LogOf({"A"});
  auto other = New<TXUndo>();
  auto rename = New<TXUIRenameFileItem>();
  rename->FileName = "A";
  other->Add(std::move(rename));
  // A rename record and a delete record for the same file count as different records, so both are
  // kept.
  MergeUndoRecords(*mixed, *other);
  EXPECT_EQ(mixed->Items().Count(), 2);
}

TEST_F(UndoLogTest, SaveMergesWithTheLogOnDisk) {
  auto first = LogOf({"A", "B"});
  first->AppItems().First().UILog = PathOf("v.log");
  ASSERT_TRUE(SaveUndoLog(*first)) << LastErrorText();
  auto second = LogOf({"B", "C"});
  second->AppItems().First().UILog = PathOf("v.log");
  // The second save reads the first log from disk and merges it, so B appears only once in the
  // result.
  ASSERT_TRUE(SaveUndoLog(*second)) << LastErrorText();

  auto loaded = New<TXUndo>();
  ASSERT_TRUE(LoadUndoLogFile(PathOf("v.log"), *loaded));
  EXPECT_EQ(FileNames(*loaded), (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1)
      << "no temporary file left beside the log";

  auto nowhere = LogOf({"A"});
  // A log with no UILog, or with a relative one, cannot be saved, and nothing is written to the
  // working folder.
  EXPECT_FALSE(SaveUndoLog(*nowhere));
  nowhere->AppItems().First().UILog = "relative.log";
  EXPECT_FALSE(SaveUndoLog(*nowhere)) << "a log the uninstaller could not find";
  EXPECT_FALSE(fs::exists("relative.log"));

  // A log whose folder is missing gets its folder.
  auto deeper = LogOf({"A"});
  deeper->AppItems().First().UILog = PathOf("Uninstall Information/Velmora/v.log");
  // SaveUndoLog creates the missing folders on the path down to the log.
  EXPECT_TRUE(SaveUndoLog(*deeper)) << LastErrorText();
}

// An earlier log that cannot be read holds another installation's records:
// it stays as it is, this run's log goes beside it, and the uninstall entry,
// the entry and the log's own deletion record name the new file.
TEST_F(UndoLogTest, UnreadableEarlierLogIsKeptAndTheNewOneWrittenBeside) {
  const std::string old = PathOf("Velmora.log");
  const std::string damaged = "XXFQ damaged log that no filer reads";
  testing::WriteFile(old, damaged);
  // Velmora.log cannot be read and Velmora_1.log already exists, so the new log has to go to the
  // next free name, Velmora_2.log.
  testing::WriteFile(PathOf("Velmora_1.log"), "taken");
  const std::string key = UninstallPath("Velmora");
  WriteValue(HKEY_CURRENT_USER, key, "UninstallString",
             UninstallCommand("/opt/V/velmora-uninstall", old));

  auto log = LogOf({"/opt/V/velmora"});
  TXUIAppItem& entry = log->AppItems().First();
  entry.UILog = old;
  entry.UIExe = "/opt/V/velmora-uninstall";
  // FileNames skips this registry record; only the delete-file record that names the log itself
  // must follow the log to its new name.
  log->Add(TXUIDelRegValItem::Make(HKEY_CURRENT_USER, key, "UninstallString", eoIgnore, false));
  auto deleteLog = TXUIDelFileItem::Make(old, eoIgnore);
  deleteLog->IsUndo = true;
  log->Add(std::move(deleteLog));

  ASSERT_TRUE(SaveUndoLog(*log)) << LastErrorText();
  const std::string beside = PathOf("Velmora_2.log");
  EXPECT_EQ(testing::ReadFile(old), damaged);
  EXPECT_EQ(testing::ReadFile(PathOf("Velmora_1.log")), "taken");
  auto loaded = New<TXUndo>();
  ASSERT_TRUE(LoadUndoLogFile(beside, *loaded)) << LastErrorText();
  EXPECT_EQ(loaded->AppItems().First().UILog, beside);
  // Both the entry's UILog and the log's own deletion record now name the new file, and the
  // damaged and taken files keep their contents.
  EXPECT_EQ(FileNames(*loaded), (std::vector<std::string>{"/opt/V/velmora", beside}));
  EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, key, "UninstallString"),
            UninstallCommand("/opt/V/velmora-uninstall", beside));
}

TEST_F(UndoLogTest, CleanRunKeyRemovesOnlyValuesStartingDeletedFiles) {
  const std::string run(kRunKey);
  // Values that start with a file the log deletes are removed, quoted or not and in any letter
  // case. Helper only shares a prefix with the deleted path and Other only mentions it as an
  // argument, so both stay. Listed stays because the log deletes it through its own record.
  const std::vector<std::pair<std::string, std::string>> values = {
      {"Velmora", "\"/opt/Velmora/velmora\" --tray"}, {"VelmoraCase", "/OPT/VELMORA/VELMORA"},
      {"Helper", "/opt/Velmora/velmora-helper"},      {"Other", "/usr/bin/other --velmora"},
      {"Listed", "/opt/Velmora/velmora --from-log"},  {"Empty", ""},
  };
  for (const auto& [name, value] : values)
    WriteValue(HKEY_CURRENT_USER, run, name, value);
  {
    TNxRegistry registry;
    ASSERT_TRUE(registry.OpenKey(run, false));
    // Adds a value of another type to the run key; no check reads it, so cleaning only has to pass
    // over it.
    registry.WriteInteger("Number", 7);
  }
  // The empty file name in the log must not match the empty value, which is kept.
  auto log = LogOf({"/opt/Velmora/velmora", ""});
  log->Add(TXUIDelRegValItem::Make(HKEY_CURRENT_USER, run, "Listed", eoIgnore, false));
  CleanRunKey(*log);
  EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, run, "Velmora"), "<missing>");
  EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, run, "VelmoraCase"), "<missing>");
  EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, run, "Helper"), "/opt/Velmora/velmora-helper");
  EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, run, "Other"), "/usr/bin/other --velmora");
  EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, run, "Listed"), "/opt/Velmora/velmora --from-log")
      << "left to the log's own record";
  EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, run, "Empty"), "");

  // The fresh home has no run key at all, so cleaning has nothing to remove.
  testing::TempHome noRunKey;
  CleanRunKey(*log);
  TNxRegistry registry(KEY_READ);
  EXPECT_FALSE(registry.KeyExists(run)) << "cleaning never creates the key";
}

}  // namespace
}  // namespace velmora
