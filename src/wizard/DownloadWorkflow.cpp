/*
 * Drives the download page's work. RequestSetup asks the service; DownloadData branches to a new
 * installer, a base search or the package list; InstallDownloaded loads the fetched packages into
 * the engine, and DoInstall installs or stops at Downloaded. Each network step runs as an async
 * task whose Synchronized handlers continue the chain. Every path ends in FinishWork, which stops
 * the progress, tells the view and posts the wizard's next notification. A guardian shared by the
 * tasks is revoked on destruction, so late handlers and queued progress return without touching
 * the workflow.
 */
#include "wizard/DownloadWorkflow.h"

#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <stdexcept>
#include <system_error>

#include "async/Future.h"
#include "core/ErrorState.h"
#include "install/Execution.h"
#include "install/InstallContext.h"
#include "install/PackageFiler.h"
#include "install/PackageReader.h"
#include "lang/LgKeys.h"
#include "lang/LgTable.h"
#include "platform/Files.h"
#include "platform/PlatformError.h"
#include "platform/SelfRestart.h"
#include "service/Http.h"
#include "service/ServiceAnswer.h"
#include "service/SetupRequest.h"
#include "store/Stream.h"
#include "wizard/InstallEvents.h"
#include "wizard/InstallRun.h"
#include "wizard/ViewGear.h"
#include "wizard/WizardEvents.h"

namespace velmora {

namespace fs = std::filesystem;

// A folder of its own in the temporary folder for the files of one fetch,
// readable by this user only, removed with everything in it when the last
// holder lets go (the task and the step that reads the files share it).
class TXDownloadFolder {
 public:
  // Tries up to 100 random names. When a name is already taken by a folder, create_directory
  // returns false without an error and the next name is tried. Any other error stops the loop at
  // once.
  TXDownloadFolder() {
    std::error_code ec;
    const fs::path temp = fs::temp_directory_path(ec);
    if (ec) throw std::runtime_error("no temporary folder for the downloads: " + ec.message());
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
      const fs::path candidate = temp / ("velmora-setup-" + std::to_string(random()));
      // create_directory fails on an existing name, so two installers never share one.
      if (fs::create_directory(candidate, ec)) {
        // owner_all replaces the mode the folder was created with, so group and others lose all
        // access.
        fs::permissions(candidate, fs::perms::owner_all, fs::perm_options::replace, ec);
        path_ = candidate;
        return;
      }
      if (ec) break;
    }
    // After 100 names that were all taken, ec is clear, and the message names only the temporary
    // folder.
    throw std::runtime_error("cannot create a folder for the downloads in " + temp.string() +
                             (ec ? ": " + ec.message() : std::string()));
  }
  ~TXDownloadFolder() { Remove(); }
  TXDownloadFolder(const TXDownloadFolder&) = delete;
  TXDownloadFolder& operator=(const TXDownloadFolder&) = delete;

  // The file for the download of `url`, the next in order.
  std::string Add(const std::string& url) {
    // Names count from 1 in call order: the first Add gives package-1 and the third gives
    // package-3. This keeps Files() and Urls() aligned by index.
    const std::string file = (path_ / ("package-" + std::to_string(files_.size() + 1))).string();
    files_.push_back(file);
    urls_.push_back(url);
    return file;
  }
  const std::vector<std::string>& Files() const { return files_; }
  const std::vector<std::string>& Urls() const { return urls_; }
  // Files opened before stay readable to whoever holds them open. Safe from
  // any thread: the workflow removes a folder whose download it abandons
  // while the task may still let go of it.
  void Remove() {
    std::lock_guard lock(mutex_);
    // An empty path marks a folder already removed, so a second Remove, including the
    // destructor's, does nothing.
    if (path_.empty()) return;
    std::error_code ec;
    fs::remove_all(path_, ec);
    // A failed removal is only logged. The path is cleared anyway, so removal is not attempted
    // again.
    if (ec)
      PlatformLog("cannot remove the download folder " + path_.string() + ": " + ec.message());
    path_.clear();
  }

