/*
 * Carries out install and undo runs. RunInstall opens a run log, closes running applications and
 * builds one undo log per application entry that saves one, registering its uninstall entry
 * through the writer. It then executes each active item and files the item's records into that log
 * or into a temporary script. A completed run saves the logs; an aborted run rolls back the
 * records it made. Both finish by undoing the temporary records. RunUndo runs a log's records in
 * the four steps UndoSteps gives, stops at the first step after a failure, and deletes only the
 * records it undid, so the rest stays for another try.
 */
#include "install/Execution.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <thread>
#include <utility>

#include "core/ErrorState.h"
#include "core/Text.h"
#include "install/Dialogs.h"
#include "install/InstallContext.h"
#include "install/RunLog.h"
#include "install/UninstallRegistration.h"
#include "lang/LgTable.h"
#include "platform/Files.h"
#include "platform/PathMacros.h"
#include "platform/PlatformError.h"
#include "platform/Shell.h"
#include "platform/Windows.h"

namespace velmora {

namespace {

namespace fs = std::filesystem;

// Null means no writer: nothing is registered, and every undo log counts as not saved.
std::atomic<IXUndoLogWriter*> undoLogWriter{nullptr};
// How long, in milliseconds, the worker waits for an application to close before asking the user.
std::atomic<int64_t> closeWaitMs{6000};

constexpr int32_t kKindCloseApplication = 13;
constexpr int32_t kKindRunKey = 10;

// The run's log: opened when a path is given and the thread has none yet
// (a run inside another writes to the outer run's log).
class RunLogGuard {
 public:
  explicit RunLogGuard(const std::string& path) {
    // An empty path or an already open thread log leaves both members empty, so this guard does
    // nothing.
    if (path.empty() || CurrentRunLog()) return;
    log_.emplace(path);
    scope_.emplace(&*log_);
  }

