#include "ContainerCrcFixer.h"

#include <zlib.h>

#include <array>
#include <optional>

#include "store/Crc32.h"
#include "store/XStream.h"

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

namespace velmora {

namespace {

// The chunk identifiers of the container the harness scans.
class TChunkIDs : public TXQStream {
 public:
  static const TChunkIDs& Get() {
    static const TChunkIDs ids;
    return ids;
  }
  uint32_t Link() const { return ChunkID(kLink); }
  uint32_t Group() const { return ChunkID(kGroup); }
  uint32_t Block() const { return ChunkID(kBlock); }
};

// Inflating a mutant may expand it a thousandfold: past this many bytes per
// mutant the CRCs are left as they are.
constexpr uint64_t kInflateBudget = 8 * 1024 * 1024;

uint64_t Get(const uint8_t* p, int n) {
  uint64_t v = 0;
  for (int i = n - 1; i >= 0; --i)
    v = (v << 8) | p[i];
  return v;
}

void PutU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i)
    p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// The CRC of what a zlib stream inflates to, when it inflates to its end.
std::optional<uint32_t> InflatedCrc(std::span<const uint8_t> packed, uint64_t& budget) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return std::nullopt;
  z.next_in = const_cast<Bytef*>(packed.data());
  z.avail_in = static_cast<uInt>(packed.size());
  std::array<uint8_t, 0x10000> piece;
  uint32_t crc = 0;
  int rc = Z_OK;
  while (rc == Z_OK) {
    z.next_out = piece.data();
    z.avail_out = static_cast<uInt>(piece.size());
    rc = inflate(&z, Z_NO_FLUSH);
    const size_t n = piece.size() - z.avail_out;
    if (n > budget) {
      rc = Z_MEM_ERROR;
      break;
    }
    budget -= n;
    crc = Crc32(piece.data(), static_cast<int64_t>(n), crc);
    if (rc == Z_OK && n == 0 && z.avail_in == 0) rc = Z_BUF_ERROR;  // input ended early
  }
  inflateEnd(&z);
  if (rc != Z_STREAM_END) return std::nullopt;
  return crc;
}

// The chunk CRC in bytes 4-7 over the `bodySize` bytes after it.
void FixChunkCrc(uint8_t* chunk, int64_t bodySize) {
  PutU32(chunk + 4, Crc32(chunk + 8, bodySize));
}

// The group chunk at `chunk`, with `room` bytes up to the next link.
void FixGroup(uint8_t* chunk, uint64_t room, uint64_t& budget) {
  if (room < static_cast<uint64_t>(kGroupChunkSize)) return;
  uint8_t* body = chunk + 8;
  const uint64_t stored = Get(body + 77, 8);
  if (stored == 0) {
    PutU32(body, 0);
  } else if (stored <= room - kGroupChunkSize) {
    if (auto crc = InflatedCrc({chunk + kGroupChunkSize, stored}, budget)) PutU32(body, *crc);
  }
  FixChunkCrc(chunk, kGroupChunkSize - 8);
}

// The header block at `chunk`, with `room` bytes up to the next link: the
// payload CRCs first, as the record array holds them and the body holds the
// array's CRC.
void FixBlock(uint8_t* chunk, uint64_t room, uint64_t& budget) {
  if (room < static_cast<uint64_t>(kBlockChunkSize)) return;
  uint8_t* body = chunk + 8;
  const uint64_t count = Get(body + 18, 2);
  const uint64_t recordBytes = count * kRecordSize;
  if (recordBytes <= room - kBlockChunkSize) {
    uint8_t* records = chunk + kBlockChunkSize;
    uint64_t payload = kBlockChunkSize + recordBytes;
    for (uint64_t i = 0; i < count; ++i) {
      uint8_t* rec = records + i * kRecordSize;
      const auto kind = static_cast<int32_t>(Get(rec + 4, 4));
      const uint64_t stored = Get(rec + 8, 8);
      if (payload > room || stored > room - payload) break;
      const std::span<const uint8_t> bytes(chunk + payload, stored);
      if (stored == 0) {
        PutU32(rec, 0);
      } else if (kind >= 0) {
        PutU32(rec, Crc32(bytes));
      } else if (auto crc = InflatedCrc(bytes, budget)) {
        PutU32(rec, *crc);
      }
      payload += stored;
    }
    PutU32(body, Crc32(records, static_cast<int64_t>(recordBytes)));
  }
  FixChunkCrc(chunk, kBlockChunkSize - 8);
}

}  // namespace

void FixContainerCrcs(std::span<uint8_t> bytes) {
  const TChunkIDs& ids = TChunkIDs::Get();
  const uint64_t size = bytes.size();
  if (size < static_cast<uint64_t>(kFileHeaderSize)) return;
  uint8_t* data = bytes.data();
  FixChunkCrc(data, kFileHeaderSize - 8);
  uint64_t budget = kInflateBudget;
  // Every step moves forward, so the walk ends.
  for (uint64_t pos = kChainStart; pos + kLinkSize <= size;) {
    uint8_t* link = data + pos;
    if (Get(link, 4) != ids.Link()) return;
    const uint64_t next = Get(link + 8, 8);
    if (next == 0) return;
    FixChunkCrc(link, 8);
    if (next < pos + kLinkSize || next > size) return;
    uint8_t* chunk = link + kLinkSize;
    const uint64_t room = next - pos - kLinkSize;
    if (room >= 8) {
      const uint64_t id = Get(chunk, 4);
      if (id == ids.Group()) FixGroup(chunk, room, budget);
      if (id == ids.Block()) FixBlock(chunk, room, budget);
    }
    pos = next;
  }
}

size_t MutateWithFixedCrcs(uint8_t* data, size_t size, size_t maxSize, unsigned int seed) {
  const size_t mutated = LLVMFuzzerMutate(data, size, maxSize);
  if (seed % 8 != 0) FixContainerCrcs(std::span(data, mutated));
  return mutated;
}

}  // namespace velmora