 private:
  std::mutex mutex_;
  fs::path path_;
  std::vector<std::string> files_;
  std::vector<std::string> urls_;
};

namespace {

// What a task found out beyond its settled value: why it failed. Written by
// the task before it settles its future, read by the handlers after.
struct TaskNote {
  std::string Reason;
};

std::string ReasonOrUnknown(const std::string& reason) {
  return reason.empty() ? std::string("unknown error") : reason;
}

// The thread's error text, or what the code says when there is no text.
std::string LastReason() {
  std::string text = LastErrorText();
  // Falls back to the numeric code: a thread with code 5 and no text gives "error 5". With neither
  // a text nor a code, the result is empty.
  if (text.empty() && LastErrorCode() != 0) text = "error " + std::to_string(LastErrorCode());
  return text;
}

}  // namespace

TXDownloadWorkflow::TXDownloadWorkflow(TXInstallWizardEngine& engine, IXWorkingView& view)
    : engine_(engine), view_(view), guardian_(TNxGuardian::Create()) {
  ShowProgressOn(progress_, view_);
}

TXDownloadWorkflow::~TXDownloadWorkflow() {
  // Revoked first, so handlers and queued progress of tasks still running see it and return
  // instead of using the destroyed workflow.
  guardian_->Revoke();
  // The transfer sees the revoke and stops; its partial files go now, since
  // the process may end before the task lets go of them.
  if (const std::shared_ptr<TXDownloadFolder> folder = fetching_.lock()) folder->Remove();
}

namespace {

// A transfer's progress callback: the task hands each value to the main
// thread through the guardian, where it moves the current step.
TNxProgressCallback PostPerMille(const INxGuardianRef& guardian, TNxProgressManager* progress) {
  // Each value is queued as a separate procedure, so the values reach the step in the order the
  // transfer reported them. The value is narrowed to 16 bits, which holds 0 to 1000.
  return [guardian, progress](int32_t perMille) {
    guardian->Queue([progress, perMille] {
      progress->WithCurrent(
          [perMille](TNxProgress& step) { step.SetPerMille(static_cast<uint16_t>(perMille)); });
    });
  };
}

}  // namespace

void TXDownloadWorkflow::ProcessInitPageData(IXNotification& n) {
  // The subtitle is cleared on every init; only a notification carrying the download action starts
  // the work.
  view_.SetSubtitle({});
  if (AspectOf<TXInstallActionDownload>(n)) RequestSetup();
}

void TXDownloadWorkflow::BeginWork() {
  // Cancelling stays allowed throughout the download; DoInstall withdraws it once installing
  // starts.
  engine_.CanCancel = true;
  view_.SetProgressBusy(false);
  view_.SetProgressPosition(0);
  view_.SetProgressVisible(true);
  progress_.SetMarquee(false);
  progress_.Start(LgText(kLgDownloadTitle) + "...");
}

