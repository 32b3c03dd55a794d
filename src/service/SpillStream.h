#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "store/Stream.h"

namespace velmora {

inline constexpr int64_t kDefaultSpillThreshold = 16 * 1024 * 1024;

// A stream that keeps its bytes in memory until they pass a threshold and
// then moves them to a temporary file of its own, so a large download does
// not hold its whole body in memory. The file is created exclusively in the
// temporary folder (TMPDIR) and removed with the stream.
class TXSpillStream : public TStream {
 public:
  explicit TXSpillStream(int64_t threshold = kDefaultSpillThreshold);
  ~TXSpillStream() override;

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override { return Current().Size(); }
  void SetSize(int64_t size) override;

  // Moves to the file at once when `size` bytes will not fit under the
  // threshold, so a large body is never gathered in memory first.
  void Expect(int64_t size) {
    if (!file_ && size > threshold_) Spill();
  }
  bool Spilled() const { return file_ != nullptr; }
  // The temporary file's name once spilled; empty before.
  std::string FileName() const;

 private:
  TStream& Current() { return file_ ? static_cast<TStream&>(*file_) : memory_; }
  void Spill();

  int64_t threshold_;
  TMemoryStream memory_;
  std::unique_ptr<TFileStream> file_;
};

}  // namespace velmora
