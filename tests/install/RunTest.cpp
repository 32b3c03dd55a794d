/*
 * Runs install scripts and undo logs built in code through RunInstall, RunUndo and
 * CloseRunningApps inside the test's HOME, then checks files, registry keys, dialogs, progress
 * reports and run logs. The fixture points <install> at Programs/Velmora under HOME. It also hands
 * every undo log the run saves to a KeepingWriter, which copies the log so a test can inspect it
 * or replay it with RunUndo. Undo runs drop each item that succeeds from the log, so a failed
 * uninstall leaves behind what is left to retry.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "async/PlainMainLoop.h"
#include "core/ErrorState.h"
#include "install/Execution.h"
#include "install/InstallTestSupport.h"
#include "install/Scripts.h"
#include "install/UninstallRegistration.h"
#include "platform/Files.h"
#include "platform/Registry.h"
#include "platform/Windows.h"
#include "support/TempHome.h"

namespace velmora {
namespace {
namespace fs = std::filesystem;
using testing::InHome;
using testing::ReadFile;
using testing::WriteFile;

// Keeps a copy of every log it is asked to save; registers nothing.
class KeepingWriter : public IXUndoLogWriter {
 public:
  // Stands in for the writer that would register the uninstall and save its log, counting the
  // calls. saved holds copies made through Assign, in call order, so they stay readable after the
  // run.
  std::vector<std::unique_ptr<TXUndo>> saved;
  int registrations = 0;
  int runKeyCleanings = 0;
  // When set, SaveUndoLog reports failure without keeping a copy; the run then logs a warning
  // about the uninstall log.
  bool fail = false;

  void RegisterUninstall(TXInstall&, const TXUIAppItem&, TXUndo&, const std::vector<std::string>&,
                         HKEY) override {
    ++registrations;
  }
  bool SaveUndoLog(TXUndo& log) override {
    if (fail) return false;
    auto copy = New<TXUndo>();
    copy->Assign(&log);
    saved.push_back(std::move(copy));
    return true;
  }
  void CleanRunKey(TXUndo&) override { ++runKeyCleanings; }
};

class RunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::StartInstallTest();
    // The writer must be in place before any run so that saved logs land in writer_. TearDown
    // removes it again because writer_ dies with the fixture.
    SetUndoLogWriter(&writer_);
    // Keeps the wait for running copies to close short, so tests that hold a mutex fail after 200
    // ms.
    SetCloseWait(std::chrono::milliseconds(200));
    // Every <install> in the scripts expands to this folder, and its trailing slash shows up in
    // the logged folder texts.
    InstallContext().InstallFolder = InHome("Programs/Velmora/");
  }
  void TearDown() override { SetUndoLogWriter(nullptr); }

  // An application entry that keeps a log.
  static TXUIAppItem& LoggedEntry(TXInstall& script) {
    // Changes the script's first application entry in place. Its <ui> prefix is resolved to the
    // undo folder when the run saves the log.
    TXUIAppItem& app = script.AppItems().First();
    app.optSaveLog = true;
    app.Title = "Velmora";
    app.UILog = "<ui>velmora.xul";
    return app;
  }
  template <class T>
  static T* Add(TXCustomUI& script, TXUISection section, bool saveUndo = true) {
    T* item = script.Add(New<T>());
    item->Section = section;
    item->SaveUndo = saveUndo;
    return item;
  }
  static TXUIFolderItem* AddFolder(TXCustomUI& script, const std::string& folder) {
    auto* item = Add<TXUIFolderItem>(script, isFolder);
    item->FolderName = folder;
    return item;
  }
  static TXUIFileItem* AddFile(TXCustomUI& script, const std::string& file,
                               const std::string& bytes, TXUISection section = isFile) {
    auto* item = Add<TXUIFileItem>(script, section);
    item->FileName = file;
    // These bytes go into the item's data stream, and they are what the run writes to FileName.
    item->Data().DataStream().Write(bytes.data(), static_cast<int64_t>(bytes.size()));
    return item;
  }
  // Lists each item as its class name followed by its item text, the form the log comparisons use.
  static std::vector<std::string> Texts(const TXCustomUI& script) {
    std::vector<std::string> texts;
    for (int32_t i = 0; i < script.Items().Count(); ++i)
      texts.push_back(script.Items().Items(i)->ClassName() + " " +
                      script.Items().Items(i)->GetItemText());
    return texts;
  }

  KeepingWriter writer_;
};

TEST_F(RunTest, ItemsApplyByLanguageComponentAndConditions) {
  struct Case {
    uint32_t lgid;
    uint8_t component;
    TXUIConditions item;
    TXUIConditions run;
    bool active;
  };
  const TXUIConditions none;
  // Going by the rows, cdAlways makes an item active when the run has no conditions, even beside
  // cdOld, but not in a demo run. Other item conditions must all hold: {cdReinstall, cdOld} needs
  // both in the run. An item with no conditions is never active.
  const std::vector<Case> cases = {
      {0, 0, {cdAlways}, none, true},
      {26, 0, {cdAlways}, none, false},  // another language
      {9, 0, {cdAlways}, none, true},
      {0, 1, {cdAlways}, none, false},  // a component not selected
      {0, 0, none, none, false},        // no condition never runs
      {0, 0, {cdDemo}, none, false},
      {0, 0, {cdDemo}, {cdDemo}, true},
      {0, 0, {cdAlways}, {cdDemo}, false},  // a demo run takes demo items only
      {0, 0, {cdNotOld}, none, true},
      {0, 0, {cdNotOld}, {cdOld}, false},
      {0, 0, {cdAlways, cdOld}, none, true},
      {0, 0, {cdOld}, none, false},
      {0, 0, {cdReinstall, cdOld}, {cdReinstall}, false},
      {0, 0, {cdReinstall, cdOld}, {cdReinstall, cdOld}, true},
      {0, 0, {cdNotReinstall, cdSingleUser}, none, true},
      {0, 0, {cdNotReinstall, cdSingleUser}, {cdAllUsers}, false},
      {0, 0, {cdCardMode}, {cdCardMode}, true},
      {0, 0, {cdNotCardMode}, {cdCardMode}, false},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    auto item = New<TXUIFolderItem>();
    item->LgID = c.lgid;
    item->Component = c.component;
    item->Condition = c.item;
    // Each row overwrites the run conditions in the shared install context before asking.
    InstallContext().InstallConditions = c.run;
    EXPECT_EQ(IsItemActive(*item), c.active) << "case " << i;
  }
}

TEST_F(RunTest, ProgressReportsTheirPercentages) {
  auto script = New<TXInstall>();
  for (int i = 0; i < 4; ++i)
    AddFolder(*script, InHome("p/" + std::to_string(i)));
  std::vector<int32_t> percents;
  std::vector<int32_t> kinds;
  TXRunOptions options;
  options.Progress = [&](TObject*, int32_t reserved, int32_t kind, int32_t percent,
                         const std::string&) {
    EXPECT_EQ(reserved, 0);
    kinds.push_back(kind);
    percents.push_back(percent);
  };
  ASSERT_TRUE(RunInstall(*script, options));
  // Install reports before each of the four items: the first reads 1 and the rest read 25, 50 and
  // 75.
  EXPECT_EQ(percents, (std::vector<int32_t>{1, 25, 50, 75}));
  EXPECT_EQ(kinds, (std::vector<int32_t>{isFolder, isFolder, isFolder, isFolder}));

  auto undo = New<TXUndo>();
  for (int i = 0; i < 4; ++i)
    undo->Add(TXUIDelFileItem::Make(InHome("none" + std::to_string(i)), eoIgnore));
  percents.clear();
  EXPECT_TRUE(RunUndo(*undo, false, options));
  // Undo reports after each item instead and ends at 100. Each item that succeeds is dropped, so
  // the log is empty afterwards.
  EXPECT_EQ(percents, (std::vector<int32_t>{25, 50, 75, 100}));
  EXPECT_EQ(undo->Items().Count(), 0);

  for (int i = 0; i < 100; ++i)
    undo->Add(TXUIDelFileItem::Make(InHome("none"), eoIgnore));
  percents.clear();
  options.LogFile.clear();
  EXPECT_TRUE(RunUndo(*undo, true, options));
  // There is one report for the Run-key cleaning plus one per item. The cleaning reads 0, and the
  // item percentages after it do not step by one per item: the first three read 2, 2 and 3.
  ASSERT_EQ(percents.size(), 101u);
  EXPECT_EQ(percents[0], 0);  // the Run-key cleaning
  EXPECT_EQ(percents[1], 2);
  EXPECT_EQ(percents[2], 2);
  EXPECT_EQ(percents[3], 3);
  EXPECT_EQ(writer_.runKeyCleanings, 1);
}

// Where undo records go: the log of the item's entry, nowhere for a log
// index without a log, the temporary undo for temporary items.
TEST_F(RunTest, RecordsGoToTheirLogOrTheTemporaryUndo) {
  auto script = New<TXInstall>();
  LoggedEntry(*script);
  AddFolder(*script, "<install>");
  // LogIdx 3 names a log the script does not have, so this folder is created but recorded in no
  // log.
  AddFolder(*script, "<install>other")->LogIdx = 3;
  WriteFile(InHome("Programs/Velmora/keep.txt"), "x");
  // With IsUndo set and SaveUndo off, this item is not run at install time but is copied into the
  // log as it is.
  auto* undoOnly = Add<TXUIDelFileItem>(*script, isFile, false);
  undoOnly->FileName = "<install>keep.txt";
  undoOnly->IsUndo = true;
  // A temporary item's removal goes to the temporary undo, which runs at the end of the install,
  // so the item is absent from the saved log.
  AddFile(*script, "<install>setup.tmp", "temp", isTemp);
  AddFile(*script, "<install>a.txt", "a")->LogIdx = 0;

  ASSERT_TRUE(RunInstall(*script));
  EXPECT_EQ(writer_.registrations, 1);
  ASSERT_EQ(writer_.saved.size(), 1u);
  const TXUndo& log = *writer_.saved[0];
  EXPECT_EQ(Texts(log), (std::vector<std::string>{
                            "TXUIDelFolderItem " + InHome("Programs/Velmora/"),
                            "TXUIDelFileItem " + InHome("Programs/Velmora/keep.txt"),
                            "TXUIDelFileItem " + InHome("Programs/Velmora/a.txt"),
                        }));
  EXPECT_TRUE(log.Items().Items(1)->IsUndo);
  EXPECT_EQ(log.LgID, 9u);
  EXPECT_EQ(log.AppItems().First().UILog, InHome("Programs/Uninstall Information/velmora.xul"));
  EXPECT_TRUE(fs::is_directory(InHome("Programs/Velmora/other")));
  EXPECT_TRUE(fs::exists(InHome("Programs/Velmora/keep.txt")));    // not executed
  EXPECT_FALSE(fs::exists(InHome("Programs/Velmora/setup.tmp")));  // undone at the end
  EXPECT_EQ(InstallContext().UndoFolder, InHome("Programs/Uninstall Information/"));
}

TEST_F(RunTest, FailuresFollowTheirErrorOptions) {
  testing::ScriptedDialogs dialogs;
  testing::DialogsInUse use(dialogs);
  WriteFile(InHome("blocker"), "x");
  auto script = New<TXInstall>();
  // With the default error option this failure passes without a dialog. Only the eoShow folder and
  // the raising rename item are expected to ask.
  AddFolder(*script, InHome("blocker/ignored"));
  AddFolder(*script, InHome("blocker/shown"))->ErrorOptions = eoShow;
  AddFolder(*script, InHome("after"));
  // Two source patterns against one target pattern make this item raise an exception instead of
  // returning an error code.
  auto* raising = Add<TXUIRenameFilesItem>(*script, isFile);
  raising->FolderName = InHome("after");
  raising->SourceFilter = "*.a;*.b";
  raising->Filter = "*.c";
  raising->ErrorOptions = eoShow;
  auto* silent = Add<TXUIXIniItem>(*script, isIni);
  silent->ErrorOptions = eoAbort;  // fails without an error code: no message, no abort
  ASSERT_TRUE(RunInstall(*script));
  EXPECT_TRUE(fs::is_directory(InHome("after")));
  ASSERT_EQ(dialogs.asked.size(), 2u);
  EXPECT_EQ(dialogs.asked[0].Icon, TXDialogIcon::Error);
  EXPECT_EQ(dialogs.asked[0].Buttons, TXButtons::OK);
  EXPECT_NE(dialogs.asked[0].Text.find(InHome("blocker/shown")), std::string::npos);
  // An item that raises fails with the general message naming its text.
  EXPECT_NE(dialogs.asked[1].Text.find(InHome("after") + "*.c"), std::string::npos);
}

// An aborted run undoes its own work: nothing is left that no log could remove.
TEST_F(RunTest, AbortUndoesWhatTheRunDid) {
  testing::ScriptedDialogs dialogs;
  testing::DialogsInUse use(dialogs);
  // Three things exist before the run: a shared folder with the user's file, an earlier uninstall
  // log, and the Vendor key. The abort must leave all three as they were.
  WriteFile(InHome("Programs/Shared/user.txt"), "user");
  WriteFile(InHome("Programs/Uninstall Information/velmora.xul"), "earlier log");
  WriteFile(InHome("blocker"), "x");
  {
    TNxRegistry registry;
    ASSERT_TRUE(registry.CreateKey("Software\\Vendor"));
  }
  auto script = New<TXInstall>();
  LoggedEntry(*script);
  AddFolder(*script, InHome("Programs/Shared"));
  AddFolder(*script, "<install>");
  AddFolder(*script, "<install>bin");
  AddFile(*script, "<install>bin/app", "app");
  // The Vendor key already exists, so undoing the run removes only the Velmora key below it.
  script->Add(TXUIRegKeyItem::Make(HKEY_CURRENT_USER, "Software\\Vendor", optrNone, eoShow, true));
  script->Add(
      TXUIRegKeyItem::Make(HKEY_CURRENT_USER, "Software\\Vendor\\Velmora", optrNone, eoShow, true));
  script->Add(TXUIRegValItem::Make(HKEY_CURRENT_USER, "Software\\Vendor\\Velmora", "Path",
                                   "<install>", optrString, optrNone, eoIgnore, true));
  auto* logFile = script->Add(TXUIDelFileItem::Make("<ui>velmora.xul", eoIgnore));
  logFile->IsUndo = true;
  AddFile(*script, InHome("setup.tmp"), "temp", isTemp);
  // This folder's failure aborts the run, so the next item never runs and everything done before
  // it is undone.
  AddFolder(*script, InHome("blocker/sub"))->ErrorOptions = eoAbort;
  AddFolder(*script, InHome("never"));

  EXPECT_FALSE(RunInstall(*script));
  EXPECT_FALSE(fs::exists(InHome("Programs/Velmora")));
  EXPECT_FALSE(fs::exists(InHome("setup.tmp")));
  EXPECT_FALSE(fs::exists(InHome("never")));
  EXPECT_EQ(ReadFile(InHome("Programs/Shared/user.txt")), "user");
  EXPECT_EQ(ReadFile(InHome("Programs/Uninstall Information/velmora.xul")), "earlier log");
  TNxRegistry registry;
  EXPECT_TRUE(registry.KeyExists("Software\\Vendor"));
  EXPECT_FALSE(registry.KeyExists("Software\\Vendor\\Velmora"));
  EXPECT_TRUE(writer_.saved.empty());
  ASSERT_EQ(dialogs.asked.size(), 1u);
  EXPECT_NE(dialogs.asked[0].Text.find("\r\n"), std::string::npos);
  EXPECT_NE(dialogs.asked[0].Text.find("stopped"), std::string::npos);
}

// An uninstall that removed almost nothing must not report success.
TEST_F(RunTest, UndoFailsWhenAnyItemFailsAndStillRunsThemAll) {
  WriteFile(InHome("u/a.txt"), "a");
  WriteFile(InHome("u/b.txt"), "b");
  auto undo = New<TXUndo>();
  undo->Add(TXUIDelFileItem::Make(InHome("u/a.txt"), eoIgnore));
  // This folder comes before b.txt, so it still holds b.txt when its turn comes and fails even
  // with eoIgnore.
  undo->Add(TXUIDelFolderItem::Make(InHome("u"), eoIgnore));  // not empty: fails
  undo->Add(TXUIDelFileItem::Make(InHome("u/b.txt"), eoIgnore));
  // Every item still runs, so both files are gone, yet the result is false and only the failed
  // folder stays in the log.
  EXPECT_FALSE(RunUndo(*undo, false));
  EXPECT_FALSE(fs::exists(InHome("u/a.txt")));
  EXPECT_FALSE(fs::exists(InHome("u/b.txt")));
  EXPECT_EQ(Texts(*undo), std::vector<std::string>{"TXUIDelFolderItem " + InHome("u")});
  EXPECT_TRUE(RunUndo(*undo, false));  // empty now
  EXPECT_EQ(undo->Items().Count(), 0);
}

// An uninstall that cannot finish keeps the log and the uninstall entry that
// starts it, so that it can be run again; a run that finishes removes them.
TEST_F(RunTest, AnIncompleteUndoKeepsTheLogAndItsEntry) {
  const std::string logPath = InHome("ui/velmora.xul");
  const std::string entry = std::string(kUninstallKey) + "\\Velmora";
  WriteFile(logPath, "log");
  WriteFile(InHome("app/velmora"), "program");
  WriteFile(InHome("app/notes.txt"), "mine");
  {
    TNxRegistry registry;
    ASSERT_TRUE(registry.OpenKey(entry, true));
    registry.WriteString("DisplayName", "Velmora");
    registry.WriteString("UninstallString", "\"u\" /file:\"" + logPath + "\"");
  }
  auto undo = New<TXUndo>();
  undo->AppItems().First().UILog = logPath;
  // The folder fails because notes.txt is not in the log, and the program file is removed. The
  // four items that would delete the entry's key, its two values and the log are held back, so
  // five items remain.
  undo->Add(TXUIDelFolderItem::Make(InHome("app"), eoIgnore));
  undo->Add(TXUIDelFileItem::Make(InHome("app/velmora"), eoIgnore));
  undo->Add(TXUIDelRegKeyItem::Make(HKEY_CURRENT_USER, entry, optrNone, eoIgnore, false));
  undo->Add(TXUIDelRegValItem::Make(HKEY_CURRENT_USER, entry, "DisplayName", eoIgnore, false));
  undo->Add(TXUIDelRegValItem::Make(HKEY_CURRENT_USER, entry, "UninstallString", eoIgnore, false));
  undo->Add(TXUIDelFileItem::Make(logPath, eoIgnore));
  TXRunOptions options;
  options.LogFile = InHome("undo.log");

  EXPECT_FALSE(RunUndo(*undo, false, options));  // the folder keeps the user's notes
  EXPECT_FALSE(fs::exists(InHome("app/velmora")));
  EXPECT_EQ(undo->Items().Count(), 5);
  EXPECT_EQ(ReadFile(logPath), "log");
  {
    TNxRegistry registry(KEY_READ);
    ASSERT_TRUE(registry.OpenKeyReadOnly(entry));
    EXPECT_TRUE(registry.ValueExists("DisplayName"));
    EXPECT_TRUE(registry.ValueExists("UninstallString"));
  }
  EXPECT_NE(ReadFile(InHome("undo.log"))
                .find("kept for another try: the uninstall entry, the undo log " + logPath),
            std::string::npos);

  fs::remove(InHome("app/notes.txt"));
  // With the notes gone the folder can be removed, and the held-back entry and log are then
  // deleted as well.
  EXPECT_TRUE(RunUndo(*undo, false));
  EXPECT_EQ(undo->Items().Count(), 0);
  EXPECT_FALSE(fs::exists(InHome("app")));
  EXPECT_FALSE(fs::exists(logPath));
  TNxRegistry registry;
  EXPECT_FALSE(registry.KeyExists(entry));
}

TEST_F(RunTest, ARunningApplicationThatStaysStopsTheRunBeforeAnyChange) {
  // Stands for a running copy of the application during the first run; the Closing dialog releases
  // it.
  auto mutex = std::make_unique<TNxNamedMutex>("VelmoraRunning");
  auto script = New<TXInstall>();
  TXUIAppItem& app = LoggedEntry(*script);
  // The mutex text starts with a line break before the name, and the run still finds the held
  // mutex.
  app.Mutex = "\r\nVelmoraRunning";
  app.MutexTitle = "Velmora";
  app.WndTitle = "Velmora";
  AddFolder(*script, "<install>");
  std::vector<int32_t> kinds;
  TXRunOptions options;
  options.Progress = [&](TObject*, int32_t, int32_t kind, int32_t, const std::string&) {
    kinds.push_back(kind);
  };
  // With no dialogs installed, the question about the running copy ends as Cancel, so the run
  // stops before the folder item.
  EXPECT_FALSE(RunInstall(*script, options));  // nobody to ask: Cancel
  EXPECT_FALSE(fs::exists(InHome("Programs/Velmora")));
  EXPECT_EQ(writer_.registrations, 0);
  // Only one progress report, of kind 13, is made; no item kind appears.
  EXPECT_EQ(kinds, std::vector<int32_t>{13});

  // The user closes it and presses OK.
  struct Closing : testing::ScriptedDialogs {
    std::unique_ptr<TNxNamedMutex>* held = nullptr;
    // Records the question, releases the mutex the way closing the application would, and answers
    // OK, so the run's next check finds nothing running.
    TXAnswer ShowMessage(const TXMessageRequest& request) override {
      asked.push_back(request);
      held->reset();
      return TXAnswer::OK;
    }
  } closing;
  closing.held = &mutex;
  testing::DialogsInUse use(closing);
  EXPECT_TRUE(RunInstall(*script));
  ASSERT_EQ(closing.asked.size(), 1u);
  EXPECT_EQ(closing.asked[0].Icon, TXDialogIcon::Warning);
  EXPECT_EQ(closing.asked[0].Buttons, TXButtons::OKCancel);
  EXPECT_NE(closing.asked[0].Text.find("Velmora"), std::string::npos);
  EXPECT_TRUE(fs::is_directory(InHome("Programs/Velmora")));
}

// Waiting for running copies to close, the worker only waits: whatever is
// queued for the main thread runs there, never on the worker.
TEST_F(RunTest, TheWorkerDoesNotRunTheWindowsMessagesWhileWaiting) {
  // The loop lives on the test thread and stands for the main thread. Tasks posted to it wait
  // until ProcessPending runs them.
  PlainMainLoop loop;
  TNxNamedMutex running("VelmoraWaiting");
  auto script = New<TXInstall>();
  TXUIAppItem& app = script->AppItems().First();
  app.Mutex = "VelmoraWaiting";
  app.WndTitle = "Velmora";
  std::atomic<bool> ranOnWorker{false};
  std::thread::id worker;
  bool result = true;
  std::thread thread([&] {
    worker = std::this_thread::get_id();
    MainLoop::PostToMain([&] { ranOnWorker = std::this_thread::get_id() == worker; });
    // The mutex stays held, so after the 200 ms close wait this returns false.
    result = CloseRunningApps(script->AppItems(), {}, nullptr);
  });
  thread.join();
  EXPECT_FALSE(result);
  EXPECT_FALSE(ranOnWorker);
  // The posted task was still queued when the worker finished, and it runs now on the test thread.
  EXPECT_EQ(loop.ProcessPending(), 1u);
  EXPECT_FALSE(ranOnWorker);
}

TEST_F(RunTest, RunLogHasALinePerItemAndQuestion) {
  WriteFile(InHome("blocker"), "x");
  auto script = New<TXInstall>();
  script->Title = "Velmora";
  LoggedEntry(*script);
  AddFolder(*script, "<install>");
  // This folder fails under the blocker file and is shown. The hr folder carries another language
  // and is skipped.
  AddFolder(*script, InHome("blocker/x"))->ErrorOptions = eoShow;
  AddFolder(*script, "<install>hr")->LgID = 26;
  // A failing writer makes the run warn that the uninstall log could not be saved, without failing
  // the run.
  writer_.fail = true;
  TXRunOptions options;
  options.LogFile = InHome("logs/run.log");
  fs::create_directories(InHome("logs"));
  ASSERT_TRUE(RunInstall(*script, options));
  const std::string log = ReadFile(InHome("logs/run.log"));
  const auto has = [&](const std::string& text) {
    EXPECT_NE(log.find(text), std::string::npos) << "missing: " << text << "\n" << log;
  };
  has("install run of \"Velmora\" started");
  // Items are numbered from 1 over the three script items. <install> appears expanded in the done
  // and failed lines but as written in the skipped one.
  has("item 1/3 TXUIFolderItem \"" + InHome("Programs/Velmora/") + "\": done");
  has("item 2/3 TXUIFolderItem \"" + InHome("blocker/x") + "\": failed, error 20 (" +
      InHome("blocker/x") + ")");
  has("item 3/3 TXUIFolderItem \"<install>hr\": skipped");
  // Each question is logged with its buttons, its text and the answer it got.
  has("error [OK] \"The folder " + InHome("blocker/x") + " could not be created.\" -> OK");
  has("warning [OK] \"The uninstall log " + InHome("Programs/Uninstall Information/velmora.xul"));
  has("install run completed");
  // Each entry is one line: the two-line abort text would be joined.
  EXPECT_EQ(log.find("\r"), std::string::npos);

  // A log that cannot be opened stops the run before it changes anything.
  auto other = New<TXInstall>();
  AddFolder(*other, InHome("not-made"));
  // blocker is a file, so a log below it cannot be opened.
  options.LogFile = InHome("blocker/run.log");
  EXPECT_FALSE(RunInstall(*other, options));
  EXPECT_NE(LastErrorText().find(InHome("blocker/run.log")), std::string::npos);
  EXPECT_FALSE(fs::exists(InHome("not-made")));
}

// A script built in code, installed into the test's HOME and removed again
// with the undo log the run saved.
TEST_F(RunTest, InstallAndUninstallEndToEnd) {
  // A user file sits in the install folder before the run. It must survive the uninstall, and at
  // first it keeps the folder from being removed.
  WriteFile(InHome("Programs/Velmora/user-notes.txt"), "mine");  // there before
  WriteFile(InHome("media/intro.ogg"), "ogg");
  WriteFile(InHome("media/sub/theme.ogg"), "theme");
  auto script = New<TXInstall>();
  script->Title = "Velmora 5.3";
  script->UIExt = "Velmora";
  TXUIAppItem& app = LoggedEntry(*script);
  app.UILog = "<ui>velmora.xul";
  AddFolder(*script, "<install>");
  AddFolder(*script, "<install>bin");
  AddFile(*script, "<install>bin/velmora", "#!/bin/sh\nexit 0\n");
  // With SaveUndo off, the text item only supplies the Readme text, which the text-file item then
  // writes to readme.txt.
  auto* text = Add<TXUITextItem>(*script, isText, false);
  text->TextName = "Readme";
  text->Text = "Welcome";
  auto* readme = Add<TXUITextFileItem>(*script, isFile);
  readme->FileName = "<install>readme.txt";
  readme->TextName = "Readme";
  auto* media = Add<TXUICopyFilesItem>(*script, isFile);
  media->SourceFolder = InHome("media");
  // Even with the backslash-ended target, copies land in folder/media, and subfolders of the
  // source are copied too.
  media->FolderName = "<install>media\\";
  media->Filter = "*.ogg";
  media->IncludeSubFolders = true;
  script->Add(
      TXUIRegKeyItem::Make(HKEY_LOCAL_MACHINE, "Software\\Velmora", optrNone, eoShow, true));
  script->Add(TXUIRegValItem::Make(HKEY_LOCAL_MACHINE, "Software\\Velmora", "Folder", "<install>",
                                   optrString, optrNone, eoIgnore, true));
  auto* group = Add<TXUIGroupItem>(*script, isGroup);
  group->GroupName = "Velmora";
  auto* icon = Add<TXUIIconItem>(*script, isIcon);
  // The link name is given as a .lnk under the group, but the test expects a .desktop file there.
  icon->LinkName = "Velmora\\Velmora.lnk";
  icon->FileName = "<install>bin/velmora";
  auto* logFile = script->Add(TXUIDelFileItem::Make("<ui>velmora.xul", eoIgnore));
  logFile->IsUndo = true;

  std::vector<int32_t> percents;
  TXRunOptions options;
  options.Progress = [&](TObject*, int32_t, int32_t, int32_t percent, const std::string&) {
    percents.push_back(percent);
  };
  options.LogFile = InHome("install.log");
  ASSERT_TRUE(RunInstall(*script, options));
  const fs::path folder = InHome("Programs/Velmora");
  EXPECT_EQ(ReadFile(folder / "readme.txt"), "Welcome");
  EXPECT_EQ(ReadFile(folder / "media/sub/theme.ogg"), "theme");
  EXPECT_NE(fs::status(folder / "bin/velmora").permissions() & fs::perms::owner_exec,
            fs::perms::none);
  const std::string link = SpecialFolderPath(2) + "Velmora/Velmora.desktop";
  EXPECT_TRUE(fs::exists(link));
  {
    TNxRegistry registry;
    ASSERT_TRUE(registry.OpenKey("Software\\Velmora", false));
    // <install> in a registry value is stored expanded, trailing slash included.
    EXPECT_EQ(registry.ReadString("Folder"), folder.string() + "/");
  }
  // Eleven reports for the eleven script items; the application entry adds none.
  EXPECT_EQ(percents.size(), 11u);  // the text item runs too (it does nothing)
  ASSERT_EQ(writer_.saved.size(), 1u);
  TXUndo& log = *writer_.saved[0];
  // With UIExt set, the log goes into a Velmora subfolder of the uninstall information folder.
  EXPECT_EQ(log.AppItems().First().UILog,
            InHome("Programs/Uninstall Information/Velmora/velmora.xul"));
  // KeepingWriter keeps the log only in memory, so the file is written here for the uninstall to
  // find and delete.
  WriteFile(log.AppItems().First().UILog, "log");  // what the writer would have saved

  // Uninstall: everything the run made goes, the user's file stays, and so
  // does the log, for a second try.
  const std::string logPath = log.AppItems().First().UILog;
  ASSERT_FALSE(RunUndo(log, true, {}));  // the folder keeps the user's notes
  // Two items remain: the folder still holding the user's notes, and the deletion of the log
  // itself, which is held back because the run did not finish.
  EXPECT_EQ(Texts(log), (std::vector<std::string>{"TXUIDelFolderItem " + folder.string() + "/",
                                                  "TXUIDelFileItem " + logPath}));
  EXPECT_EQ(ReadFile(logPath), "log");
  EXPECT_EQ(ReadFile(folder / "user-notes.txt"), "mine");
  EXPECT_FALSE(fs::exists(folder / "bin/velmora"));
  EXPECT_FALSE(fs::exists(folder / "media"));
  EXPECT_FALSE(fs::exists(folder / "readme.txt"));
  EXPECT_FALSE(fs::exists(link));
  EXPECT_FALSE(fs::exists(SpecialFolderPath(2) + "Velmora"));
  TNxRegistry registry;
  EXPECT_FALSE(registry.KeyExists("Software\\Velmora"));
  // Undoing the copy removes only the copies, never the source files.
  EXPECT_TRUE(fs::exists(InHome("media/intro.ogg")));  // the copy's source

  fs::remove(folder / "user-notes.txt");
  // The replayed log now finishes, removing the folder and then the log file.
  EXPECT_TRUE(RunUndo(log, true, {}));
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_FALSE(fs::exists(logPath));
}

}  // namespace
}  // namespace velmora
