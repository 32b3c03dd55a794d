#pragma once

// What the download and installing pages show while they work. The fetch
// and install classes (DownloadWorkflow.h, InstallRun.h) drive a view of
// this kind and never a widget: the Qt working frames implement it with
// their labels, progress bar and message boxes, the silent installer with
// lines on stderr. Every call comes on the main thread.

#include <cstdint>
#include <string>

#include "async/Progress.h"
#include "install/Dialogs.h"

namespace velmora {

// The one button of a working page's message box.
enum class TXMessageButton : uint8_t { OK, Close };

// How a page's work ended.
enum class TXWorkOutcome : uint8_t {
  Installed,       // fetched and installed (Typical), or the installing page's run succeeded
  Downloaded,      // fetched and loaded (Advanced): the installing page follows
  Retry,           // the service, a download or the service's message: back to the welcome page
  Restarting,      // a newer installer was written and started: this one ends
  InstallFailed,   // the install run failed or was aborted
  InstallRefused,  // a running copy of the product was not closed: nothing was changed
  PackageFailed,   // a package could not be read, or a newer installer could not be written
};

struct TXWorkResult {
  TXWorkOutcome Outcome = TXWorkOutcome::Installed;
  // What the user was told: the installed text, the download failure text,
  // "FAILED " and the error, ...
  std::string Text;
  // The run log of the install run, when one was written.
  std::string LogFile;
  // The view must end the application: the download page's restart and
  // failures end it; the installing page's failures leave it to the user.
  bool EndApplication = false;
};

class IXWorkingView {
 public:
  virtual ~IXWorkingView() = default;

  // The status line under the progress bar: the step now running.
  virtual void SetWorkingTitle(const std::string& text) = 0;
  // The page's subtitle: the service's text, or the outcome of the work.
  virtual void SetSubtitle(const std::string& text) = 0;
  // The progress bar: shown or hidden, busy (marquee) or normal, and its
  // position from 0 to 1000.
  virtual void SetProgressVisible(bool visible) = 0;
  virtual void SetProgressBusy(bool busy) = 0;
  virtual void SetProgressPosition(int32_t perMille) = 0;
  // A modal message without caption: returns once the user dismissed it.
  virtual void ShowMessage(const std::string& text, TXDialogIcon icon, TXMessageButton button) = 0;
  // The work ended; called once, before anything else follows. For the
  // outcomes that move the wizard on (Installed, Downloaded, Retry) the
  // worker posts the page change itself after this call. With
  // EndApplication the view ends the application (its message loop); an
  // installing page's failure without it stays on the page, and the view
  // offers the user a way out.
  virtual void WorkEnded(const TXWorkResult& result) = 0;
};

// Shows what `progress` reports (its text as the working title, the marquee,
// the position) on `view`, for as long as both live.
inline void ShowProgressOn(TNxProgressManager& progress, IXWorkingView& view) {
  progress.SetOnText(
      [&view](TNxProgressManager&, const std::string& text) { view.SetWorkingTitle(text); });
  progress.SetOnMarquee([&view](TNxProgressManager&, bool busy) { view.SetProgressBusy(busy); });
  progress.SetOnPosition(
      [&view](TNxProgressManager&, int32_t position) { view.SetProgressPosition(position); });
}

}  // namespace velmora