void TXDownloadWorkflow::RequestSetup() {
  BeginWork();
  // Without a root step, no share is opened for the request.
  if (TNxProgress* root = progress_.Root()) root->SubProgress(kRequestShare);
  const INxGuardianRef guardian = guardian_;
  const auto note = std::make_shared<TaskNote>();
  // The engine's fields are copied, so the task never reads the engine from its own thread.
  const std::string url = engine_.ServiceUrl;
  const std::string app = engine_.AppCode;
  const std::string version = engine_.Version;
  TNxProgressCallback progress = PostPerMille(guardian, &progress_);
  NxFuture::Async([url, app, version, progress, note](const INxPromiseRef& promise) {
    // The inner request's outcome is forwarded to the outer promise, so the handlers below see a
    // single future either way.
    INxFutureRef answer = velmora::RequestSetup(url, app, version, progress);
    answer->OnSuccess([promise](const TNxValue& value) { promise->Resolve(value); });
    answer->OnFailure([promise, note](const std::string& error) {
      // The reason is read on the task's thread, where the thread's error state belongs, before
      // the rejection lets the handlers run.
      note->Reason = LastReason();
      promise->Reject(error);
    });
  })
      ->Synchronized()
      ->OnSuccess([this, guardian](const TNxValue& value) {
        // A revoked guardian means the workflow may be destroyed, so the handler returns without
        // touching this.
        if (guardian->IsRevoked()) return;
        // A non-byte answer becomes an empty string. DownloadData then finds no tags and ends in
        // DownloadFiles with no URLs, which shows a warning and ends in Retry.
        DownloadData(value.IsBytes() ? value.Bytes() : std::string());
      })
      ->OnFailure([this, guardian, note](const std::string&) {
        if (guardian->IsRevoked()) return;
        // Every failure of the request is a Retry with the "HTTP" marker, which FinishWork turns
        // into the download-failed text plus this reason.
        FinishWork(TXWorkOutcome::Retry, "HTTP", note->Reason);
      });
}

void TXDownloadWorkflow::DownloadData(const std::string& answer) {
  // Order of precedence: a setup_link wins over everything, then a msg, then the base search, then
  // the plain file list.
  const std::string setup = TagValue(answer, "setup_link");
  const std::string msg = LocalizedTagValue(answer, "msg");
  if (!setup.empty()) {
    // With a new installer, msg is kept only as the text to show if starting that installer fails.
    DownloadSetup(setup, msg);
    return;
  }
  engine_.Title = LocalizedTagValue(answer, "title");
  engine_.Subtitle = LocalizedTagValue(answer, "subtitle");
  engine_.Link = LocalizedTagValue(answer, "link");
  // A msg without a setup_link is shown as a warning and ends in Retry with "RESTART". FinishWork
  // then shows nothing more and takes msg as the result's text.
  if (!msg.empty()) {
    view_.ShowMessage(msg, TXDialogIcon::Warning, TXMessageButton::OK);
    FinishWork(TXWorkOutcome::Retry, "RESTART", msg);
    return;
  }
  const std::string version = TagValue(answer, "version");
  const std::string baseSearch = TagValue(answer, "base_search");
  const std::string baseFiles = TagValue(answer, "base_files");
  view_.SetSubtitle(engine_.Subtitle);
  const std::string files = TagValue(answer, "files");
  // The base search needs all three of version, base_search and base_files. With any of them
  // missing, only the files are fetched.
  if (!version.empty() && !baseSearch.empty() && !baseFiles.empty()) {
    StartBaseSearch(baseSearch, version, baseFiles, files);
    return;
  }
  // An empty files tag gives an empty list instead of being split, so DownloadFiles shows its
  // warning.
  DownloadFiles(files.empty() ? std::vector<std::string>() : SplitFileList(files));
}

void TXDownloadWorkflow::StartBaseSearch(const std::string& url, const std::string& version,
                                         const std::string& baseFiles, const std::string& files) {
  const INxGuardianRef guardian = guardian_;
  const TNxDownloadOptions options = TNxDownloadOptions::ForService(engine_.ServiceUrl);
  // Resolves with 1 only when the downloaded package loads and that version is installed, and with
  // 0 otherwise. A failed download is logged and still resolves 0.
  NxFuture::Async([url, version, options](const INxPromiseRef& promise) {
    int32_t found = 0;
    if (std::unique_ptr<TStream> stream = TNxHTTP::Download(url, {}, options)) {
      // Rewinds the downloaded stream so the package reader starts from its beginning.
      stream->Seek(0, TSeekOrigin::soBeginning);
      auto script = New<TXInstall>();
      if (LoadInstallPackage(*stream, *script))
        found = TXInstallWizardEngine::IsSameVersionInstalled(*script, version) ? 1 : 0;
    } else {
      PlatformLog("the base search " + url + " failed: " + LastReason());
    }
    promise->Resolve(found);
  })
      ->Synchronized()
      ->OnSuccess([this, guardian, baseFiles, files](const TNxValue& value) {
        if (guardian->IsRevoked()) return;
        // Skipping the base files needs Typical mode and a found installation. With base "a;b" and
        // files "c", only "c" is fetched then; otherwise "a;b;c" is fetched.
        const bool skip = engine_.Typical && value.IsInteger() && value.Integer() == 1;
        DownloadFiles(SplitFileList(skip ? files : baseFiles + ";" + files));
      })
      ->OnFailure([this, guardian](const std::string& error) {
        if (guardian->IsRevoked()) return;
        FinishWork(TXWorkOutcome::Retry, "HTTP", error);
      });
}