 private:
  // Declared before scope_, so the scope is destroyed first and the thread stops pointing at the
  // log before the log closes.
  std::optional<TXRunLog> log_;
  std::optional<TXRunLogScope> scope_;
};

void Log(std::string_view line) {
  if (TXRunLog* log = CurrentRunLog()) log->Line(line);
}

void LogItem(int32_t index, int32_t count, const TXUICustomItem& item, const std::string& text,
             std::string_view result) {
  if (TXRunLog* log = CurrentRunLog()) {
    // Positions are logged 1-based; the error text is fetched only when the error state holds a
    // code.
    log->Item(index + 1, count, item.ClassName(), text, result, LastErrorCode(),
              LastErrorCode() != 0 ? LastErrorText() : std::string());
  }
}

void Report(const TXRunOptions& options, int32_t kind, int32_t percent, const std::string& text) {
  // The progress callback is optional; its second argument is always 0.
  if (options.Progress) options.Progress(options.Owner, 0, kind, percent, text);
}

// round(100 * done / whole), halves to even.
int32_t Percent(int32_t done, int32_t whole) {
  // For example, done 1 of 8 gives 12.5, which rounds to 12 under the default rounding mode.
  // Callers raise the result to a floor of 1 or 2.
  return static_cast<int32_t>(std::nearbyint(100.0 * done / whole));
}

std::string WithSlash(std::string folder) {
  // An empty folder becomes "/"; "a/b" becomes "a/b/".
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

// The names under the Uninstall key, sorted without letter case, each once.
std::vector<std::string> UninstallKeyNames(HKEY root) {
  // The case-insensitive ordering also merges names that differ only in letter case.
  std::set<std::string, TextLess> names;
  // A registry error is logged and yields whatever names were collected, possibly none.
  try {
    TNxRegistry registry(KEY_READ);
    registry.SetRootKey(root);
    if (registry.OpenKeyReadOnly(kUninstallKey)) {
      for (std::string& name : registry.GetKeyNames())
        names.insert(std::move(name));
    }
  } catch (const std::exception& e) {
    Log(std::string("cannot list the uninstall entries: ") + e.what());
  }
  return {names.begin(), names.end()};
}

// The message for an item that failed with an error code.
std::string ItemErrorText(int32_t code, const TXUICustomItem& item) {
  // Only the folder and file codes quote the error text; any other code names the item.
  switch (code) {
    case errc::FolderNotCreated:
      return LgFormat(kLgFolderError, {LastErrorText()});
    case errc::FileNotWritten:
      return LgFormat(kLgFileError, {LastErrorText()});
    default:
      return LgFormat(kLgItemError, {item.GetItemText()});
  }
}

void ShowError(const std::string& text) {
  // Offers only OK, so the unattended answer is OK as well.
  AskUser({LgText(kLgErrorCaption), text, TXDialogIcon::Error, TXButtons::OK, TXAnswer::OK,
           TXAnswer::OK});
}

// A record this run made and the log that holds it.
struct Made {
  TXUndo* log;
  TXUICustomItem* record;
};

// Takes this run's records out of their logs into one undo script, in the
// order they were made.
std::unique_ptr<TXUndo> TakeRecords(const std::vector<Made>& made) {
  auto rollback = New<TXUndo>();
  for (const Made& m : made) {
    // A record that is no longer in its log is skipped.
    const int32_t at = m.log->Items().IndexOf(m.record);
    if (at < 0) continue;
    std::unique_ptr<TObject> element = m.log->Items().Extract(at);
    // The record's ownership passes to the rollback script on the next line, so the extracted
    // holder must let it go rather than free it.
    element.release();
    rollback->Items().Add(std::unique_ptr<TXUICustomItem>(m.record));
  }
  return rollback;
}

// A path without macros, in its plain form and without a trailing separator,
// so that the records of one log compare as paths.
std::string PlainPath(const std::string& path) {
  // lexically_normal folds "." and ".." parts; the loop strips trailing slashes but keeps a lone
  // "/". For example, "a/./b/" becomes "a/b".
  std::string plain = fs::path(NativePath(path)).lexically_normal().string();
  while (plain.size() > 1 && plain.back() == '/')
    plain.pop_back();
  return plain;
}

bool IsInside(const std::string& path, const std::string& folder) {
  // True only for paths strictly below the folder: "/a/bc" is not inside "/a/b". The root "/" is
  // special-cased because the character after it need not be a separator.
  return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
         (folder == "/" || path[folder.size()] == '/');
}

// The records of an undo log in the order an undo runs them, in four steps:
// the installation's own work, from the last record to the first; then the
// uninstaller program that the log's entry names, with the folders above it;
// then the values and key of the log's uninstall entry (the key of its
// "UninstallString" record); then the deletion of the log file. A step runs
// only when every record before it was undone, so an uninstall that stops
// halfway keeps what is needed to run it again: the log, the entry that
// names it and the program the entry starts.
struct TXUndoSteps {
  std::string LogFile;                          // as the log's entry names it
  std::string Uninstaller;                      // plain path; empty when the log does not delete it
  std::vector<std::string> UninstallerFolders;  // plain paths
  std::vector<int32_t> Work;
  std::vector<int32_t> UninstallerRecords;
  std::vector<int32_t> Entry;
  std::vector<int32_t> LogDeletion;
};

TXUndoSteps UndoSteps(const TXUndo& undo) {
  const TXUIObjectList& records = undo.Items();
  TXUndoSteps steps;
  std::string program;
  // The log file and the program come only from the first application entry; the program stays
  // empty when its exe is blank.
  if (undo.AppItems().Count() > 0) {
    steps.LogFile = undo.AppItems().Items(0)->UILog;
    if (!Trim(undo.AppItems().Items(0)->UIExe).empty())
      program = PlainPath(undo.AppItems().Items(0)->UIExe);
  }
  const std::string logFile =
      Trim(steps.LogFile).empty() ? std::string() : PlainPath(steps.LogFile);
  const std::string entries = std::string(kUninstallKey) + "\\";
  std::vector<const TXUIDelRegValItem*> commands;
  for (int32_t i = 0; i < records.Count(); ++i) {
    const TXUICustomItem* record = records.Items(i);
    if (const auto* file = dynamic_cast<const TXUIDelFileItem*>(record)) {
      // Uninstaller is set only when the log actually holds a deletion record for the program.
      if (!program.empty() && PlainPath(file->FileName) == program) steps.Uninstaller = program;
    } else if (const auto* value = dynamic_cast<const TXUIDelRegValItem*>(record)) {
      const std::string_view key = Trim(value->KeyName);
      // An "UninstallString" value on a key below the Uninstall key identifies an entry key; the
      // comparison ignores letter case.
      if (SameText(value->ValueName, "UninstallString") && key.size() > entries.size() &&
          SameText(key.substr(0, entries.size()), entries)) {
        commands.push_back(value);
      }
    }
  }
  // A registry deletion record belongs to the entry when some collected command has the same root
  // and the same trimmed key, ignoring case.
  const auto inEntry = [&](const TXUICustomItem& record) {
    if (!dynamic_cast<const TXUIDelRegValItem*>(&record) &&
        !dynamic_cast<const TXUIDelRegKeyItem*>(&record)) {
      return false;
    }
    const auto& reg = static_cast<const TXUICustomRegItem&>(record);
    return std::any_of(commands.begin(), commands.end(), [&](const TXUIDelRegValItem* command) {
      return command->RootID == reg.RootID && SameText(Trim(command->KeyName), Trim(reg.KeyName));
    });
  };
  // Walking backwards makes every step list run from the last record to the first. The checks
  // apply in order, so a record matching both the log file and the program goes to the log
  // deletion.
  for (int32_t i = records.Count() - 1; i >= 0; --i) {
    const TXUICustomItem* record = records.Items(i);
    if (!record) continue;
    const auto* file = dynamic_cast<const TXUIDelFileItem*>(record);
    const auto* folder = dynamic_cast<const TXUIDelFolderItem*>(record);
    if (file && !logFile.empty() && PlainPath(file->FileName) == logFile) {
      steps.LogDeletion.push_back(i);
    } else if (file && !steps.Uninstaller.empty() && PlainPath(file->FileName) == program) {
      steps.UninstallerRecords.push_back(i);
    } else if (folder && !steps.Uninstaller.empty() &&
               IsInside(program, PlainPath(folder->FolderName))) {
      steps.UninstallerRecords.push_back(i);
      // These folders are what OnlyTheUninstallerLeft inspects before the uninstaller step.
      steps.UninstallerFolders.push_back(PlainPath(folder->FolderName));
    } else if (inEntry(*record)) {
      steps.Entry.push_back(i);
    } else {
      steps.Work.push_back(i);
    }
  }
  return steps;
}

// Whether the folders above the uninstaller hold nothing but the program and
// each other, so that removing the program lets every one of them go. When
// they hold more (a file the user saved there), the program stays, and with
// it the entry and the log, for another try.
bool OnlyTheUninstallerLeft(const TXUndoSteps& steps) {
  // Directory entries are compared as the iterator spells them, that is, the folder joined with
  // the entry's name.
  std::set<std::string> allowed(steps.UninstallerFolders.begin(), steps.UninstallerFolders.end());
  allowed.insert(steps.Uninstaller);
  for (const std::string& folder : steps.UninstallerFolders) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) {
      // A folder that is already gone does not block the step.
      if (ec == std::errc::no_such_file_or_directory) continue;
      return false;
    }
    // Incrementing with an error code ends the loop on failure, and the check after the loop then
    // returns false.
    for (; it != fs::directory_iterator(); it.increment(ec)) {
      if (!allowed.contains(it->path().string())) return false;
    }
    if (ec) return false;
  }
  return true;
}

}  // namespace

