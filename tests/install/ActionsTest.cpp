/*
 * Tests the install steps that items carry out: writing, copying, renaming and deleting files and
 * folders, registry keys and values, program groups and shortcuts, programs, profile entries and
 * window messages. SetUp calls StartInstallTest before each test; each test builds an item, runs
 * it through ExecuteItem, and checks the result, the files or registry afterwards, LastErrorCode,
 * and the undo records the step returned. Undo records are items too and are run the same way, to
 * check that they take back only what the step made. Where an item asks the user, ScriptedDialogs
 * supplies the answers and records the questions.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "core/ErrorState.h"
#include "install/Execution.h"
#include "install/FileActions.h"
#include "install/FileVersion.h"
#include "install/InstallTestSupport.h"
#include "install/Scripts.h"
#include "platform/Files.h"
#include "platform/Registry.h"
#include "platform/Shell.h"
#include "platform/Windows.h"
#include "support/TempHome.h"

namespace velmora {
namespace {
namespace fs = std::filesystem;
using testing::ExecuteItem;
using testing::InHome;
using testing::ReadFile;
using testing::WriteFile;

class ActionsTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::StartInstallTest(); }

  // A file item that writes bytes to target with SaveUndo on; options choose the rule for an
  // existing file.
  static std::unique_ptr<TXUIFileItem> FileItem(const std::string& target, const std::string& bytes,
                                                TXUIFileOptions options = optfNone) {
    auto item = New<TXUIFileItem>();
    item->FileName = target;
    item->Options = options;
    item->SaveUndo = true;
    item->Data().DataStream().Write(bytes.data(), static_cast<int64_t>(bytes.size()));
    return item;
  }

  // The undo records as "class path" lines.
  static std::vector<std::string> Names(const TXUndoRecords& records) {
    std::vector<std::string> names;
    for (const auto& r : records)
      names.push_back(r->ClassName() + " " + r->GetItemText());
    return names;
  }
};

TEST_F(ActionsTest, IfNewerComparesFileVersions) {
  struct Case {
    const char* existing;
    const char* package;
    bool replaced;
  };
  const std::vector<Case> cases = {
      {"5.3.0.100", "5.3.0.100", false}, {"5.3.0.100", "5.3.0.101", true},
      {"5.3.0.100", "5.3.1.100", true},  {"5.3.1.100", "5.3.0.99", false},
      {"5.3.9.999", "5.4.0.1", true},
  };
  // One target file is reused; each case rewrites it with "old" and stamps the existing version.
  const std::string target = InHome("App/app.bin");
  for (const Case& c : cases) {
    WriteFile(target, "old");
    ASSERT_TRUE(WriteFileVersion(target, c.existing));
    auto item = FileItem(target, "new", optfIfNewer);
    item->Data().Version = c.package;
    const auto outcome = ExecuteItem(*item);
    EXPECT_EQ(outcome.ok, c.replaced) << c.existing << " <- " << c.package;
    EXPECT_EQ(ReadFile(target), c.replaced ? "new" : "old");
    // A replacement gives one undo record; a skipped file gives none and sets no error code.
    EXPECT_EQ(outcome.undo.size(), c.replaced ? 1u : 0u);
    EXPECT_EQ(LastErrorCode(), 0);
    if (c.replaced) {
      // The written file carries the package's version.
      EXPECT_EQ(TFileVersion::FromFile(target), TFileVersion::FromText(c.package));
    }
  }
}

// Without a version on either side the time stamps decide; a missing time
// lets the file through.
TEST_F(ActionsTest, IfNewerWithoutVersionsComparesTimes) {
  const std::string target = InHome("App/readme.txt");
  struct Case {
    double existing;
    double package;
    bool replaced;
  };
  // The existing time 45000.5 against package times: an older package is skipped, an equal or
  // newer one replaces, and 0 counts as a missing time that lets the file through.
  const std::vector<Case> cases = {
      {45000.5, 45000.25, false},
      {45000.5, 45000.5, true},
      {45000.5, 45000.75, true},
      {45000.5, 0, true},
  };
  for (const Case& c : cases) {
    WriteFile(target, "old");
    // No version is written here, so the times alone decide.
    ASSERT_TRUE(SetFileLastWriteTime(target, TDateTime{c.existing}));
    auto item = FileItem(target, "new", optfIfNewer);
    item->Data().TimeStamp = TDateTime{c.package};
    EXPECT_EQ(ExecuteItem(*item).ok, c.replaced) << c.package;
    EXPECT_EQ(ReadFile(target), c.replaced ? "new" : "old");
  }
}

TEST_F(ActionsTest, FailIfExistsKeepsTheFileSilently) {
  const std::string target = InHome("App/a.cfg");
  WriteFile(target, "mine");
  auto item = FileItem(target, "theirs", optfFailIfExists);
  // optfFailIfExists: false, but with no error code and no undo, and the user's file is kept.
  const auto outcome = ExecuteItem(*item);
  EXPECT_FALSE(outcome.ok);
  EXPECT_TRUE(outcome.undo.empty());
  EXPECT_EQ(LastErrorCode(), 0);
  EXPECT_EQ(ReadFile(target), "mine");
}

TEST_F(ActionsTest, ReadOnlyFilesAreReplacedAndDeleted) {
  const std::string target = InHome("App/ro.dat");
  WriteFile(target, "old");
  // The read-only attribute must not stop the write; the item's time stamp becomes the file's
  // write time.
  ASSERT_TRUE(SetFileAttributes(target, faReadOnly));
  auto item = FileItem(target, "new");
  item->Data().TimeStamp = TDateTime{45000.5};
  const auto outcome = ExecuteItem(*item);
  ASSERT_TRUE(outcome.ok);
  EXPECT_EQ(ReadFile(target), "new");
  EXPECT_EQ(GetFileLastWriteTime(target).Value, 45000.5);
  // The single undo record deletes the written file.
  ASSERT_EQ(Names(outcome.undo), std::vector<std::string>{"TXUIDelFileItem " + target});

  // Read-only again, yet the undo deletes it; a second run finds nothing and still succeeds.
  ASSERT_TRUE(SetFileAttributes(target, faReadOnly));
  EXPECT_TRUE(ExecuteItem(*outcome.undo[0]).ok);
  EXPECT_FALSE(fs::exists(target));
  EXPECT_TRUE(ExecuteItem(*outcome.undo[0]).ok);  // gone already: nothing to do
}

TEST_F(ActionsTest, HelpFilesTakeTheirIndexFilesAlong) {
  // For an upper- and a lower-case .hlp extension alike, deleting a help file also deletes its
  // .GID and .FTS files, and succeeds though the help file itself does not exist.
  for (const char* help : {"Help/app.HLP", "Help/low.hlp"}) {
    const fs::path file = InHome(help);
    const fs::path gid = fs::path(file).replace_extension(".GID");
    const fs::path fts = fs::path(file).replace_extension(".FTS");
    WriteFile(gid, "g");
    WriteFile(fts, "f");
    EXPECT_TRUE(DeleteInstallFile(file.string())) << help;  // the help file itself is missing
    EXPECT_FALSE(fs::exists(gid)) << help;
    EXPECT_FALSE(fs::exists(fts)) << help;
  }
  // Replacing a help file drops its index files, which describe the old one.
  WriteFile(InHome("Help/new.hlp"), "old help");
  // No .FTS file here; writing the new help file must still remove the .GID.
  WriteFile(InHome("Help/new.GID"), "g");
  EXPECT_TRUE(ExecuteItem(*FileItem(InHome("Help/new.hlp"), "new help")).ok);
  EXPECT_EQ(ReadFile(InHome("Help/new.hlp")), "new help");
  EXPECT_FALSE(fs::exists(InHome("Help/new.GID")));

  // A non-help file takes no .GID of the same stem along.
  WriteFile(InHome("Help/keep.txt"), "x");
  WriteFile(InHome("Help/keep.GID"), "x");
  EXPECT_TRUE(DeleteInstallFile(InHome("Help/keep.txt")));
  EXPECT_TRUE(fs::exists(InHome("Help/keep.GID")));
}

TEST_F(ActionsTest, OverwriteQuestionsAskAndUnattendedKeepsTheFile) {
  testing::ScriptedDialogs dialogs;
  testing::DialogsInUse use(dialogs);
  const std::string target = InHome("App/settings.ini");

  WriteFile(target, "mine");
  dialogs.answers = {TXAnswer::No};
  // Answered No: the step fails and the file keeps its content.
  EXPECT_FALSE(ExecuteItem(*FileItem(target, "new", optfConfirmOverwrite)).ok);
  EXPECT_EQ(ReadFile(target), "mine");
  ASSERT_EQ(dialogs.asked.size(), 1u);
  // A Yes/No question with Yes preselected and a question icon, whose text names the file.
  EXPECT_EQ(dialogs.asked[0].Buttons, TXButtons::YesNo);
  EXPECT_EQ(dialogs.asked[0].Default, TXAnswer::Yes);
  EXPECT_EQ(dialogs.asked[0].Icon, TXDialogIcon::Question);
  EXPECT_NE(dialogs.asked[0].Text.find(target), std::string::npos);

  dialogs.answers = {TXAnswer::Yes};
  // Answered Yes: the file is overwritten.
  EXPECT_TRUE(ExecuteItem(*FileItem(target, "new", optfConfirmOverwrite)).ok);
  EXPECT_EQ(ReadFile(target), "new");

  // Nobody to ask: the file stays.
  WriteFile(target, "mine");
  // No answer is given for this question, so the file stays, as in an unattended run.
  EXPECT_FALSE(ExecuteItem(*FileItem(target, "new", optfConfirmOverwrite)).ok);
  EXPECT_EQ(ReadFile(target), "mine");

  // An older package file asks first under optfConfirmIfOlder.
  ASSERT_TRUE(WriteFileVersion(target, "5.3.0.10"));
  auto older = FileItem(target, "older", optfConfirmIfOlder);
  older->Data().Version = "5.3.0.9";
  dialogs.asked.clear();
  dialogs.answers = {TXAnswer::Yes};
  EXPECT_TRUE(ExecuteItem(*older).ok);
  EXPECT_EQ(dialogs.asked.size(), 1u);
  EXPECT_EQ(ReadFile(target), "older");
}

TEST_F(ActionsTest, RenameAsksForAFreeNameAndRecordsIt) {
  testing::ScriptedDialogs dialogs;
  testing::DialogsInUse use(dialogs);
  const std::string target = InHome("App/a.txt");
  WriteFile(target, "mine");
  WriteFile(InHome("App/taken.txt"), "other");
  dialogs.answers = {TXAnswer::Rename};
  // Typed names in order: one already taken and one outside the folder are refused and asked
  // again; "b.txt" is free and inside the folder, so the bytes go there.
  dialogs.inputs = {"taken.txt", "../escape.txt", "b.txt"};
  auto item = FileItem(target, "new", optfRename);
  const auto outcome = ExecuteItem(*item);
  ASSERT_TRUE(outcome.ok);
  EXPECT_EQ(dialogs.asked[0].Buttons, TXButtons::RenameOverwriteCancel);
  // The input box is first offered the target's name without its folder.
  EXPECT_EQ(dialogs.offeredNames.front(), "a.txt");
  EXPECT_EQ(ReadFile(target), "mine");
  EXPECT_EQ(ReadFile(InHome("App/taken.txt")), "other");
  EXPECT_EQ(ReadFile(InHome("App/b.txt")), "new");
  EXPECT_FALSE(fs::exists(InHome("escape.txt")));
  // The undo record names the file actually written, not the original target.
  EXPECT_EQ(Names(outcome.undo),
            std::vector<std::string>{"TXUIDelFileItem " + InHome("App/b.txt")});

  // Cancelling the input box writes nothing.
  dialogs.answers = {TXAnswer::Rename};
  // A null input is a cancelled box: the step fails and the target stays.
  dialogs.inputs = {std::nullopt};
  EXPECT_FALSE(ExecuteItem(*FileItem(target, "new", optfRename)).ok);
  EXPECT_EQ(ReadFile(target), "mine");
}

TEST_F(ActionsTest, FailedWritesAndFoldersSetTheirErrorCodes) {
  // A plain file named blocker makes the folder path impossible: FolderNotCreated, with the path
  // as the error text.
  WriteFile(InHome("blocker"), "x");
  auto folder = New<TXUIFolderItem>();
  folder->FolderName = InHome("blocker/sub");
  EXPECT_FALSE(ExecuteItem(*folder).ok);
  EXPECT_EQ(LastErrorCode(), errc::FolderNotCreated);
  EXPECT_EQ(LastErrorText(), InHome("blocker/sub"));

  // A directory at the file's path: the write fails with FileNotWritten and leaves the directory.
  fs::create_directories(InHome("App/dir.bin"));
  auto file = FileItem(InHome("App/dir.bin"), "x");
  EXPECT_FALSE(ExecuteItem(*file).ok);
  EXPECT_EQ(LastErrorCode(), errc::FileNotWritten);
  EXPECT_EQ(LastErrorText(), InHome("App/dir.bin"));
  EXPECT_TRUE(fs::is_directory(InHome("App/dir.bin")));

  // Success clears the record; a folder that exists is success.
  folder->FolderName = InHome("App");
  // An existing folder counts as success and clears the earlier error.
  EXPECT_TRUE(ExecuteItem(*folder).ok);
  EXPECT_EQ(LastErrorCode(), 0);
}

// The copy walk recreates the tree and records exactly what it made, so
// the uninstall leaves what was there before and what the user saved later.
TEST_F(ActionsTest, CopyWalkRecordsOnlyWhatItMade) {
  WriteFile(InHome("src/a.txt"), "a");
  WriteFile(InHome("src/b.dat"), "b");
  WriteFile(InHome("src/sub/c.txt"), "c");
  WriteFile(InHome("src/sub/deeper/d.txt"), "d");
  WriteFile(InHome("dst/mine.txt"), "mine");  // there before the copy
  auto item = New<TXUICopyFilesItem>();
  item->SourceFolder = InHome("src");
  // dst exists already (mine.txt), so only what the walk creates below it is recorded; folder
  // records keep a trailing slash.
  item->FolderName = InHome("dst/");
  item->Filter = "*.*";
  item->IncludeSubFolders = true;
  item->SaveUndo = true;
  auto outcome = ExecuteItem(*item);
  ASSERT_TRUE(outcome.ok);
  EXPECT_EQ(ReadFile(InHome("dst/sub/deeper/d.txt")), "d");
  EXPECT_EQ(ReadFile(InHome("dst/b.dat")), "b");
  EXPECT_TRUE(fs::is_regular_file(InHome("dst/a.txt")));
  // Records follow the order the walk made things: the two folders first, then the files from the
  // deepest folder outward, the top folder's own files last.
  EXPECT_EQ(Names(outcome.undo), (std::vector<std::string>{
                                     "TXUIDelFolderItem " + InHome("dst/sub/"),
                                     "TXUIDelFolderItem " + InHome("dst/sub/deeper/"),
                                     "TXUIDelFileItem " + InHome("dst/sub/deeper/d.txt"),
                                     "TXUIDelFileItem " + InHome("dst/sub/c.txt"),
                                     "TXUIDelFileItem " + InHome("dst/a.txt"),
                                     "TXUIDelFileItem " + InHome("dst/b.dat"),
                                 }));

  WriteFile(InHome("dst/sub/saved-later.txt"), "user");
  auto undo = New<TXUndo>();
  for (auto& record : outcome.undo)
    undo->Items().Add(std::move(record));
  // RunUndo returns false because dst/sub still holds the user's later file; everything else the
  // walk made is removed, and only that folder's record is left in the undo.
  EXPECT_FALSE(RunUndo(*undo, false));  // dst/sub keeps the user's file
  EXPECT_EQ(ReadFile(InHome("dst/mine.txt")), "mine");
  EXPECT_EQ(ReadFile(InHome("dst/sub/saved-later.txt")), "user");
  EXPECT_FALSE(fs::exists(InHome("dst/a.txt")));
  EXPECT_FALSE(fs::exists(InHome("dst/sub/deeper")));
  ASSERT_EQ(undo->Items().Count(), 1);
  EXPECT_EQ(undo->Items().Items(0)->GetItemText(), InHome("dst/sub/"));
}

TEST_F(ActionsTest, CopyWalkIntoItsOwnSourceEnds) {
  WriteFile(InHome("tree/a.txt"), "a");
  WriteFile(InHome("tree/sub/b.txt"), "b");
  // A symlink inside the tree back to its root, which a walk following links would enter without
  // end.
  fs::create_directory_symlink(InHome("tree"), InHome("tree/sub/loop"));
  // The target inside the source, two levels down.
  EXPECT_TRUE(CopyWalk(optfNone, InHome("tree/sub/backup"), InHome("tree"), {"*"}, true, {}));
  // Copying tree into tree/sub/backup with subfolders: the copy must not contain backup again nor
  // anything reached through the link.
  EXPECT_EQ(ReadFile(InHome("tree/sub/backup/a.txt")), "a");
  EXPECT_EQ(ReadFile(InHome("tree/sub/backup/sub/b.txt")), "b");
  EXPECT_FALSE(fs::exists(InHome("tree/sub/backup/sub/backup")));
  EXPECT_FALSE(fs::exists(InHome("tree/sub/backup/sub/loop")));
}

TEST_F(ActionsTest, DeleteWalkDeletesMatchingFilesOnly) {
  WriteFile(InHome("d/a.tmp"), "");
  WriteFile(InHome("d/b.TMP"), "");
  WriteFile(InHome("d/c.txt"), "");
  WriteFile(InHome("d/sub/e.tmp"), "");
  WriteFile(InHome("elsewhere/f.tmp"), "");
  fs::create_directory_symlink(InHome("elsewhere"), InHome("d/link"));
  auto item = New<TXUIDelFilesItem>();
  item->FolderName = InHome("d");
  // The trailing semicolon adds no pattern (see SplitPatterns below); matching ignores case, so
  // b.TMP goes too.
  item->Filter = "*.tmp;";
  item->IncludeSubFolders = true;
  // With IncludeSubFolders the walk enters sub but not the symlinked folder.
  EXPECT_TRUE(ExecuteItem(*item).ok);
  EXPECT_FALSE(fs::exists(InHome("d/a.tmp")));
  EXPECT_FALSE(fs::exists(InHome("d/b.TMP")));
  EXPECT_FALSE(fs::exists(InHome("d/sub/e.tmp")));
  EXPECT_TRUE(fs::exists(InHome("d/c.txt")));
  // Folders stay; only matching files are deleted.
  EXPECT_TRUE(fs::is_directory(InHome("d/sub")));
  EXPECT_TRUE(fs::exists(InHome("elsewhere/f.tmp")));  // not through the link
}

TEST_F(ActionsTest, RenameWalkGivesNewExtensionsAndNeverDeletesItsSource) {
  WriteFile(InHome("r/one.tmp"), "1");
  WriteFile(InHome("r/two.tmp"), "2");
  // two.tmp's rename overwrites this existing two.txt.
  WriteFile(InHome("r/two.txt"), "old two");  // replaced by the rename
  WriteFile(InHome("r/keep.txt"), "keep");
  WriteFile(InHome("r/sub/three.tmp"), "3");
  auto item = New<TXUIRenameFilesItem>();
  item->FolderName = InHome("r");
  // Each source pattern's files get the extension of the target pattern in the same position.
  item->SourceFilter = "*.tmp";
  item->Filter = "*.txt";
  item->IncludeSubFolders = true;
  EXPECT_TRUE(ExecuteItem(*item).ok);
  // The rename also works in the subfolder.
  EXPECT_EQ(ReadFile(InHome("r/one.txt")), "1");
  EXPECT_EQ(ReadFile(InHome("r/two.txt")), "2");
  EXPECT_EQ(ReadFile(InHome("r/sub/three.txt")), "3");
  EXPECT_FALSE(fs::exists(InHome("r/one.tmp")));

  // Files that already have the new extension (found by a pattern in other
  // letter case), and a file renamed by one pattern and listed again by the
  // next: each resolves to itself and stays.
  WriteFile(InHome("r/five.tmp"), "5");
  // Three source patterns paired with three targets: *.TXT and *.t* list files that already end in
  // .txt, and *.t* lists five.txt again after *.tmp renamed it. Each such name resolves to itself
  // and the file must stay.
  item->IncludeSubFolders = false;
  item->SourceFilter = "*.TXT;*.tmp;*.t*";
  item->Filter = "*.txt;*.txt;*.txt";
  EXPECT_TRUE(ExecuteItem(*item).ok);
  EXPECT_EQ(ReadFile(InHome("r/keep.txt")), "keep");
  EXPECT_EQ(ReadFile(InHome("r/one.txt")), "1");
  EXPECT_EQ(ReadFile(InHome("r/five.txt")), "5");

  // One extension short: nothing moves.
  WriteFile(InHome("r/four.tmp"), "4");
  // Two source patterns against one target pattern throws invalid_argument before any file moves.
  item->SourceFilter = "*.txt;*.tmp";
  item->Filter = "*.bak";
  EXPECT_THROW(ExecuteItem(*item), std::invalid_argument);
  EXPECT_TRUE(fs::exists(InHome("r/one.txt")));
  EXPECT_TRUE(fs::exists(InHome("r/four.tmp")));

  auto single = New<TXUIRenameFileItem>();
  single->SourceName = InHome("r/keep.txt");
  single->FileName = InHome("r/keep.txt");
  // A single rename onto its own name succeeds and keeps the file.
  EXPECT_TRUE(ExecuteItem(*single).ok);
  EXPECT_EQ(ReadFile(InHome("r/keep.txt")), "keep");
}

TEST_F(ActionsTest, CopyFileItemCopiesAndRefusesToCopyOntoItself) {
  WriteFile(InHome("s/tool.sh"), "#!/bin/sh\n");
  ::chmod(InHome("s/tool.sh").c_str(), 0755);
  auto item = New<TXUICopyFileItem>();
  item->SourceName = InHome("s/tool.sh");
  item->FileName = InHome("t/deep/tool.sh");
  item->SaveUndo = true;
  auto outcome = ExecuteItem(*item);
  ASSERT_TRUE(outcome.ok);
  EXPECT_EQ(ReadFile(InHome("t/deep/tool.sh")), "#!/bin/sh\n");
  // The copy creates the missing t/deep folders and keeps the source's owner-execute permission.
  EXPECT_NE(fs::status(InHome("t/deep/tool.sh")).permissions() & fs::perms::owner_exec,
            fs::perms::none);
  EXPECT_EQ(outcome.undo.size(), 1u);
  // The same file as target: its undo record would delete the source.
  item->FileName = item->SourceName;
  // Copying onto itself fails with no undo record, since that record would delete the source.
  outcome = ExecuteItem(*item);
  EXPECT_FALSE(outcome.ok);
  EXPECT_TRUE(outcome.undo.empty());
  EXPECT_TRUE(fs::exists(InHome("s/tool.sh")));
}

TEST_F(ActionsTest, RegistryRootSubstitutionReachesTheUndoRecord) {
  auto key =
      TXUIRegKeyItem::Make(HKEY_LOCAL_MACHINE, " Software\\Velmora\\Test ", optrNone, eoShow, true);
  // A key name with surrounding spaces under HKEY_LOCAL_MACHINE; without AllUsersRegistry the step
  // moves the item to HKEY_CURRENT_USER and trims the name, and the undo record gets both.
  auto outcome = ExecuteItem(*key);
  ASSERT_TRUE(outcome.ok);
  EXPECT_EQ(key->RootID, HKEY_CURRENT_USER);
  ASSERT_EQ(outcome.undo.size(), 1u);
  auto* undo = dynamic_cast<TXUIDelRegKeyItem*>(outcome.undo[0].get());
  ASSERT_NE(undo, nullptr);
  EXPECT_EQ(undo->RootID, HKEY_CURRENT_USER);
  EXPECT_EQ(undo->KeyName, "Software\\Velmora\\Test");
  TNxRegistry registry;
  // The key exists under the current user after the step.
  EXPECT_TRUE(registry.KeyExists("Software\\Velmora\\Test"));

  // With the registry of all users the root stays.
  InstallContext().AllUsersRegistry = true;
  // With AllUsersRegistry set, HKEY_LOCAL_MACHINE stays, in the item and in its undo record.
  auto machine = TXUIRegValItem::Make(HKEY_LOCAL_MACHINE, "Software\\Velmora", "V", "x", optrString,
                                      optrNone, eoIgnore, true);
  outcome = ExecuteItem(*machine);
  ASSERT_TRUE(outcome.ok);
  EXPECT_EQ(dynamic_cast<TXUICustomRegItem&>(*outcome.undo[0]).RootID, HKEY_LOCAL_MACHINE);
}

// A key that was there before the run is not the run's to delete.
TEST_F(ActionsTest, OnlyAKeyThisRunCreatedIsRecordedForDeletion) {
  {
    // Another product's key under the same vendor key, made before the run.
    TNxRegistry registry;
    ASSERT_TRUE(registry.OpenKey("Software\\Vendor\\OtherProduct", true));
    registry.WriteString("Keep", "me");
  }
  // The vendor key already exists, so the step succeeds but records nothing to delete.
  auto vendor = TXUIRegKeyItem::Make(HKEY_CURRENT_USER, "Software\\Vendor", optrNone, eoShow, true);
  auto outcome = ExecuteItem(*vendor);
  EXPECT_TRUE(outcome.ok);
  EXPECT_TRUE(outcome.undo.empty());

  vendor->Options = optrFailIfExists;
  // optrFailIfExists on an existing key: false, with no error code.
  outcome = ExecuteItem(*vendor);
  EXPECT_FALSE(outcome.ok);
  EXPECT_EQ(LastErrorCode(), 0);

  auto own = TXUIRegKeyItem::Make(HKEY_CURRENT_USER, "Software\\Vendor\\Velmora", optrFailIfExists,
                                  eoShow, true);
  // The product key is new, so it gets a delete record, and running that record removes only this
  // key, leaving the sibling.
  outcome = ExecuteItem(*own);
  ASSERT_TRUE(outcome.ok);
  ASSERT_EQ(outcome.undo.size(), 1u);
  EXPECT_TRUE(ExecuteItem(*outcome.undo[0]).ok);
  TNxRegistry registry;
  EXPECT_FALSE(registry.KeyExists("Software\\Vendor\\Velmora"));
  EXPECT_TRUE(registry.KeyExists("Software\\Vendor\\OtherProduct"));
}

TEST_F(ActionsTest, RegistryValuesAreWrittenByType) {
  struct Case {
    TXUIRegValues type;
    const char* text;
    TNxRegDataType stored;
    uint32_t integer;
    double real;
  };
  // Booleans store 1 for "True" or a nonzero number, 0 for empty, "false" or other text; integers
  // store -1 as 0xFFFFFFFF and "4x" as 0; float, date and time values are stored as binary
  // doubles, 0 when unparsable; strings stay text.
  const std::vector<Case> cases = {
      {optrBoolean, "", rdtInteger, 0, 0},
      {optrBoolean, "True", rdtInteger, 1, 0},
      {optrBoolean, "false", rdtInteger, 0, 0},
      {optrBoolean, "7", rdtInteger, 1, 0},
      {optrBoolean, "x", rdtInteger, 0, 0},
      {optrInteger, "42", rdtInteger, 42, 0},
      {optrInteger, "-1", rdtInteger, 0xFFFFFFFF, 0},
      {optrInteger, "4x", rdtInteger, 0, 0},
      {optrFloat, "3.05", rdtBinary, 0, 3.05},
      {optrFloat, "3", rdtBinary, 0, 3.0},
      {optrFloat, "-2.5", rdtBinary, 0, -2.5},
      {optrFloat, "abc", rdtBinary, 0, 0},
      {optrTime, "5", rdtBinary, 0, 0.5},
      {optrTime, "25", rdtBinary, 0, 0.25},
      {optrDate, "45000", rdtBinary, 0, 45000},
      {optrDateTime, "45000.75", rdtBinary, 0, 45000.75},
      {optrString, "text", rdtString, 0, 0},
  };
  int n = 0;
  for (const Case& c : cases) {
    // A fresh value name per case, V0, V1 and so on, so cases do not overwrite each other.
    const std::string name = "V" + std::to_string(n++);
    auto item = TXUIRegValItem::Make(HKEY_CURRENT_USER, "Software\\Velmora\\Values", name, c.text,
                                     c.type, optrNone, eoIgnore, false);
    ASSERT_TRUE(ExecuteItem(*item).ok) << c.text;
    TNxRegistry registry;
    ASSERT_TRUE(registry.OpenKey("Software\\Velmora\\Values", false));
    const TNxRegValue value = registry.ReadValue(name);
    EXPECT_EQ(value.Type, c.stored) << c.text;
    if (c.stored == rdtInteger) {
      EXPECT_EQ(value.Integer, c.integer) << c.text;
    }
    if (c.stored == rdtBinary) {
      EXPECT_DOUBLE_EQ(registry.ReadFloat(name), c.real) << c.text;
    }
    if (c.stored == rdtString) {
      EXPECT_EQ(value.Text, c.text);
    }
  }
  // An existing value under optrFailIfExists stays as it was.
  auto keep = TXUIRegValItem::Make(HKEY_CURRENT_USER, "Software\\Velmora\\Values", "V0", "1",
                                   optrInteger, optrFailIfExists, eoIgnore, true);
  // V0 was written as boolean 0 in the first case; optrFailIfExists leaves it at 0 and records no
  // undo.
  const auto outcome = ExecuteItem(*keep);
  EXPECT_FALSE(outcome.ok);
  EXPECT_TRUE(outcome.undo.empty());
  TNxRegistry registry;
  ASSERT_TRUE(registry.OpenKey("Software\\Velmora\\Values", false));
  EXPECT_EQ(registry.ReadInteger("V0"), 0);
}

TEST_F(ActionsTest, GroupsAndShortcuts) {
  auto group = New<TXUIGroupItem>();
  group->GroupName = "Velmora";
  group->SaveUndo = true;
  // The group is a folder named GroupName under SpecialFolderPath(2), and its undo deletes that
  // folder.
  auto outcome = ExecuteItem(*group);
  ASSERT_TRUE(outcome.ok);
  const std::string groupPath = SpecialFolderPath(2) + "Velmora";
  EXPECT_TRUE(fs::is_directory(groupPath));
  EXPECT_EQ(Names(outcome.undo), std::vector<std::string>{"TXUIDelFolderItem " + groupPath});

  auto icon = New<TXUIIconItem>();
  // The .lnk name with a backslash becomes a .desktop file inside the group folder.
  icon->LinkName = "Velmora\\Velmora.lnk";
  icon->FileName = "/opt/velmora/velmora";
  icon->Description = "Velmora";
  icon->SaveUndo = true;
  // The icon's undo deletes the .desktop file.
  outcome = ExecuteItem(*icon);
  ASSERT_TRUE(outcome.ok);
  const std::string link = groupPath + "/Velmora.desktop";
  EXPECT_TRUE(fs::exists(link));
  EXPECT_EQ(Names(outcome.undo), std::vector<std::string>{"TXUIDelFileItem " + link});

  // A desktop shortcut while desktop shortcuts are off: success, no record.
  icon->IsDesktop = true;
  icon->FolderID = 0;
  // With desktop shortcuts turned off, a desktop icon step succeeds without writing a file or
  // recording undo.
  InstallContext().CreateDesktopShortcut = false;
  outcome = ExecuteItem(*icon);
  EXPECT_TRUE(outcome.ok);
  EXPECT_TRUE(outcome.undo.empty());
  EXPECT_FALSE(fs::exists(SpecialFolderPath(0) + "Velmora"));

  auto delIcon = New<TXUIDelIconItem>();
  // Written with a forward slash where the icon used a backslash; both reach the same .desktop
  // file.
  delIcon->LinkName = "Velmora/Velmora.lnk";
  EXPECT_TRUE(ExecuteItem(*delIcon).ok);
  EXPECT_FALSE(fs::exists(link));
  auto delGroup = New<TXUIDelGroupItem>();
  delGroup->GroupName = "Velmora";
  EXPECT_TRUE(ExecuteItem(*delGroup).ok);
  EXPECT_FALSE(fs::exists(groupPath));
  EXPECT_TRUE(ExecuteItem(*delGroup).ok);  // missing: nothing to do

  // An unknown special folder fails instead of making the group elsewhere.
  group->FolderID = 9999;
  // The failure is reported as FolderNotCreated, as for a blocked path.
  EXPECT_FALSE(ExecuteItem(*group).ok);
  EXPECT_EQ(LastErrorCode(), errc::FolderNotCreated);
}

// A removal whose target no longer exists has nothing left to do: another
// installation that shared it was removed first. Real failures stay failures.
TEST_F(ActionsTest, RemovingWhatIsAlreadyGoneSucceeds) {
  WriteFile(InHome("full/notes.txt"), "mine");
  // A plain file where a folder removal expects a folder.
  WriteFile(InHome("plain"), "a file, not a folder");
  {
    TNxRegistry registry;
    ASSERT_TRUE(registry.OpenKey("Software\\Shared", true));
  }
  auto icon = New<TXUIDelIconItem>();
  icon->LinkName = "Shared\\Shared.lnk";
  auto group = New<TXUIDelGroupItem>();
  group->GroupName = "Shared";
  struct Case {
    std::unique_ptr<TXUICustomItem> record;
    bool ok;
    bool gone;
  };
  // gone is TargetWasGone(), true when a removal succeeded because nothing was there. A folder
  // with files, a file given as a folder and the key under root 0x80000099u fail; deleting the
  // existing Shared key succeeds with gone false. A missing value succeeds as gone both in an
  // existing key and in a missing one.
  Case cases[] = {
      {TXUIDelFileItem::Make(InHome("missing.txt"), eoIgnore), true, true},
      {TXUIDelFolderItem::Make(InHome("missing/"), eoIgnore), true, true},
      {std::move(icon), true, true},
      {std::move(group), true, true},
      {TXUIDelRegKeyItem::Make(HKEY_CURRENT_USER, "Software\\Gone", optrNone, eoIgnore, false),
       true, true},
      {TXUIDelRegValItem::Make(HKEY_CURRENT_USER, "Software\\Shared", "Gone", eoIgnore, false),
       true, true},
      {TXUIDelRegValItem::Make(HKEY_CURRENT_USER, "Software\\Gone", "Gone", eoIgnore, false), true,
       true},
      {TXUIDelFolderItem::Make(InHome("full"), eoIgnore), false, false},
      {TXUIDelFolderItem::Make(InHome("plain"), eoIgnore), false, false},
      {TXUIDelRegKeyItem::Make(0x80000099u, "Software\\Gone", optrNone, eoIgnore, false), false,
       false},
      {TXUIDelRegKeyItem::Make(HKEY_CURRENT_USER, "Software\\Shared", optrNone, eoIgnore, false),
       true, false},
  };
  for (Case& c : cases) {
    // The class name and path say which case failed.
    EXPECT_EQ(ExecuteItem(*c.record).ok, c.ok)
        << c.record->ClassName() << " " << c.record->GetItemText();
    EXPECT_EQ(c.record->TargetWasGone(), c.gone) << c.record->GetItemText();
  }
  // The failed folder removal left the user's file alone.
  EXPECT_EQ(ReadFile(InHome("full/notes.txt")), "mine");

  // The uninstall's run log tells the two apart.
  auto undo = New<TXUndo>();
  // In the run log, a removal whose target was missing shows "already gone" after the quoted path.
  undo->Add(TXUIDelFolderItem::Make(InHome("missing/"), eoIgnore));
  TXRunOptions options;
  options.LogFile = InHome("undo.log");
  EXPECT_TRUE(RunUndo(*undo, false, options));
  EXPECT_NE(ReadFile(InHome("undo.log")).find(InHome("missing/") + "\": already gone"),
            std::string::npos)
      << ReadFile(InHome("undo.log"));
}

TEST_F(ActionsTest, ProgramsProfilesAndTheStepsWithoutEffect) {
  const std::string script = InHome("bin/mark.sh");
  const std::string body = "#!/bin/sh\necho ran > \"$1\"\n";
  auto tool = FileItem(script, body);
  ASSERT_TRUE(ExecuteItem(*tool).ok);
  auto run = New<TXUIExecuteItem>();
  run->FileName = script;
  run->Parameters = "\"" + InHome("ran.txt") + "\"";
  // The quoted path is passed to the script as its argument, and the script writes "ran" into that
  // file.
  EXPECT_TRUE(ExecuteItem(*run).ok);
  EXPECT_EQ(ReadFile(InHome("ran.txt")), "ran\n");
  run->FileName = InHome("bin/missing");
  // A missing program fails without setting an error code.
  EXPECT_FALSE(ExecuteItem(*run).ok);
  EXPECT_EQ(LastErrorCode(), 0);

  auto profile = New<TXUISysProfilesItem>();
  profile->ProfileType = optPrivateProfileString;
  profile->SectionName = "Main";
  profile->KeyName = "Folder";
  profile->Value = "/opt/v";
  profile->FileName = InHome("v.ini");
  // Writes key Folder in section Main of v.ini, read back with GetPrivateProfileString; with the
  // file name cleared the step fails.
  EXPECT_TRUE(ExecuteItem(*profile).ok);
  EXPECT_EQ(GetPrivateProfileString("Main", "Folder", "", InHome("v.ini")), "/opt/v");
  profile->FileName.clear();
  EXPECT_FALSE(ExecuteItem(*profile).ok);

  auto xini = New<TXUIXIniItem>();
  // An empty XIni item fails with no error code, while an empty DelXIni or SysParameters item
  // succeeds.
  EXPECT_FALSE(ExecuteItem(*xini).ok);
  EXPECT_EQ(LastErrorCode(), 0);
  EXPECT_TRUE(ExecuteItem(*New<TXUIDelXIniItem>()).ok);
  EXPECT_FALSE(ExecuteItem(*New<TXUIMessageItem>()).ok);  // no message number
  EXPECT_TRUE(ExecuteItem(*New<TXUISysParametersItem>()).ok);
}

TEST_F(ActionsTest, MessageItemsReachTheirWindows) {
  std::atomic<uint32_t> message{0};
  std::atomic<intptr_t> value{0};
  // A message window of the class the item names; its callback stores the message and lParam and
  // returns 1.
  TNxMessageWindow window("TVelmoraTest", "Velmora Test", [&](uint32_t msg, uintptr_t, intptr_t l) {
    message = msg;
    value = l;
    return intptr_t{1};
  });
  auto item = New<TXUIMessageItem>();
  item->WndClass = "TVelmoraTest";
  item->MsgName = "VelmoraReload";
  item->lParam = -5;
  // optmSend with only a class name: the window receives the number that RegisterWindowMessage
  // gives MsgName, with lParam -5.
  item->Options = optmSend;
  EXPECT_TRUE(ExecuteItem(*item).ok);
  EXPECT_EQ(message, RegisterWindowMessage("VelmoraReload"));
  EXPECT_EQ(value, -5);

  // No window of that title: nothing is sent, and that is no failure.
  message = 0;
  // Once a title is set it must match as well; this window's title differs, so no window receives
  // the message.
  item->WndTitle = "Other";
  EXPECT_TRUE(ExecuteItem(*item).ok);
  EXPECT_EQ(message, 0u);
}

// A package reader can hand a file item a source that streams its bytes.
TEST_F(ActionsTest, FileItemTakesItsBytesFromItsSource) {
  // Writes 100 pieces of 1000 bytes, 100000 in all, into the target stream.
  struct Counting : IXFileItemSource {
    void CopyTo(TStream& target) override {
      const std::string piece(1000, 'x');
      for (int i = 0; i < 100; ++i)
        target.WriteBuffer(piece.data(), static_cast<int64_t>(piece.size()));
    }
  };
  // The item's own bytes are empty; the source supplies them instead.
  auto item = FileItem(InHome("big.bin"), "");
  item->SetDataSource(std::make_unique<Counting>());
  ASSERT_TRUE(ExecuteItem(*item).ok);
  EXPECT_EQ(fs::file_size(InHome("big.bin")), 100000u);

  struct Failing : IXFileItemSource {
    void CopyTo(TStream&) override { throw std::runtime_error("package damaged"); }
  };
  // A source that throws: the step fails with FileNotWritten, and the file from the earlier run
  // keeps its 100000 bytes.
  item->SetDataSource(std::make_unique<Failing>());
  EXPECT_FALSE(ExecuteItem(*item).ok);
  EXPECT_EQ(LastErrorCode(), errc::FileNotWritten);
  EXPECT_EQ(fs::file_size(InHome("big.bin")), 100000u);  // the earlier file is intact
}

TEST_F(ActionsTest, PatternsMatchLikeTheSystemWildcards) {
  // Spaces after semicolons are trimmed and a trailing empty entry is dropped, but an empty entry
  // between two semicolons is kept.
  EXPECT_EQ(SplitPatterns("*.txt; *.doc;"), (std::vector<std::string>{"*.txt", "*.doc"}));
  EXPECT_EQ(SplitPatterns("a;;b"), (std::vector<std::string>{"a", "", "b"}));
  struct Case {
    const char* name;
    const char* pattern;
    bool match;
  };
  // Matching ignores case, *.* also matches names without a dot, ? stands for exactly one
  // character, the pattern must cover the whole name, and an empty pattern matches nothing.
  const std::vector<Case> cases = {
      {"a.txt", "*.txt", true},   {"A.TXT", "*.txt", true},      {"a.txt", "*.*", true},
      {"README", "*.*", true},    {"README", "*", true},         {"a.txt", "?.txt", true},
      {"ab.txt", "?.txt", false}, {"a.txt.bak", "*.txt", false}, {"a.txt", "", false},
      {"x", "*.txt", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MatchesPattern(c.name, c.pattern), c.match) << c.name << " " << c.pattern;
}

}  // namespace
}  // namespace velmora
