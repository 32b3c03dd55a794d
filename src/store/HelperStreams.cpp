/*
 * Provides stream adapters and payload helpers: a forwarding wrapper that may own its host, a
 * bounded window onto a host stream, an in-memory byte-string stream, a percent reporter that
 * skips repeats, zlib compressing and inflating streams, and functions that store a payload with
 * its CRC and read it back. WritePayload copies the source in pieces into the host, directly or
 * through a TXZCompressionStream. It takes the CRC over the uncompressed bytes and the stored size
 * from the host's position change. ReadPayload opens a TXSubStream window over the stored bytes,
 * inflates through TXZDecompressionStream when compressed, and copies into the destination under a
 * size cap before checking completeness and CRC. A compression stream's output is complete only
 * after Finish.
 */
#include "store/HelperStreams.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>

#include "core/ErrorState.h"
#include "store/Crc32.h"
#include "store/Inflater.h"

namespace velmora {

// With `owns` the destructor deletes the host; otherwise the caller keeps it alive longer than the
// wrapper.
TXStreamWrapper::TXStreamWrapper(TStream* host, bool owns) : host_(host), owns_(owns) {}

TXStreamWrapper::~TXStreamWrapper() {
  if (owns_) delete host_;
}

// A negative count from the host is passed on as 0, so callers never see a negative byte count.
int64_t TXStreamWrapper::Read(void* buffer, int64_t count) {
  return std::max<int64_t>(host_->Read(buffer, count), 0);
}

int64_t TXStreamWrapper::Write(const void* buffer, int64_t count) {
  return std::max<int64_t>(host_->Write(buffer, count), 0);
}

int64_t TXStreamWrapper::Seek(int64_t offset, TSeekOrigin origin) {
  return host_->Seek(offset, origin);
}

// A negative start is raised to 0, and SetSize keeps the window inside the host.
TXCustomSubStream::TXCustomSubStream(TStream& host, int64_t start, int64_t size)
    : host_(host), start_(std::max<int64_t>(start, 0)) {
  SetSize(size);
}

// Example: host of 100 bytes, start 80, requested size 50 gives available 20 and a size of 20. A
// start past the host's end gives a size of 0.
void TXCustomSubStream::SetSize(int64_t size) {
  const int64_t available = std::max<int64_t>(host_.Size() - start_, 0);
  size_ = std::clamp<int64_t>(size, 0, available);
}

// A host positioned before the window is first moved to its start, so transfers never touch bytes
// before it. The answer is the count from the current position to the window's end, or 0 past it.
int64_t TXCustomSubStream::Remaining() {
  int64_t pos = host_.Position();
  if (pos < start_) pos = host_.Seek(start_, TSeekOrigin::soBeginning);
  return std::max<int64_t>(start_ + size_ - pos, 0);
}

// Read and Write clip to Remaining: a 10-byte request with 4 bytes left moves at most 4.
int64_t TXCustomSubStream::Read(void* buffer, int64_t count) {
  const int64_t n = std::min(count, Remaining());
  return n > 0 ? host_.Read(buffer, n) : 0;
}

int64_t TXCustomSubStream::Write(const void* buffer, int64_t count) {
  const int64_t n = std::min(count, Remaining());
  return n > 0 ? host_.Write(buffer, n) : 0;
}

// Answers are relative to start_. soEnd counts from the window's end: start 80, size 20 and offset
// -5 seek the host to 95 and answer 15.
int64_t TXCustomSubStream::Seek(int64_t offset, TSeekOrigin origin) {
  switch (origin) {
    case TSeekOrigin::soBeginning:
      return host_.Seek(start_ + offset, TSeekOrigin::soBeginning) - start_;
    case TSeekOrigin::soCurrent:
      return host_.Seek(offset, TSeekOrigin::soCurrent) - start_;
    case TSeekOrigin::soEnd:
      break;
  }
  return host_.Seek(start_ + size_ + offset, TSeekOrigin::soBeginning) - start_;
}

// Copies at most up to the end of data_; at or past the end it reads nothing.
int64_t TXRawStringStream::Read(void* buffer, int64_t count) {
  const int64_t n = std::min(count, Size() - position_);
  if (n <= 0) return 0;
  std::memcpy(buffer, data_.data() + position_, static_cast<size_t>(n));
  position_ += n;
  return n;
}

int64_t TXRawStringStream::Write(const void* buffer, int64_t count) {
  // A zero or negative count writes nothing and leaves the position where it is.
  if (count <= 0) return 0;
  data_.resize(static_cast<size_t>(position_ + count));
  std::memcpy(data_.data() + position_, buffer, static_cast<size_t>(count));
  position_ += count;
  return count;
}

int64_t TXRawStringStream::Seek(int64_t offset, TSeekOrigin origin) {
  int64_t base = 0;
  if (origin == TSeekOrigin::soCurrent) base = position_;
  if (origin == TSeekOrigin::soEnd) base = Size();
  // The target is clamped to the data, so a seek never extends it: size 10, position 4, soCurrent
  // +50 gives 10.
  position_ = std::clamp<int64_t>(base + offset, 0, Size());
  return position_;
}

// A negative size counts as 0, and a position beyond the new end is pulled back to it.
void TXRawStringStream::SetSize(int64_t size) {
  data_.resize(static_cast<size_t>(std::max<int64_t>(size, 0)));
  position_ = std::min(position_, Size());
}

// Reports only when there is a sink and a positive total, and only when the rounded percent
// changes. With total 200, processed 101 rounds 50.5 to 51; a following 102 also gives 51 and is
// not reported.
void TXProgressCounter::Report(int64_t processed) {
  if (!progress_ || total_ <= 0) return;
  const auto percent = static_cast<int32_t>(
      std::lround(static_cast<double>(processed) * 100.0 / static_cast<double>(total_)));
  if (percent == last_) return;
  last_ = percent;
  progress_->SetProgress(percent);
}

namespace {
// Amount of compressed input read from the host per refill of the inflater.
constexpr int64_t kDecompressPieceSize = 0x10000;  // 64 KiB
// With deflateInit2, window bits 15 select the zlib format with its header and Adler-32 trailer,
// not raw deflate or gzip.
constexpr int kWindowBits = 15;

// Uses zlib's own message when the stream has one, else the generic text for the return code.
[[noreturn]] void ZFail(const z_stream& z, int code) {
  throw EStreamError(std::string("zlib: ") + (z.msg ? z.msg : zError(code)));
}
}  // namespace

// The output buffer is the expected total plus 64, clamped to 4096..kCopyPieceSize. An expected
// 1000 bytes gives 4096; an unknown total (0 or less) gives kCopyPieceSize.
TXZCompressionStream::TXZCompressionStream(TStream& host, int level, IXProgress* progress,
                                           int64_t expectedTotal)
    : host_(host),
      z_(std::make_unique<z_stream>()),
      // Small payloads (most records) need no 1 MiB buffer.
      outSize_(static_cast<size_t>(
          expectedTotal > 0 ? std::clamp<int64_t>(expectedTotal + 64, 4096, kCopyPieceSize)
                            : kCopyPieceSize)),
      progress_(progress, expectedTotal) {
  out_ = std::make_unique_for_overwrite<uint8_t[]>(outSize_);
  const int rc = deflateInit2(z_.get(), level, Z_DEFLATED, kWindowBits, 8, Z_DEFAULT_STRATEGY);
  // A failed init throws EStreamError, so no half-initialised stream is returned.
  if (rc != Z_OK) ZFail(*z_, rc);
}

// Frees the zlib state. If Finish was never called, the pending output and the trailer are never
// written.
TXZCompressionStream::~TXZCompressionStream() {
  deflateEnd(z_.get());
}

// Each filled buffer goes to the host at once. The loop repeats while zlib fills the whole buffer,
// since more output may be pending, and under Z_FINISH until Z_STREAM_END. Progress is measured in
// input bytes consumed.
void TXZCompressionStream::Deflate(int flush) {
  int rc = Z_OK;
  do {
    z_->next_out = out_.get();
    z_->avail_out = static_cast<uInt>(outSize_);
    rc = deflate(z_.get(), flush);
    if (rc == Z_STREAM_ERROR) ZFail(*z_, rc);
    const auto produced = static_cast<int64_t>(outSize_ - z_->avail_out);
    if (produced > 0) host_.WriteBuffer(out_.get(), produced);
    progress_.Report(TotalIn());
  } while (z_->avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
}

// Splits the input into pieces that fit zlib's uInt counter, and Deflate consumes each piece
// before the next. Writing after Finish throws.
int64_t TXZCompressionStream::Write(const void* buffer, int64_t count) {
  if (count <= 0) return 0;
  if (finished_) throw EStreamError("write after the end of a compression stream");
  const auto* p = static_cast<const uint8_t*>(buffer);
  for (int64_t left = count; left > 0;) {
    const auto n = static_cast<uInt>(std::min<int64_t>(left, std::numeric_limits<uInt>::max()));
    z_->next_in = const_cast<Bytef*>(p);
    z_->avail_in = n;
    Deflate(Z_NO_FLUSH);
    p += n;
    left -= n;
  }
  return count;
}

// Flushes the rest of the compressed data and the trailer. A second call does nothing.
void TXZCompressionStream::Finish() {
  if (finished_) return;
  z_->next_in = nullptr;
  z_->avail_in = 0;
  Deflate(Z_FINISH);
  finished_ = true;
}

int64_t TXZCompressionStream::Read(void*, int64_t) {
  throw EStreamError("a compression stream cannot be read");
}

// Only Seek(0, soCurrent) is accepted, as a position query that answers the uncompressed bytes
// consumed.
int64_t TXZCompressionStream::Seek(int64_t offset, TSeekOrigin origin) {
  if (offset != 0 || origin != TSeekOrigin::soCurrent)
    throw EStreamError("a compression stream cannot seek");
  return TotalIn();
}

int64_t TXZCompressionStream::TotalIn() const {
  return static_cast<int64_t>(z_->total_in);
}

int64_t TXZCompressionStream::TotalOut() const {
  return static_cast<int64_t>(z_->total_out);
}

// The input buffer holds one kDecompressPieceSize read from the host.
TXZDecompressionStream::TXZDecompressionStream(TStream& host, IXProgress* progress,
                                               int64_t expectedTotal)
    : host_(host),
      inflater_(std::make_unique<TXInflater>()),
      in_(std::make_unique_for_overwrite<uint8_t[]>(kDecompressPieceSize)),
      progress_(progress, expectedTotal) {}

TXZDecompressionStream::~TXZDecompressionStream() = default;

// Refills the inflater only when its input is used up. Once the stream has ended or failed, every
// later Read returns 0. It may return fewer bytes than asked, and the caller loops until 0.
int64_t TXZDecompressionStream::Read(void* buffer, int64_t count) {
  if (count <= 0 || ended_ || failed_) return 0;
  auto* out = static_cast<uint8_t*>(buffer);
  int64_t done = 0;
  while (done < count && !ended_ && !failed_) {
    if (inflater_->InputLeft() == 0 && !inputEnded_) {
      const int64_t n = host_.Read(in_.get(), kDecompressPieceSize);
      if (n > 0) {
        inflater_->SetInput(in_.get(), static_cast<size_t>(n));
      } else {
        inputEnded_ = true;
      }
    }
    // Also after the input ended: the inflater may still hold output for it.
    size_t produced = 0;
    const TXInflater::Status status =
        inflater_->Inflate(out + done, static_cast<size_t>(count - done), produced);
    done += static_cast<int64_t>(produced);
    ended_ = status == TXInflater::Status::End;
    // Failure also covers truncated input: the host gave nothing more, no input is left, this pass
    // produced nothing and no end was seen.
    failed_ = status == TXInflater::Status::Failed ||
              (!ended_ && produced == 0 && inputEnded_ && inflater_->InputLeft() == 0);
    progress_.Report(TotalIn());
  }
  return done;
}

int64_t TXZDecompressionStream::Write(const void*, int64_t) {
  throw EStreamError("a decompression stream cannot be written");
}

int64_t TXZDecompressionStream::Seek(int64_t offset, TSeekOrigin origin) {
  if (offset != 0 || origin != TSeekOrigin::soCurrent)
    throw EStreamError("a decompression stream cannot seek");
  // Answers the number of decompressed bytes produced so far.
  return static_cast<int64_t>(inflater_->TotalOut());
}

int64_t TXZDecompressionStream::TotalIn() const {
  return static_cast<int64_t>(inflater_->TotalIn());
}

// A count of 0 or less writes nothing and answers the default info. The compressor gets no
// progress sink, so only this loop reports, counting uncompressed bytes copied.
TXPayloadInfo WritePayload(TStream& host, TStream& source, int64_t count, bool compress, int level,
                           IXProgress* progress) {
  TXPayloadInfo info;
  if (count <= 0) return info;
  const int64_t before = host.Position();
  const auto piece = std::make_unique_for_overwrite<uint8_t[]>(
      static_cast<size_t>(std::min(count, kCopyPieceSize)));
  std::unique_ptr<TXZCompressionStream> z;
  if (compress) z = std::make_unique<TXZCompressionStream>(host, level, nullptr, count);
  TStream& sink = compress ? static_cast<TStream&>(*z) : host;
  TXProgressCounter counter(progress, count);
  for (int64_t left = count; left > 0;) {
    const int64_t n = std::min(left, kCopyPieceSize);
    source.ReadBuffer(piece.get(), n);
    info.Crc = Crc32(piece.get(), n, info.Crc);
    sink.WriteBuffer(piece.get(), n);
    left -= n;
    counter.Report(count - left);
  }
  // Must come before StoredSize is measured, because Finish writes the last compressed bytes and
  // the trailer.
  if (z) z->Finish();
  info.StoredSize = host.Position() - before;
  return info;
}

// Same storage from memory; an empty span writes nothing and answers the default info.
TXPayloadInfo WritePayload(TStream& host, std::span<const uint8_t> bytes, bool compress,
                           int level) {
  TXPayloadInfo info;
  if (bytes.empty()) return info;
  const int64_t before = host.Position();
  info.Crc = Crc32(bytes);
  if (compress) {
    TXZCompressionStream z(host, level, nullptr, static_cast<int64_t>(bytes.size()));
    z.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    z.Finish();
  } else {
    host.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  }
  info.StoredSize = host.Position() - before;
  return info;
}

bool ReadPayload(TStream& host, int64_t position, int64_t storedSize, bool compressed, uint32_t crc,
                 TStream& dest, IXProgress* progress) {
  try {
    // Sizes come from the file: they must lie inside the host.
    const int64_t hostSize = host.Size();
    // Comparing with hostSize - position avoids overflowing position + storedSize. Example: host
    // 100, position 90, stored 20 is rejected because 20 exceeds 10.
    if (position < 0 || storedSize < 0 || position > hostSize || storedSize > hostSize - position)
      return CheckResult(false, errc::ReadFailed, 0, false, "payload beyond the end of the stream");
    // Only an in-memory destination is capped. A stored payload is checked here; an inflated one's
    // size is known only while it is copied.
    const int64_t cap = dest.InMemory() ? kMaxInMemoryPayload : std::numeric_limits<int64_t>::max();
    if (!compressed && storedSize > cap) throw EPayloadTooLarge();
    dest.SetPosition(0);
    uint32_t actual = 0;
    int64_t written = 0;
    host.SetPosition(position);
    TXSubStream window(host, position, storedSize);
    std::unique_ptr<TXZDecompressionStream> z;
    if (compressed && storedSize > 0)
      z = std::make_unique<TXZDecompressionStream>(window, progress, storedSize);
    TStream& from = z ? static_cast<TStream&>(*z) : window;
    TXProgressCounter counter(z ? nullptr : progress, storedSize);
    // A stored payload needs no more room than its size; an inflated one
    // gets whole pieces, which the inflater fills fastest.
    const int64_t pieceSize = z ? kCopyPieceSize : std::min(storedSize, kCopyPieceSize);
    const auto piece = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(pieceSize));
    for (;;) {
      const int64_t n = pieceSize > 0 ? from.Read(piece.get(), pieceSize) : 0;
      if (n <= 0) break;
      // Checked before the destination grows: an inflating payload stops here.
      if (n > cap - written) throw EPayloadTooLarge();
      actual = Crc32(piece.get(), n, actual);
      dest.WriteBuffer(piece.get(), n);
      written += n;
      counter.Report(written);
    }
    // A compressed payload must reach its stream end without failure; output cut short is reported
    // as damage.
    if (z && (!z->Ended() || z->Failed()))
      return CheckResult(false, errc::Mismatch, 0, false, "damaged compressed payload");
    if (!z && written != storedSize)
      return CheckResult(false, errc::ReadFailed, 0, false, "short payload read");
    // The destination may hold older, longer content, since writing restarted at position 0. It is
    // cut to the bytes just written.
    if (dest.Size() > written) dest.SetSize(written);
    // The CRC is compared last, over the bytes written to the destination.
    return CheckResult(actual == crc, errc::Mismatch, 0, false, "payload CRC mismatch");
  } catch (const EFileStreamError& e) {
    // File stream errors keep their system error code in the recorded reason.
    return CheckResult(false, errc::ReadFailed, e.SysError(), false, e.what());
  } catch (const std::exception& e) {
    return CheckResult(false, errc::ReadFailed, 0, false, e.what());
  }
}

// Compresses the whole span into memory and finishes the stream, so the vector holds a complete
// zlib stream.
std::vector<uint8_t> ZCompress(std::span<const uint8_t> bytes, int level) {
  TMemoryStream out;
  TXZCompressionStream z(out, level, nullptr, static_cast<int64_t>(bytes.size()));
  z.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  z.Finish();
  return std::vector<uint8_t>(out.Bytes().begin(), out.Bytes().end());
}

// Output beyond `limit` throws EPayloadTooLarge. Damaged or truncated input still returns the
// bytes inflated so far, with `complete` set to false.
std::vector<uint8_t> ZDecompress(std::span<const uint8_t> bytes, bool* complete, int64_t limit) {
  TMemoryStream in(bytes);
  TXZDecompressionStream z(in);
  std::vector<uint8_t> out;
  std::vector<uint8_t> piece(static_cast<size_t>(kDecompressPieceSize));
  for (;;) {
    const int64_t n = z.Read(piece.data(), static_cast<int64_t>(piece.size()));
    if (n <= 0) break;
    if (n > limit - static_cast<int64_t>(out.size())) throw EPayloadTooLarge();
    out.insert(out.end(), piece.begin(), piece.begin() + n);
  }
  if (complete) *complete = z.Ended() && !z.Failed();
  return out;
}

}  // namespace velmora
