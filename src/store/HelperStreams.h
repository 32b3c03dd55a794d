#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "store/Stream.h"

typedef struct z_stream_s z_stream;

namespace velmora {

class TXInflater;

// Forwards every operation to a host stream, which it frees when it owns it.
class TXStreamWrapper : public TStream {
 public:
  TXStreamWrapper(TStream* host, bool owns);
  ~TXStreamWrapper() override;

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override { return host_->Size(); }
  void SetSize(int64_t size) override { host_->SetSize(size); }
  bool InMemory() const override { return host_->InMemory(); }
  TStream* Host() const { return host_; }

 private:
  TStream* host_;
  bool owns_;
};

// A window of a host stream: `size` bytes from `start`. Positions are relative
// to the start; the host's position is shared, not saved.
class TXCustomSubStream : public TStream {
 public:
  TXCustomSubStream(TStream& host, int64_t start, int64_t size);

  int64_t Read(void* buffer, int64_t count) override;
  // Writes stay inside the window.
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override { return size_; }
  // Clamped to what the host holds beyond the start; a negative size is 0.
  void SetSize(int64_t size) override;
  bool InMemory() const override { return host_.InMemory(); }
  int64_t Start() const { return start_; }

 private:
  // Bytes left in the window from the host's position (moved to the start
  // first when it is before it).
  int64_t Remaining();

  TStream& host_;
  int64_t start_;
  int64_t size_ = 0;
};

class TXSubStream : public TXCustomSubStream {
 public:
  using TXCustomSubStream::TXCustomSubStream;
};

// A stream over an 8-bit byte string. Writing cuts the string after the
// written range; seeking clamps the position to the string.
class TXRawStringStream : public TStream {
 public:
  TXRawStringStream() = default;
  explicit TXRawStringStream(std::string data) : data_(std::move(data)) {}

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override { return static_cast<int64_t>(data_.size()); }
  void SetSize(int64_t size) override;
  bool InMemory() const override { return true; }

  const std::string& DataString() const { return data_; }

 private:
  std::string data_;
  int64_t position_ = 0;
};

// Reports processed / expected total as a rounded percentage, only when it changes.
class TXProgressCounter {
 public:
  TXProgressCounter(IXProgress* progress, int64_t expectedTotal)
      : progress_(progress), total_(expectedTotal) {}
  void Report(int64_t processed);

 private:
  IXProgress* progress_;
  int64_t total_;
  int32_t last_ = -1;
};

// zlib's default level, as stored in every container this system writes.
inline constexpr int kDefaultCompressionLevel = -1;

// Compresses what is written to it into a host stream (zlib format, window
// bits 15). Finish() completes the zlib stream; without it the output is cut.
class TXZCompressionStream : public TStream {
 public:
  TXZCompressionStream(TStream& host, int level = kDefaultCompressionLevel,
                       IXProgress* progress = nullptr, int64_t expectedTotal = 0);
  ~TXZCompressionStream() override;

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  // Only the current position (bytes taken so far) can be asked.
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  void Finish();
  int64_t TotalIn() const;
  int64_t TotalOut() const;

 private:
  void Deflate(int flush);

  TStream& host_;
  std::unique_ptr<z_stream> z_;
  std::unique_ptr<uint8_t[]> out_;
  size_t outSize_;
  TXProgressCounter progress_;
  bool finished_ = false;
};

// Decompresses a zlib stream read from a host stream (through TXInflater:
// igzip where the build has it). A read answers what could be decompressed;
// after the zlib stream ends or fails it answers 0, and Ended()/Failed() tell
// which.
class TXZDecompressionStream : public TStream {
 public:
  TXZDecompressionStream(TStream& host, IXProgress* progress = nullptr, int64_t expectedTotal = 0);
  ~TXZDecompressionStream() override;

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  // Only the current position (bytes produced so far) can be asked.
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  bool Ended() const { return ended_; }
  bool Failed() const { return failed_; }
  int64_t TotalIn() const;

 private:
  TStream& host_;
  std::unique_ptr<TXInflater> inflater_;
  std::unique_ptr<uint8_t[]> in_;
  TXProgressCounter progress_;
  bool inputEnded_ = false;
  bool ended_ = false;
  bool failed_ = false;
};

// Where a payload went: its stored size and the CRC of the source bytes.
struct TXPayloadInfo {
  int64_t StoredSize = 0;
  uint32_t Crc = 0;
};

// Writes `count` bytes of `source` (from its position) at the host's
// position, compressed at `level` when `compress` is set. An empty source
// writes nothing. Throws on a stream failure.
TXPayloadInfo WritePayload(TStream& host, TStream& source, int64_t count, bool compress,
                           int level = kDefaultCompressionLevel, IXProgress* progress = nullptr);
TXPayloadInfo WritePayload(TStream& host, std::span<const uint8_t> bytes, bool compress,
                           int level = kDefaultCompressionLevel);

// Reads the payload of `storedSize` bytes at `position` of the host into
// `dest` from its start, in pieces, decompressing when asked, and checks its
// CRC. Records 44 when the stored bytes are not all in the host, a stream
// fails (a file's write error names the file and carries errno) or a
// destination held in memory would pass kMaxInMemoryPayload; 41 when the
// data is damaged or the CRC differs.
bool ReadPayload(TStream& host, int64_t position, int64_t storedSize, bool compressed, uint32_t crc,
                 TStream& dest, IXProgress* progress = nullptr);

// Compresses or decompresses a whole buffer (zlib format, window bits 15).
std::vector<uint8_t> ZCompress(std::span<const uint8_t> bytes,
                               int level = kDefaultCompressionLevel);
// Decompresses until the zlib stream ends or fails; `complete` tells which.
// Throws EPayloadTooLarge instead of producing more than `limit` bytes.
std::vector<uint8_t> ZDecompress(std::span<const uint8_t> bytes, bool* complete = nullptr,
                                 int64_t limit = kMaxInMemoryPayload);

}  // namespace velmora
