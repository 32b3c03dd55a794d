/*
 * Computes CRC-32 through ISA-L when VELMORA_HAVE_ISAL is defined and through zlib otherwise.
 * Stream and checking helpers are built on that function. A stream range is read in pieces into
 * one reused buffer, and each piece continues the running CRC. Stream failures are turned into a
 * zero result and a recorded error rather than exceptions.
 */
#include "store/Crc32.h"

#ifdef VELMORA_HAVE_ISAL
#include <isa-l/crc.h>
#else
#include <zlib.h>
#endif

#include <algorithm>
#include <cstdint>
#include <exception>
#include <memory>

#include "core/ErrorState.h"

namespace velmora {

uint32_t Crc32(std::span<const uint8_t> bytes, uint32_t crc) {
#ifdef VELMORA_HAVE_ISAL
  // The same CRC as zlib's crc32, with carry-less multiplication.
  for (size_t at = 0; at < bytes.size();) {
    // crc32_gzip_refl takes a 32-bit length, so larger spans are hashed in pieces of at most
    // UINT32_MAX bytes, each continuing the last CRC.
    const size_t n = std::min<size_t>(bytes.size() - at, UINT32_MAX);
    crc = crc32_gzip_refl(crc, bytes.data() + at, n);
    at += n;
  }
  return crc;
#else
  return static_cast<uint32_t>(crc32_z(crc, bytes.data(), bytes.size()));
#endif
}

uint32_t Crc32(const void* data, int64_t size, uint32_t crc) {
  // A zero or negative size leaves the incoming CRC unchanged.
  if (size <= 0) return crc;
  return Crc32(std::span(static_cast<const uint8_t*>(data), static_cast<size_t>(size)), crc);
}

namespace {
// The CRC of a stream range; false (and error 40) when the stream fails.
bool TryStreamCrc32(TStream& stream, int64_t start, int64_t count, uint32_t& crc) {
  crc = 0;
  try {
    // The buffer is only as large as the range needs, capped at kCrcPieceSize; a range of 100
    // bytes gets 100 bytes. It is not zeroed, because each read overwrites what is hashed.
    const auto piece = std::make_unique_for_overwrite<uint8_t[]>(
        static_cast<size_t>(std::clamp<int64_t>(count, 0, kCrcPieceSize)));
    stream.SetPosition(start);
    for (int64_t left = count; left > 0;) {
      const int64_t n = std::min(left, kCrcPieceSize);
      // Any exception from the stream leaves the loop for the catch below, which zeroes the CRC
      // and records the failure.
      stream.ReadBuffer(piece.get(), n);
      crc = Crc32(piece.get(), n, crc);
      left -= n;
    }
    return true;
  } catch (const std::exception& e) {
    crc = 0;
    SetError(errc::ChecksumFailed, 0, e.what());
    return false;
  }
}
}  // namespace

uint32_t StreamCrc32(TStream& stream, int64_t start, int64_t count) {
  uint32_t crc = 0;
  // The success flag is dropped: a failure can only be told by the recorded error, because 0 is
  // also a possible CRC.
  TryStreamCrc32(stream, start, count, crc);
  return crc;
}

uint32_t StreamCrc32(TStream& stream) {
  int64_t size = 0;
  try {
    // The size is asked for separately, so a stream that cannot report it also gives 0 and a
    // recorded error instead of an exception.
    size = stream.Size();
  } catch (const std::exception& e) {
    SetError(errc::ChecksumFailed, 0, e.what());
    return 0;
  }
  return StreamCrc32(stream, 0, size);
}

bool CheckCrc32(std::span<const uint8_t> bytes, uint32_t expected) {
  return CheckResult(Crc32(bytes) == expected, errc::Mismatch);
}

bool CheckStreamCrc32(TStream& stream, int64_t start, int64_t count, uint32_t expected) {
  uint32_t crc = 0;
  if (!TryStreamCrc32(stream, start, count, crc)) return false;
  return CheckResult(crc == expected, errc::Mismatch);
}

}  // namespace velmora
