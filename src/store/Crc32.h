#pragma once

#include <cstdint>
#include <span>

#include "store/Stream.h"

namespace velmora {

// CRC-32 of ISO-HDLC (zlib's): reflected polynomial 0xEDB88320, initial
// value 0xFFFFFFFF, final complement. `crc` continues an earlier result.
uint32_t Crc32(std::span<const uint8_t> bytes, uint32_t crc = 0);
uint32_t Crc32(const void* data, int64_t size, uint32_t crc = 0);

inline constexpr int64_t kCrcPieceSize = 0x10000;  // 64 KiB

// The CRC of `count` bytes of `stream` from `start`, read in 64 KiB pieces.
// On a read failure the answer is 0 and error 40 is recorded.
uint32_t StreamCrc32(TStream& stream, int64_t start, int64_t count);
// The CRC of the whole stream.
uint32_t StreamCrc32(TStream& stream);

// Comparisons with an expected CRC; a mismatch records error 41.
bool CheckCrc32(std::span<const uint8_t> bytes, uint32_t expected);
bool CheckStreamCrc32(TStream& stream, int64_t start, int64_t count, uint32_t expected);

}  // namespace velmora
