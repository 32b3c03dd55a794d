#pragma once

#include <cstdint>
#include <fstream>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmora {

// Raised by ReadBuffer/WriteBuffer on a short transfer and by streams that
// cannot do what was asked (a failed seek, a size that cannot be set).
class EStreamError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Raised by file streams; the message names the file, SysError() is errno.
class EFileStreamError : public EStreamError {
 public:
  EFileStreamError(const std::string& message, std::string fileName, int sysError)
      : EStreamError(message), fileName_(std::move(fileName)), sysError_(sysError) {}
  const std::string& FileName() const { return fileName_; }
  int SysError() const { return sysError_; }

 private:
  std::string fileName_;
  int sysError_;
};

enum class TSeekOrigin : uint8_t { soBeginning, soCurrent, soEnd };

// Receives the percentage of a long operation (0 to 100).
class IXProgress {
 public:
  virtual ~IXProgress() = default;
  virtual void SetProgress(int32_t percent) = 0;
};

// A byte stream with a position. Read and Write answer the bytes moved (a
// short count at the end of the data is not an error); ReadBuffer and
// WriteBuffer throw EStreamError when not every byte could be moved.
class TStream {
 public:
  TStream() = default;
  TStream(const TStream&) = delete;
  TStream& operator=(const TStream&) = delete;
  TStream(TStream&&) = default;
  TStream& operator=(TStream&&) = default;
  virtual ~TStream() = default;

  virtual int64_t Read(void* buffer, int64_t count) = 0;
  virtual int64_t Write(const void* buffer, int64_t count) = 0;
  // Answers the new position.
  virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;
  virtual int64_t Size();
  // Grows (with zeros) or cuts the stream; the position stays unless it is
  // beyond the new end.
  virtual void SetSize(int64_t size);
  // Whether what is written is held in memory; reads into such a stream stop
  // at kMaxInMemoryPayload.
  virtual bool InMemory() const { return false; }

  int64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
  void SetPosition(int64_t position) { Seek(position, TSeekOrigin::soBeginning); }

  void ReadBuffer(void* buffer, int64_t count);
  void WriteBuffer(const void* buffer, int64_t count);
  // Copies `count` bytes from the source's position in 1 MiB pieces; throws
  // when the source ends early. Answers `count`.
  int64_t CopyFrom(TStream& source, int64_t count);
};

inline constexpr int64_t kCopyPieceSize = 0x100000;  // 1 MiB

// The most that a payload inflated or read into memory may hold (group data,
// object text, a stream object's data, language words). Bytes from a file
// cannot make the process take more: a larger payload fails with error 44
// before the memory is taken.
inline constexpr int64_t kMaxInMemoryPayload = 64 * 1024 * 1024;

// Raised when a payload read into memory would pass kMaxInMemoryPayload.
class EPayloadTooLarge : public EStreamError {
 public:
  EPayloadTooLarge();
};

// Takes bytes and forgets them, keeping only position and size; for reads
// whose checks matter but whose bytes do not (verifying, measuring).
class TNullStream : public TStream {
 public:
  int64_t Read(void*, int64_t) override { return 0; }
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  void SetSize(int64_t size) override { size_ = size; }

 private:
  int64_t position_ = 0;
  int64_t size_ = 0;
};

// A stream over a growable block of memory.
class TMemoryStream : public TStream {
 public:
  TMemoryStream() = default;
  explicit TMemoryStream(std::span<const uint8_t> bytes) : data_(bytes.begin(), bytes.end()) {}

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override { return static_cast<int64_t>(data_.size()); }
  void SetSize(int64_t size) override;
  bool InMemory() const override { return true; }

  // The whole content.
  std::span<const uint8_t> Bytes() const { return data_; }
  std::span<uint8_t> Bytes() { return data_; }
  std::string ToString() const { return std::string(data_.begin(), data_.end()); }
  void Clear();
  // Replaces the content with the whole of `source` (from its start) and
  // rewinds.
  void LoadFromStream(TStream& source);

 private:
  std::vector<uint8_t> data_;
  int64_t position_ = 0;
};

enum class TFileMode : uint8_t {
  fmCreate,         // create or truncate; read and write
  fmOpenRead,       // existing file, read only
  fmOpenReadWrite,  // existing file, read and write
};

// A stream over a file. Every failure names the file.
//
// The stream keeps its position and, once asked, the file's length itself:
// asking for either costs no system call, a seek to where the stream already
// is does nothing, and a seek within the bytes already read ahead only moves
// in the buffer. The length is the file's when it was first asked, extended
// by this stream's own writes; a file that another writer changes while the
// stream is open is not followed.
class TFileStream : public TStream {
 public:
  TFileStream(std::string fileName, TFileMode mode);
  ~TFileStream() override;

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override;
  void SetSize(int64_t size) override;

  const std::string& FileName() const { return fileName_; }
  // Writes buffered bytes to the file; throws when that fails.
  void Flush();

 private:
  // A file buffer that can move its read position within the bytes it has
  // read ahead, which a seek of std::filebuf would throw away and read again.
  class TReadAheadBuffer : public std::filebuf {
   public:
    bool MoveWithinReadAhead(int64_t delta);
  };
  enum class LastOp : uint8_t { None, Read, Write };
  [[noreturn]] void Fail(const std::string& what, int sysError) const;
  void SwitchTo(LastOp op);
  // Moves the file's own position (the buffer is written or dropped).
  int64_t FileSeek(int64_t offset, TSeekOrigin origin);

  std::string fileName_;
  TFileMode mode_;
  TReadAheadBuffer file_;
  LastOp last_ = LastOp::None;
  int64_t position_ = 0;  // -1 after a failed write: ask the file again
  int64_t size_ = -1;     // -1 until asked
};

}  // namespace velmora