void SetUndoLogWriter(IXUndoLogWriter* writer) {
  undoLogWriter.store(writer);
}

IXUndoLogWriter* UndoLogWriter() {
  return undoLogWriter.load();
}

// Read again for each application in CloseRunningApps.
void SetCloseWait(std::chrono::milliseconds wait) {
  closeWaitMs.store(wait.count());
}

bool IsItemActive(const TXUICustomItem& item) {
  const TXInstallContext& context = InstallContext();
  const TXUIConditions& c = item.Condition;
  const TXUIConditions& run = context.InstallConditions;
  // An item with no conditions is never active.
  if (c.Empty()) return false;
  // A language id of 0 matches any install language.
  if (item.LgID != 0 && item.LgID != context.InstallLgID) return false;
  if (!context.SelectedComponents.test(item.Component)) return false;
  // A demo run takes only demo items; outside a demo run, an item whose only condition is demo is
  // skipped below.
  if (run.Contains(cdDemo)) return c.Contains(cdDemo);
  if (c.Contains(cdAlways)) return true;
  if (c == TXUIConditions{cdDemo}) return false;
  // An item needing the first condition of a pair requires it in the run; an item carrying the
  // second is dropped when the run has the first. For example, a cdNotOld item in a cdOld run is
  // inactive. An item carrying both is checked only for the first.
  constexpr std::pair<TXUICondition, TXUICondition> kPairs[] = {
      {cdReinstall, cdNotReinstall},
      {cdOld, cdNotOld},
      {cdCardMode, cdNotCardMode},
      {cdAllUsers, cdSingleUser},
  };
  for (const auto& [needs, excludes] : kPairs) {
    if (c.Contains(needs)) {
      if (!run.Contains(needs)) return false;
    } else if (c.Contains(excludes)) {
      if (run.Contains(needs)) return false;
    }
  }
  return true;
}

