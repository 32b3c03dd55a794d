#pragma once

#include <memory>
#include <string>

#include "store/Stream.h"

namespace velmora {

// Writes a file through a fresh sibling that replaces the target only once
// everything is written: a failure leaves the previous file as it was, and no
// other file of the user is overwritten on the way. The replaced file's
// permission bits carry over. A target that is a symbolic link is written
// through: the file it points to is replaced and the link stays.
class TXReplacingFile {
 public:
  // Creates the sibling; EFileStreamError (naming the target) when it cannot,
  // also when the target is read-only (EACCES: it is kept, not replaced).
  explicit TXReplacingFile(std::string target);
  // Removes the sibling unless Commit succeeded.
  ~TXReplacingFile();
  TXReplacingFile(const TXReplacingFile&) = delete;
  TXReplacingFile& operator=(const TXReplacingFile&) = delete;

  TFileStream& Stream() { return *stream_; }
  const std::string& Target() const { return target_; }
  // Flushes and renames the sibling over the target; EFileStreamError naming
  // the target when it cannot.
  void Commit();

 private:
  std::string target_;
  std::string file_;  // the target with symbolic links followed
  std::string temp_;
  std::unique_ptr<TFileStream> stream_;
  bool committed_ = false;
};

}  // namespace velmora