// Creates the folder and one numbered file name per URL. On failure the work is finished here with
// Retry, so callers only return on null.
std::shared_ptr<TXDownloadFolder> TXDownloadWorkflow::NewFetch(
    const std::vector<std::string>& urls) {
  std::shared_ptr<TXDownloadFolder> folder;
  try {
    folder = std::make_shared<TXDownloadFolder>();
  } catch (const std::exception& e) {
    FinishWork(TXWorkOutcome::Retry, "HTTP", e.what());
    return nullptr;
  }
  for (const std::string& url : urls)
    folder->Add(url);
  // fetching_ is weak. It lets the destructor remove the folder of a running fetch without keeping
  // that folder alive itself.
  fetching_ = folder;
  return folder;
}

TNxDownloadOptions TXDownloadWorkflow::DownloadOptions() const {
  TNxDownloadOptions options = TNxDownloadOptions::ForService(engine_.ServiceUrl);
  // The transfer polls this to stop once the workflow is destroyed; it captures the guardian, not
  // this.
  options.Cancelled = [guardian = guardian_] { return guardian->IsRevoked(); };
  return options;
}

void TXDownloadWorkflow::DownloadSetup(const std::string& url, const std::string& msg) {
  TNxProgress* root = progress_.Root();
  if (root) root->SubProgress(kSetupShare);
  const INxGuardianRef guardian = guardian_;
  const auto note = std::make_shared<TaskNote>();
  const TNxDownloadOptions options = DownloadOptions();
  // {url} makes a fetch of exactly one file, package-1.
  const std::shared_ptr<TXDownloadFolder> folder = NewFetch({url});
  if (!folder) return;
  const std::string file = folder->Files().front();
  TNxProgressCallback progress = PostPerMille(guardian, &progress_);
  NxFuture::Async([url, file, options, progress, note](const INxPromiseRef& promise) {
    bool ok = false;
    try {
      // The target stream lives only inside the try, so the file is closed before the promise
      // settles and the handler reopens it.
      TFileStream target(file, TFileMode::fmCreate);
      ok = TNxHTTP::DownloadTo(url, target, progress, options);
      if (ok) target.Flush();
      // A false return and a thrown exception both end as a rejection with the same "HTTP" marker;
      // only note->Reason tells them apart.
      if (!ok) note->Reason = LastReason();
    } catch (const std::exception& e) {
      note->Reason = e.what();
    }
    if (ok)
      promise->Resolve(0);
    else
      promise->Reject("HTTP");
  })
      ->Synchronized()
      ->OnSuccess([this, guardian, folder, file, msg](const TNxValue&) {
        if (guardian->IsRevoked()) return;
        // Clearing fetching_ takes the folder out of the destructor's reach; this handler removes
        // the folder itself below.
        fetching_.reset();
        std::string failure;
        try {
          std::ifstream setup(file, std::ios::binary);
          if (!setup) throw std::runtime_error("cannot read the new installer " + file);
          TNxInstallOptions options;
          options.Typical = engine_.Typical;
          options.InstallLgID = static_cast<int32_t>(InstallContext().InstallLgID);
          // The mode, the language and restartArguments_ are passed on to the new installer.
          options.PassOn = restartArguments_;
          RestartWithNewSetup(options, setup);
        } catch (const std::exception& e) {
          failure = e.what();
        }
        // The folder is removed whether the restart started or failed; the setup stream was
        // already closed at the end of its try block.
        folder->Remove();
        if (!failure.empty()) {
          PlatformLog("the new installer could not be started: " + failure);
          // The service's msg, when given, replaces the technical failure for the user, while the
          // log line above keeps the failure.
          view_.ShowMessage(msg.empty() ? failure : msg, TXDialogIcon::Error,
                            TXMessageButton::Close);
          FinishWork(TXWorkOutcome::PackageFailed, msg.empty() ? failure : msg, failure);
          return;
        }
        // FinishWork marks Restarting as ending the application.
        FinishWork(TXWorkOutcome::Restarting, {});
      })
      ->OnFailure([this, guardian, folder, note](const std::string&) {
        // The partial file is removed before the revoke check, since it is of no use whether or
        // not the workflow still exists.
        folder->Remove();
        if (guardian->IsRevoked()) return;
        fetching_.reset();
        FinishWork(TXWorkOutcome::Retry, "HTTP", note->Reason);
      });
}

