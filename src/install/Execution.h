#pragma once

// Running install scripts and undo logs: which items apply, closing running
// copies of the product, the install run with its undo logs and the undo run.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "install/Items.h"
#include "install/Scripts.h"
#include "platform/Registry.h"

namespace velmora {

// Progress of a run: the owner given to the run, a reserved 0, the kind of
// the running step (an item's Section; 13 the close-application notice, 10
// the Run-key cleaning), a percentage and a text. Called on the thread that
// runs the script.
using TXInstallProgress = std::function<void(TObject* owner, int32_t reserved, int32_t kind,
                                             int32_t percent, const std::string& text)>;

struct TXRunOptions {
  TXInstallProgress Progress;  // none: no reports
  TObject* Owner = nullptr;
  // When set, the run appends its log there: one line per item (text,
  // result, error code) and one per question with its answer. A run inside
  // another (the temporary undo of an install) writes to the outer run's log.
  std::string LogFile;
};

// The undo-log side of an install run: the uninstall registration, saving
// the logs and cleaning the Run key before an uninstall. Installed once at
// start-up; without one, nothing is registered and no log can be saved.
class IXUndoLogWriter {
 public:
  virtual ~IXUndoLogWriter() = default;
  // Appends the registration items of `entry` (whose log is `log`) to the
  // script's Items; `existingKeys` are the sorted names under the Uninstall
  // key of `root`.
  virtual void RegisterUninstall(TXInstall& script, const TXUIAppItem& entry, TXUndo& log,
                                 const std::vector<std::string>& existingKeys, HKEY root) = 0;
  // Merges the log with an earlier one and writes it; false when it could
  // not be written.
  virtual bool SaveUndoLog(TXUndo& log) = 0;
  virtual void CleanRunKey(TXUndo& log) = 0;
};
void SetUndoLogWriter(IXUndoLogWriter* writer);
IXUndoLogWriter* UndoLogWriter();

// Whether the item applies to this run: language, component and conditions
// against the install context.
bool IsItemActive(const TXUICustomItem& item);

// Asks running copies of each entry's application to close and waits for
// them; false when the user would not close one.
bool CloseRunningApps(TXUIAppCollection& apps, const TXInstallProgress& progress, TObject* owner);
// How long CloseRunningApps gives running copies to quit after asking (6 s;
// tests shorten it).
void SetCloseWait(std::chrono::milliseconds wait);

// Runs an install script (see docs/install.md): true unless a running
// application was not closed or an item with eoAbort failed. An aborted run
// undoes what it did before it returns.
bool RunInstall(TXInstall& script, const TXRunOptions& options = {});
// Executes an undo script from its last item to its first, removing each
// item that succeeded; true only when every item succeeded.
bool RunUndo(TXUndo& undo, bool cleanRunKey, const TXRunOptions& options = {});

}  // namespace velmora
