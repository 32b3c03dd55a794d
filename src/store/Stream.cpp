/*
 * Implements the stream family: TStream's size, exact-transfer and copy helpers built on the
 * virtual Read, Write and Seek; a memory stream over a vector; a file stream over a std::filebuf
 * subclass; and a null stream that only counts. TFileStream keeps its own position_ and size_,
 * where -1 means the file must be asked again and not yet measured respectively. Every read and
 * write first passes through SwitchTo, so that a change of direction is separated by a seek. Seek
 * avoids the file when the target is the current position or lies inside the read-ahead. Every
 * file failure goes through Fail, which throws EFileStreamError naming the file and errno.
 */
#include "store/Stream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>
#include <system_error>

namespace velmora {

// Shifting by 20 gives whole MiB, so 64 * 1024 * 1024 appears as "64".
EPayloadTooLarge::EPayloadTooLarge()
    : EStreamError("the data is larger than " + std::to_string(kMaxInMemoryPayload >> 20) +
                   " MiB, the most that is held in memory") {}

int64_t TStream::Size() {
  // The position is put back afterwards, so measuring never moves the caller's position.
  const int64_t pos = Seek(0, TSeekOrigin::soCurrent);
  const int64_t size = Seek(0, TSeekOrigin::soEnd);
  Seek(pos, TSeekOrigin::soBeginning);
  return size;
}

void TStream::SetSize(int64_t) {
  throw EStreamError("this stream cannot change its size");
}

void TStream::ReadBuffer(void* buffer, int64_t count) {
  // A negative count is an error here rather than zero bytes moved, since Read would answer 0 for
  // it.
  if (count < 0 || Read(buffer, count) != count) throw EStreamError("stream read error");
}

void TStream::WriteBuffer(const void* buffer, int64_t count) {
  if (count < 0 || Write(buffer, count) != count) throw EStreamError("stream write error");
}

int64_t TStream::CopyFrom(TStream& source, int64_t count) {
  if (count <= 0) return 0;
  // The buffer is the smaller of count and one piece: copying 300 bytes allocates 300, while
  // copying 3 MiB reuses one 1 MiB buffer three times.
  std::vector<uint8_t> piece(static_cast<size_t>(std::min(count, kCopyPieceSize)));
  for (int64_t left = count; left > 0;) {
    const int64_t n = std::min(left, kCopyPieceSize);
    source.ReadBuffer(piece.data(), n);
    WriteBuffer(piece.data(), n);
    left -= n;
  }
  return count;
}

int64_t TMemoryStream::Read(void* buffer, int64_t count) {
  const int64_t size = Size();
  // A position beyond the end, which Seek allows, reads nothing instead of failing.
  if (count <= 0 || position_ >= size) return 0;
  const int64_t n = std::min(count, size - position_);
  std::memcpy(buffer, data_.data() + position_, static_cast<size_t>(n));
  position_ += n;
  return n;
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count) {
  if (count <= 0) return 0;
  // This check comes before the addition so that position_ + count cannot overflow.
  if (position_ > std::numeric_limits<int64_t>::max() - count)
    throw EStreamError("memory stream too large");
  const int64_t end = position_ + count;
  // Writing after a seek past the end fills the gap with zeros: with size 10, position 20 and 5
  // bytes, end is 25 and bytes 10 to 19 become zero.
  if (end > Size()) {
    // Amortised growth: vector::resize alone would reallocate exactly.
    if (static_cast<size_t>(end) > data_.capacity())
      data_.reserve(std::max(static_cast<size_t>(end), data_.capacity() * 2));
    data_.resize(static_cast<size_t>(end));
  }
  std::memcpy(data_.data() + position_, buffer, static_cast<size_t>(count));
  position_ = end;
  return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
  int64_t base = 0;
  if (origin == TSeekOrigin::soCurrent) base = position_;
  if (origin == TSeekOrigin::soEnd) base = Size();
  const int64_t target = base + offset;
  // Only a target before the start throws; a target past the end is kept and grows the data on the
  // next write.
  if (target < 0) throw EStreamError("seek before the start of a memory stream");
  position_ = target;
  return position_;
}

void TMemoryStream::SetSize(int64_t size) {
  if (size < 0) throw EStreamError("negative stream size");
  data_.resize(static_cast<size_t>(size));
  // The position is clamped to the new end: at position 80, SetSize(50) leaves it at 50.
  position_ = std::min(position_, size);
}

void TMemoryStream::Clear() {
  data_.clear();
  data_.shrink_to_fit();
  position_ = 0;
}

void TMemoryStream::LoadFromStream(TStream& source) {
  // The source is rewound first so that all of it is copied whatever its position; Clear frees the
  // old block before the new one is sized.
  source.SetPosition(0);
  const int64_t size = source.Size();
  Clear();
  data_.resize(static_cast<size_t>(size));
  source.ReadBuffer(data_.data(), size);
  position_ = 0;
}

namespace {
std::ios::openmode OpenMode(TFileMode mode) {
  switch (mode) {
    case TFileMode::fmCreate:
      // The trunc flag lets in|out create a missing file; without it in|out requires the file to
      // exist.
      return std::ios::in | std::ios::out | std::ios::trunc | std::ios::binary;
    case TFileMode::fmOpenRead:
      return std::ios::in | std::ios::binary;
    case TFileMode::fmOpenReadWrite:
      break;
  }
  return std::ios::in | std::ios::out | std::ios::binary;
}

std::ios::seekdir SeekDir(TSeekOrigin origin) {
  switch (origin) {
    case TSeekOrigin::soBeginning:
      return std::ios::beg;
    case TSeekOrigin::soCurrent:
      return std::ios::cur;
    case TSeekOrigin::soEnd:
      break;
  }
  return std::ios::end;
}
}  // namespace

bool TFileStream::TReadAheadBuffer::MoveWithinReadAhead(int64_t delta) {
  // The move must stay between the buffer's start and its end: eback - gptr is zero or negative,
  // and egptr - gptr is zero or positive.
  if (delta < eback() - gptr() || delta > egptr() - gptr()) return false;
  // gbump takes an int; the read-ahead is one buffer, far below that.
  gbump(static_cast<int>(delta));
  return true;
}

TFileStream::TFileStream(std::string fileName, TFileMode mode)
    : fileName_(std::move(fileName)), mode_(mode) {
  // A folder opens for reading on POSIX and fails only at the first read.
  std::error_code ec;
  if (std::filesystem::is_directory(fileName_, ec)) Fail("cannot open", EISDIR);
  errno = 0;
  if (!file_.open(fileName_, OpenMode(mode))) {
    Fail(mode == TFileMode::fmCreate ? "cannot create" : "cannot open", errno);
  }
  // Truncation makes the length known to be 0 without asking the file.
  if (mode == TFileMode::fmCreate) size_ = 0;
}

TFileStream::~TFileStream() {
  file_.close();
}

void TFileStream::Fail(const std::string& what, int sysError) const {
  std::string message = what + " " + fileName_;
  if (sysError != 0) message += ": " + std::string(std::strerror(sysError));
  throw EFileStreamError(message, fileName_, sysError);
}

void TFileStream::SwitchTo(LastOp op) {
  // A file open for both directions needs a seek between a read and a write.
  if (last_ != LastOp::None && last_ != op) FileSeek(0, TSeekOrigin::soCurrent);
  last_ = op;
}

int64_t TFileStream::FileSeek(int64_t offset, TSeekOrigin origin) {
  errno = 0;
  const std::streampos pos =
      file_.pubseekoff(offset, SeekDir(origin), std::ios::in | std::ios::out);
  if (pos == std::streampos(-1)) {
    const int error = errno;
    position_ = -1;
    Fail("cannot seek in", error);
  }
  position_ = static_cast<int64_t>(pos);
  // An end seek lands at size + offset, so offset -10 landing at 90 gives size 100.
  if (origin == TSeekOrigin::soEnd) size_ = position_ - offset;
  return position_;
}

int64_t TFileStream::Read(void* buffer, int64_t count) {
  if (count <= 0) return 0;
  SwitchTo(LastOp::Read);
  // After a failed seek or write, position_ is -1 and the file's own position is read again here.
  if (position_ < 0) FileSeek(0, TSeekOrigin::soCurrent);
  const int64_t n = file_.sgetn(static_cast<char*>(buffer), count);
  position_ += n;
  return n;
}

int64_t TFileStream::Write(const void* buffer, int64_t count) {
  if (count <= 0) return 0;
  if (mode_ == TFileMode::fmOpenRead) Fail("cannot write to read-only", EBADF);
  SwitchTo(LastOp::Write);
  if (position_ < 0) FileSeek(0, TSeekOrigin::soCurrent);
  errno = 0;
  const int64_t n = file_.sputn(static_cast<const char*>(buffer), count);
  if (n != count) {
    const int error = errno;
    // A short write leaves both the position and the length unknown until they are asked again.
    position_ = -1;
    size_ = -1;
    Fail("cannot write", error);
  }
  position_ += n;
  // The length only grows with writes while it is known; -1 stays -1 until Size measures it.
  if (size_ >= 0) size_ = std::max(size_, position_);
  return n;
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin) {
  if (origin != TSeekOrigin::soEnd && position_ >= 0) {
    const int64_t target = origin == TSeekOrigin::soBeginning ? offset : position_ + offset;
    if (target == position_) return position_;
    // Moving inside the buffer is tried only after a read, because after a write the buffer holds
    // output that is still pending.
    if (target >= 0 && last_ == LastOp::Read && file_.MoveWithinReadAhead(target - position_)) {
      position_ = target;
      return position_;
    }
  }
  // End-relative seeks always go to the file, which also refreshes size_.
  return FileSeek(offset, origin);
}

int64_t TFileStream::Size() {
  if (size_ < 0) {
    const int64_t pos = Seek(0, TSeekOrigin::soCurrent);
    FileSeek(0, TSeekOrigin::soEnd);
    FileSeek(pos, TSeekOrigin::soBeginning);
  }
  return size_;
}

void TFileStream::SetSize(int64_t size) {
  if (size < 0) Fail("negative size for", EINVAL);
  const int64_t pos = Seek(0, TSeekOrigin::soCurrent);
  // Pending writes are flushed first so that resize_file, which acts on the path, cuts or grows
  // the complete content.
  Flush();
  std::error_code ec;
  std::filesystem::resize_file(fileName_, static_cast<uintmax_t>(size), ec);
  if (ec) Fail("cannot resize", ec.value());
  size_ = size;
  // Seeking the file drops buffered bytes that the resize made stale.
  FileSeek(std::min(pos, size), TSeekOrigin::soBeginning);
}

void TFileStream::Flush() {
  errno = 0;
  if (file_.pubsync() != 0) Fail("cannot write", errno);
}

int64_t TNullStream::Write(const void*, int64_t count) {
  position_ += count;
  size_ = std::max(size_, position_);
  return count;
}

int64_t TNullStream::Seek(int64_t offset, TSeekOrigin origin) {
  const int64_t base = origin == TSeekOrigin::soBeginning ? 0
                       : origin == TSeekOrigin::soCurrent ? position_
                                                          : size_;
  // Unlike TMemoryStream, a target before the start is clamped to 0 instead of throwing.
  position_ = std::max<int64_t>(base + offset, 0);
  return position_;
}

}  // namespace velmora