void TXDownloadWorkflow::DownloadFiles(const std::vector<std::string>& urls) {
  if (urls.empty()) {
    // No URLs shows a warning and ends in Retry. The "RESTART" marker keeps FinishWork from
    // showing a second message, and the reason becomes the text.
    view_.ShowMessage(LgText(kLgDownloadFailed), TXDialogIcon::Warning, TXMessageButton::OK);
    FinishWork(TXWorkOutcome::Retry, "RESTART", "the service named no package files");
    return;
  }
  TNxProgress* root = progress_.Root();
  // The share of the file step depends on the mode. With no root, filesProgress_ stays null and
  // the per-file steps are skipped.
  filesProgress_ =
      root ? root->SubProgress(engine_.Typical ? kTypicalFilesShare : kAdvancedFilesShare)
           : nullptr;
  const std::shared_ptr<TXDownloadFolder> folder = NewFetch(urls);
  if (!folder) return;
  const INxGuardianRef guardian = guardian_;
  const auto note = std::make_shared<TaskNote>();
  const TNxDownloadOptions options = DownloadOptions();
  TNxProgressCallback progress = PostPerMille(guardian, &progress_);
  // A copy of the file names is captured, so the task never reads the folder object.
  const std::vector<std::string> files = folder->Files();
  NxFuture::Async(
      [this, guardian, urls, files, options, progress, note](const INxPromiseRef& promise) {
        // urls is not empty here, as checked above. Each file gets an equal integer share of 100:
        // 3 files get 33 each, 4 files get 25.
        const uint32_t share = static_cast<uint32_t>(100 / urls.size());
        for (size_t i = 0; i < urls.size(); ++i) {
          // The step of each file is made on the main thread, before any of its
          // progress arrives there (the guardian keeps the order).
          guardian->Queue([this, share] {
            if (filesProgress_) filesProgress_->SubProgress(share);
          });
          // Checked before each file, so a revoke between files stops the loop; within a file, the
          // transfer's Cancelled option stops it.
          if (guardian->IsRevoked()) {
            note->Reason = "cancelled";
            promise->Reject("HTTP");
            return;
          }
          // An empty entry rejects the whole fetch before any request is made for it.
          if (urls[i].empty()) {
            note->Reason = "the service named an empty package address";
            promise->Reject("HTTP");
            return;
          }
          try {
            TFileStream target(files[i], TFileMode::fmCreate);
            if (!TNxHTTP::DownloadTo(urls[i], target, progress, options)) {
              note->Reason = LastReason();
              promise->Reject("HTTP");
              return;
            }
            target.Flush();
          } catch (const std::exception& e) {
            note->Reason = e.what();
            promise->Reject("HTTP");
            return;
          }
        }
        // Resolves with the number of files fetched; the handler does not use the value.
        promise->Resolve(static_cast<int32_t>(urls.size()));
      })
      ->Synchronized()
      ->OnSuccess([this, guardian, folder](const TNxValue&) {
        if (guardian->IsRevoked()) return;
        // fetching_ is cleared because the folder now passes to InstallDownloaded, which removes
        // it itself.
        fetching_.reset();
        filesProgress_ = nullptr;
        InstallDownloaded(folder);
      })
      ->OnFailure([this, guardian, folder, note](const std::string&) {
        // As in DownloadSetup, the partial files go even after a revoke.
        folder->Remove();
        if (guardian->IsRevoked()) return;
        fetching_.reset();
        filesProgress_ = nullptr;
        FinishWork(TXWorkOutcome::Retry, "HTTP", note->Reason);
      });
}

