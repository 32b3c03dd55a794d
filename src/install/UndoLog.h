#pragma once

// Undo logs: merging a run's records with the log an earlier installation
// left, writing the log file, and cleaning the Run key before an uninstall.

#include <string>
#include <vector>

#include "install/Execution.h"
#include "install/Scripts.h"

namespace velmora {

// Puts the records of `earlier` in front of `log`'s, in their order, leaving
// out each one that equals (SameItem) a record of this run or a later
// earlier record. `earlier` is emptied.
void MergeUndoRecords(TXUndo& log, TXUndo& earlier);

// Merges `log` with the log file its entry's UILog names (when there is one)
// and writes it; false when it could not be written. An existing log that
// cannot be read is never overwritten: it is kept, this run's log is written
// beside it under a free name ("NAME_1.EXT", ...), the entry, the log's
// own-deletion record and the registered uninstall command are pointed at the
// new file, and the run log says so. The file is always written through a
// fresh sibling renamed over it, so a failed write leaves an old log whole.
bool SaveUndoLog(TXUndo& log);

// Removes from HKEY_CURRENT_USER's Run key the values whose command starts a
// file that the log deletes (its TXUIDelFileItem records, macros expanded).
// Values that a record of the log deletes itself are left to that record.
// Never fails.
void CleanRunKey(const TXUndo& log);

// The undo-log side of install and undo runs as the installer has it: the
// uninstall registration, SaveUndoLog and CleanRunKey above.
class TXUndoLogWriter : public IXUndoLogWriter {
 public:
  void RegisterUninstall(TXInstall& script, const TXUIAppItem& entry, TXUndo& log,
                         const std::vector<std::string>& existingKeys, HKEY root) override;
  bool SaveUndoLog(TXUndo& log) override;
  void CleanRunKey(TXUndo& log) override;
};

// Start-up of every program that runs installs or undos (the installer,
// xpack install, the uninstaller): install runs register their applications
// and save their undo logs, undo runs clean the Run key.
void UseUndoLogs();

// The first name "STEM_N.EXT" (N = 1, 2, ...) beside `path` that is not taken.
std::string FreeSiblingName(const std::string& path);

}  // namespace velmora