bool CloseRunningApps(TXUIAppCollection& apps, const TXInstallProgress& progress, TObject* owner) {
  bool result = true;
  try {
    for (int32_t i = 0; i < apps.Count(); ++i) {
      TXUIAppItem& app = *apps.Items(i);
      app.ExpandMacros();
      // Applications whose mutex does not exist are not running and are left alone.
      if (!MutexExists(app.Mutex)) continue;
      // Without a window title there is nothing to ask to close, so the user is asked straight
      // away.
      if (!app.WndTitle.empty()) {
        if (progress) {
          progress(owner, 0, kKindCloseApplication, 1,
                   LgText(kLgClosingApplication) + " " + app.MutexTitle);
        }
        Log("asking " + app.MutexTitle + " to close");
        CloseRunningCopies(app.WndTitle);
        // The worker only waits here; the window goes on with its own loop.
        const auto until =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(closeWaitMs.load());
        // Polls every 50 ms until the mutex goes or the close wait runs out.
        while (MutexExists(app.Mutex) && std::chrono::steady_clock::now() < until)
          std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      // OK checks again; any other answer, including the unattended Cancel, fails the result but
      // goes on with the next application.
      while (MutexExists(app.Mutex)) {
        const TXAnswer answer = AskUser(
            {LgText(kLgMessageCaption), LgFormat(kLgCloseApplicationQuestion, {app.MutexTitle}),
             TXDialogIcon::Warning, TXButtons::OKCancel, TXAnswer::OK, TXAnswer::Cancel});
        if (answer != TXAnswer::OK) {
          result = false;
          break;
        }
      }
    }
  } catch (const std::exception& e) {
    Log(std::string("closing running applications failed: ") + e.what());
    return false;
  }
  return result;
}

bool RunInstall(TXInstall& script, const TXRunOptions& options) {
  std::optional<RunLogGuard> logGuard;
  try {
    // Opening the log can throw; the run then fails with CannotOpen before doing any work.
    logGuard.emplace(options.LogFile);
  } catch (const std::exception& e) {
    SetErrorOverwrite(errc::CannotOpen, 0, e.what());
    PlatformLog(e.what());
    return false;
  }
  TXInstallContext& context = InstallContext();
  const bool allUsers = context.InstallConditions.Contains(cdAllUsers);
  // All-users or admin runs keep the undo folder under "<pf>", others under "<wpf>".
  const std::string programs = allUsers || script.optAdminRequired ? "<pf>" : "<wpf>";
  context.UndoFolder =
      WithSlash(NativePath(ExpandPath(programs + "Uninstall Information\\" + script.UIExt)));
  Log("install run of \"" + script.Title + "\" started");

  // A refused run has changed nothing yet and writes no undo log.
  if (!CloseRunningApps(script.AppItems(), options.Progress, options.Owner)) {
    Log("install run refused: a running application was not closed");
    return false;
  }

  auto temporary = New<TXUndo>();
  TXUndoList logs;
  const HKEY registrationRoot = allUsers ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
  // Listed once, before any registration, and handed to the writer for every application.
  const std::vector<std::string> existingKeys = UninstallKeyNames(registrationRoot);
  IXUndoLogWriter* writer = UndoLogWriter();
  const int32_t entries = script.AppItems().Count();
  for (int32_t a = 0; a < entries; ++a) {
    TXUIAppItem& app = *script.AppItems().Items(a);
    if (!app.optSaveLog) continue;
    auto log = New<TXUndo>();
    log->LgID = context.InstallLgID;
    // The log keeps an expanded copy of the application entry, so its paths no longer depend on
    // macros.
    TXUIAppItem& copy = log->AppItems().First();
    copy.Assign(&app);
    copy.ExpandMacros();
    log->optAdminRequired = script.optAdminRequired || allUsers;
    log->optRestart = script.optRestart;
    log->Design().Assign(&script.Design());
    // The reference is taken before the move; it stays valid because logs now owns the same
    // object.
    TXUndo& added = *log;
    logs.Add(std::move(log));
    // Without a writer the log is still built and collects records.
    if (!writer) continue;
    try {
      // A failed registration is logged, and the run goes on.
      writer->RegisterUninstall(script, app, added, existingKeys, registrationRoot);
    } catch (const std::exception& e) {
      Log("the uninstall registration of " + app.Title + " failed: " + e.what());
    }
  }

  script.SplitItems();
  bool completed = true;
  // Set before the item loop so that IsItemActive sees them.
  if (script.IsReinstall(ExpandPath("<install>"))) context.InstallConditions.Include(cdReinstall);
  if (!context.OldFolder.empty()) context.InstallConditions.Include(cdOld);
  // With no component selected, component 0 is treated as selected.
  if (context.SelectedComponents.none()) context.SelectedComponents.set(0);

  std::vector<Made> made;
  const int32_t count = script.Items().Count();
  for (int32_t i = 0; i < count; ++i) {
    TXUICustomItem* item = script.Items().Items(i);
    if (!item) continue;
    // ClearError first, so the skip line does not report a stale error.
    if (!IsItemActive(*item)) {
      ClearError();
      LogItem(i, count, *item, item->GetItemText(), "skipped");
      continue;
    }
    // An out-of-range LogIdx gives no log, and the item's non-temporary records are then dropped.
    TXUndo* log = item->LogIdx < logs.Count() ? logs.Items(item->LogIdx) : nullptr;
    ClearError();
    bool ok = false;
    TXUndoRecords records;
    std::string raised;
    try {
      item->ExpandMacros();
      // i items are done before this one; for example, i 0 of 10 gives 0, raised to 1.
      Report(options, item->Section, std::max(Percent(i, count), 1), item->GetItemText());
      // Undo-only items are not executed; a copy is kept as their record for the uninstall.
      if (item->IsUndo) {
        records.push_back(CloneItem(*item));
        ok = true;
      } else {
        ok = item->Execute(records);
      }
    } catch (const std::exception& e) {
      raised = e.what();
    } catch (...) {
      raised = "unknown exception";
    }
    if (!raised.empty()) {
      // A throw that set no error code gets ItemRaised, so the error handling below still applies.
      if (LastErrorCode() == 0) SetError(errc::ItemRaised, 0, item->GetItemText());
      Log("item " + std::to_string(i + 1) + " raised: " + raised);
      ok = false;
    }
    const int32_t code = LastErrorCode();
    // An error code fails the item even when Execute reported success.
    if (code != 0) ok = false;
    LogItem(i, count, *item, item->GetItemText(),
            !ok                     ? "failed"
            : item->IsUndo          ? "kept for the uninstall"
            : item->TargetWasGone() ? "already gone"
                                    : "done");
    // eoIgnore stays silent; eoAbort shows the message and stops; any other option shows the
    // message and goes on.
    if (code != 0 && item->ErrorOptions != eoIgnore) {
      const std::string message = ItemErrorText(code, *item);
      if (item->ErrorOptions == eoAbort) {
        ShowError(message + "\r\n" + LgText(kLgInstallAborted));
        completed = false;
        // Breaking here skips the filing loop, so the aborting item's own records are discarded
        // with records.
        break;
      }
      ShowError(message);
    }
    // Temporary records are kept whether or not the item succeeded; others only when it succeeded
    // and has a log.
    for (auto& record : records) {
      if (item->Section == isTemp) {
        temporary->Items().Add(std::move(record));
      } else if (ok && log) {
        // Only records the item produced go into made, so a rollback leaves undo-only copies
        // alone. The pointer stays valid because the log takes ownership on the next line.
        if (!item->IsUndo) made.push_back({log, record.get()});
        log->Items().Add(std::move(record));
      }
    }
  }

  if (completed) {
    for (int32_t l = 0; l < logs.Count(); ++l) {
      TXUndo& log = *logs.Items(l);
      bool saved = false;
      try {
        // With no writer the log counts as not saved, and the user is warned.
        saved = writer && writer->SaveUndoLog(log);
      } catch (const std::exception& e) {
        Log(std::string("saving an undo log raised: ") + e.what());
      }
      if (!saved) {
        const std::string file = log.AppItems().First().UILog;
        Log("the undo log " + file + " was not saved");
        AskUser({LgText(kLgMessageCaption), LgFormat(kLgUndoLogNotSaved, {file}),
                 TXDialogIcon::Warning, TXButtons::OK, TXAnswer::OK, TXAnswer::OK});
      }
    }
  } else {
    // An aborted run writes no undo log, so nothing could ever remove what
    // it did: undo it now, last to first.
    Log("install run aborted: undoing its " + std::to_string(made.size()) + " records");
    // made lists the records first to last; UndoSteps puts the work in reverse, so the rollback
    // runs last to first.
    std::unique_ptr<TXUndo> rollback = TakeRecords(made);
    TXRunOptions inner = options;
    // A cleared log path makes the inner run write to this run's log instead of opening another.
    inner.LogFile.clear();
    RunUndo(*rollback, false, inner);
  }
  TXRunOptions inner = options;
  inner.LogFile.clear();
  // Temporary records are undone whether or not the run completed; the result is not checked.
  RunUndo(*temporary, false, inner);
  NotifyAssociationsChanged();
  Log(completed ? "install run completed" : "install run failed");
  return completed;
}

bool RunUndo(TXUndo& undo, bool cleanRunKey, const TXRunOptions& options) {
  std::optional<RunLogGuard> logGuard;
  try {
    logGuard.emplace(options.LogFile);
  } catch (const std::exception& e) {
    SetErrorOverwrite(errc::CannotOpen, 0, e.what());
    PlatformLog(e.what());
    return false;
  }
  bool result = true;
  if (cleanRunKey) {
    Report(options, kKindRunKey, 0, {});
    if (IXUndoLogWriter* writer = UndoLogWriter()) {
      try {
        writer->CleanRunKey(undo);
      } catch (const std::exception& e) {
        Log(std::string("cleaning the Run key raised: ") + e.what());
      }
    }
  }
  const int32_t count = undo.Items().Count();
  const TXUndoSteps steps = UndoSteps(undo);
  // Marks the records that were undone, so that only those are deleted at the end.
  std::vector<bool> done(static_cast<size_t>(count), false);
  int32_t position = 0;
  for (const std::vector<int32_t>* step :
       {&steps.Work, &steps.UninstallerRecords, &steps.Entry, &steps.LogDeletion}) {
    if (step->empty()) continue;
    // Checked only when every earlier step succeeded; a blocked uninstaller stops this step and
    // all later ones.
    if (result && step == &steps.UninstallerRecords && !OnlyTheUninstallerLeft(steps)) {
      Log("the folder of " + steps.Uninstaller + " holds other files");
      result = false;
    }
    // Empty steps were skipped above, so this message appears only when a remaining step has
    // records.
    if (!result) {
      Log("kept for another try: " +
          std::string(steps.UninstallerRecords.empty() ? "" : "the uninstaller, ") +
          std::string(steps.Entry.empty() ? "" : "the uninstall entry, ") + "the undo log " +
          steps.LogFile);
      break;
    }
    for (const int32_t i : *step) {
      TXUICustomItem* item = undo.Items().Items(i);
      const std::string text = item->GetItemText();
      // position counts across all steps; the percentage never goes below 2.
      Report(options, item->Section, std::max(Percent(++position, count), 2), text);
      item->SaveUndo = false;
      bool ok = false;
      // Records the undo execution returns are discarded.
      TXUndoRecords ignored;
      try {
        ok = item->Execute(ignored);
      } catch (const std::exception& e) {
        Log("undo item " + std::to_string(i + 1) + " raised: " + e.what());
      } catch (...) {
      }
      LogItem(i, count, *item, text,
              !ok ? "failed" : (item->TargetWasGone() ? "already gone" : "undone"));
      done[static_cast<size_t>(i)] = ok;
      if (!ok) result = false;
    }
  }
  // Deleting from the end keeps the earlier indexes valid; failed or unreached records stay in the
  // log for another try.
  for (int32_t i = count - 1; i >= 0; --i) {
    if (done[static_cast<size_t>(i)]) undo.Items().Delete(i);
  }
  NotifyAssociationsChanged();
  return result;
}

}  // namespace velmora