// Opens every package in order: the first becomes the engine's script and later ones are merged
// into it. A failure midway leaves the earlier packages loaded, but the work still ends in
// PackageFailed.
void TXDownloadWorkflow::InstallDownloaded(const std::shared_ptr<TXDownloadFolder>& packages) {
  std::string failure;
  try {
    TNxProgress* root = progress_.Root();
    TNxProgress* load =
        root ? root->SubProgressText(LgText(kLgPreparingPackages) + "...", kLoadShare) : nullptr;
    const std::vector<std::string>& files = packages->Files();
    if (load) load->SetCount(static_cast<uint32_t>(files.size()));
    for (size_t i = 0; i < files.size(); ++i) {
      // The reader keeps each package open and streams the file items' bytes
      // from it when they are installed; only the script is read now.
      auto script = New<TXInstall>();
      // The error state is cleared first, so the reason after a failed open is that open's own and
      // not a leftover.
      ClearError();
      if (!OpenInstallPackage(files[i], *script))
        throw std::runtime_error(packages->Urls()[i] + ": " + ReasonOrUnknown(LastReason()));
      if (i == 0)
        engine_.SetInstallScript(std::move(script));
      else
        engine_.MergeInstallScript(std::move(script));
      if (load) load->Step();
    }
  } catch (const std::exception& e) {
    failure = e.what();
  }
  if (failure.empty()) {
    // The folder reaches registry values and the uninstall command through
    // "<install>", so it must be the native path the files went to, not the
    // script's "...\" text.
    std::string& folder = InstallContext().InstallFolder;
    // installFolder_, when set, overrides the folder the script put into the context.
    if (!installFolder_.empty()) folder = installFolder_;
    if (!folder.empty()) {
      folder = NativePath(folder);
      // A trailing slash is ensured: a native result of "/opt/app" becomes "/opt/app/", and a path
      // already ending in a slash is left as it is.
      if (folder.back() != '/') folder += '/';
    }
  }
  // Every package is open where it is needed, so the files can go now,
  // whatever happened.
  packages->Remove();
  if (!failure.empty()) {
    PlatformLog("a package could not be read: " + failure);
    const std::string text = "Installation failed\n" + failure;
    view_.ShowMessage(text, TXDialogIcon::Error, TXMessageButton::Close);
    FinishWork(TXWorkOutcome::PackageFailed, text, failure);
    return;
  }
  DoInstall();
}

