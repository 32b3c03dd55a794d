#pragma once

// The download page's work without a widget: ask the installer service what
// to install, fetch a newer installer or the package files, load them into
// the install wizard engine and, in Typical mode, install them. The Qt
// download frame and the silent installer each own one and show its state
// through an IXWorkingView.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "async/Guardian.h"
#include "async/Progress.h"
#include "engine/Interfaces.h"
#include "wizard/InstallWizardEngine.h"
#include "wizard/WorkingView.h"

namespace velmora {

class TXDownloadFolder;
struct TNxDownloadOptions;

// Shares of the progress bar, in per cent of the whole.
inline constexpr uint32_t kRequestShare = 10;
inline constexpr uint32_t kSetupShare = 80;
inline constexpr uint32_t kTypicalFilesShare = 40;
inline constexpr uint32_t kAdvancedFilesShare = 80;
inline constexpr uint32_t kLoadShare = 10;
inline constexpr uint32_t kInstallShare = 40;

// Each step runs its network or install work as a task on a thread of its
// own; the task holds nothing of the workflow but its guardian, reports
// progress through it, and every result handler runs on the main thread and
// does nothing once the workflow is gone. Package files are downloaded into
// a private temporary folder and read from there, so a package never sits
// whole in memory; the folder is removed in every outcome.
class TXDownloadWorkflow {
 public:
  TXDownloadWorkflow(TXInstallWizardEngine& engine, IXWorkingView& view);
  // Revokes the guardian: running tasks go on to their end, but nothing of
  // theirs reaches the workflow, the view or the engine any more.
  ~TXDownloadWorkflow();
  TXDownloadWorkflow(const TXDownloadWorkflow&) = delete;
  TXDownloadWorkflow& operator=(const TXDownloadWorkflow&) = delete;

  // The frame's init-page handling: empties the subtitle and starts the work
  // when the notification is the download page's start (TXInstallActionDownload).
  void ProcessInitPageData(IXNotification& n);
  // Asks the service and follows its answer to one of the outcomes.
  void RequestSetup();

  // Where the install run writes its log (none: no log).
  void SetLogFile(std::string file) { logFile_ = std::move(file); }
  const std::string& LogFile() const { return logFile_; }
  // An install folder chosen before the run (the silent installer's --dir):
  // it replaces the package's default once the packages are loaded.
  void SetInstallFolder(std::string folder) { installFolder_ = std::move(folder); }
  // Arguments that a restart with a newer setup passes on to it (the options
  // the installer was started with).
  void SetRestartArguments(std::vector<std::string> args) { restartArguments_ = std::move(args); }

  TNxProgressManager& Progress() { return progress_; }
  const INxGuardianRef& Guardian() const { return guardian_; }

 private:
  void BeginWork();
  void DownloadData(const std::string& answer);
  // The service's download options; a download stops once the workflow is gone.
  TNxDownloadOptions DownloadOptions() const;
  // A download folder with a file for each of `urls`, as the download under
  // way; none, and the work ends for another try, when it cannot be made.
  std::shared_ptr<TXDownloadFolder> NewFetch(const std::vector<std::string>& urls);
  void DownloadSetup(const std::string& url, const std::string& msg);
  void StartBaseSearch(const std::string& url, const std::string& version,
                       const std::string& baseFiles, const std::string& files);
  void DownloadFiles(const std::vector<std::string>& urls);
  void InstallDownloaded(const std::shared_ptr<TXDownloadFolder>& packages);
  void DoInstall();
  // The end of the work: stops the progress, tells the view, then moves the
  // wizard on (installed, downloaded, retry) or has the view end the
  // application. `reason` says why a download or the service failed.
  void FinishWork(TXWorkOutcome outcome, const std::string& text, const std::string& reason = {});

  TXInstallWizardEngine& engine_;
  IXWorkingView& view_;
  INxGuardianRef guardian_;
  TNxProgressManager progress_;
  TNxProgress* filesProgress_ = nullptr;      // the package files' step, while they download
  std::weak_ptr<TXDownloadFolder> fetching_;  // the folder of the download under way
  std::string logFile_;
  std::string installFolder_;
  std::vector<std::string> restartArguments_;
};

}  // namespace velmora