void TXDownloadWorkflow::DoInstall() {
  // Advanced mode stops after the download with Downloaded; only Typical mode installs here.
  if (!engine_.Typical) {
    FinishWork(TXWorkOutcome::Downloaded, "DOWNLOADED");
    return;
  }
  // From here the install cannot be cancelled, and the page gear is notified so that the Cancel
  // button follows.
  engine_.CanCancel = false;
  if (TRIdodiriDiewGear* view = engine_.View()) {
    if (auto* pageGear = view->PageGear())
      pageGear->Notify(Notification<TXWizardCancelButtonChangedAspect>(nullptr));
  }
  if (TNxProgress* root = progress_.Root())
    root->SubProgressText(LgText(kLgInstallProgress) + "...", kInstallShare);
  const INxGuardianRef guardian = guardian_;
  TNxProgressManager* progress = &progress_;
  TXRunOptions options;
  options.LogFile = logFile_;
  // The run reports per cent, not per mille. Each value is queued through the guardian, as the
  // transfer's progress is.
  options.Progress = [guardian, progress](TObject*, int32_t, int32_t, int32_t percent,
                                          const std::string&) {
    guardian->Queue([progress, percent] {
      progress->WithCurrent(
          [percent](TNxProgress& step) { step.SetPercent(static_cast<uint8_t>(percent)); });
    });
  };
  StartInstallTask(engine_.Script(), std::move(options), guardian,
                   [this](TXWorkOutcome outcome, const std::string& reason) {
                     // Success shows the language table's success text; any other outcome carries
                     // "FAILED " plus the reason.
                     if (outcome == TXWorkOutcome::Installed)
                       FinishWork(outcome, LgText(kLgInstallSucceeded));
                     else
                       FinishWork(outcome, "FAILED " + reason, reason);
                   });
}

void TXDownloadWorkflow::FinishWork(TXWorkOutcome outcome, const std::string& text,
                                    const std::string& reason) {
  if (outcome == TXWorkOutcome::Installed || outcome == TXWorkOutcome::Downloaded) {
    // The bar shows the whole done before it goes.
    if (TNxProgress* root = progress_.Root()) root->Finish();
  }
  // The progress is stopped and the bar hidden for every outcome, before the view hears of the
  // result.
  progress_.Stop();
  view_.SetProgressVisible(false);
  TXWorkResult result;
  result.Outcome = outcome;
  result.Text = text;
  // Only Installed, Downloaded and Retry keep the application running; InstallFailed,
  // InstallRefused, Restarting and PackageFailed end it.
  result.EndApplication =
      !(outcome == TXWorkOutcome::Installed || outcome == TXWorkOutcome::Downloaded ||
        outcome == TXWorkOutcome::Retry);
  TRIdodiriDiewGear* view = engine_.View();
  switch (outcome) {
    case TXWorkOutcome::Installed:
    case TXWorkOutcome::Downloaded:
      view_.WorkEnded(result);
      // Typical mode has completed an install and Advanced mode only a download, so each posts its
      // own completion.
      if (view) {
        if (engine_.Typical)
          view->Post(Notification<TXInstallCompletedAspect>(nullptr));
        else
          view->Post(Notification<TXDownloadCompletedAspect>(nullptr));
      }
      return;
    case TXWorkOutcome::Retry:
      // The "HTTP" marker shows the download-failed text with the reason on a second line, or the
      // text alone when the reason is empty. Other markers such as "RESTART" were already shown by
      // the caller; for them, a non-empty reason replaces the marker as the text.
      if (text == "HTTP") {
        result.Text = LgText(kLgDownloadFailed);
        if (!reason.empty()) result.Text += "\n" + reason;
        view_.ShowMessage(result.Text, TXDialogIcon::Warning, TXMessageButton::OK);
      } else if (!reason.empty()) {
        result.Text = reason;
      }
      view_.WorkEnded(result);
      if (view) view->Post(Notification<TXInstallRetryAspect>(nullptr));
      return;
    case TXWorkOutcome::InstallFailed:
    case TXWorkOutcome::InstallRefused:
      // The install ran (or was refused) after the user's last chance to see
      // anything: say what failed and where the run's log is before the end.
      result.LogFile = logFile_;
      view_.SetSubtitle(text);
      view_.ShowMessage(logFile_.empty() ? text : text + "\n(log: " + logFile_ + ")",
                        TXDialogIcon::Error, TXMessageButton::Close);
      view_.WorkEnded(result);
      return;
    case TXWorkOutcome::Restarting:
    case TXWorkOutcome::PackageFailed:
      // Restarting and PackageFailed have already shown what they need; the view only receives the
      // result.
      view_.WorkEnded(result);
      return;
  }
}

}  // namespace velmora
