// Inflates arbitrary bytes as a zlib stream through TXInflater (igzip where
// the build has it), fed and drained in pieces of sizes the input chooses,
// and compares with zlib: a stream that zlib reads completely must read the
// same, bytes and end, through TXInflater; whatever both produce must agree.
#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "store/Inflater.h"

namespace {
void Check(bool ok) {
  if (!ok) std::abort();
}

constexpr size_t kMaxOut = 1 << 20;  // enough to compare; keeps bombs quick

struct Result {
  std::vector<uint8_t> out;
  bool ended = false;
};

Result Zlib(const uint8_t* data, size_t size) {
  Result r;
  z_stream z{};
  if (inflateInit2(&z, 15) != Z_OK) return r;
  std::vector<uint8_t> piece(65536);
  z.next_in = const_cast<Bytef*>(data);
  z.avail_in = static_cast<uInt>(size);
  while (r.out.size() < kMaxOut) {
    z.next_out = piece.data();
    z.avail_out = static_cast<uInt>(piece.size());
    const int rc = inflate(&z, Z_NO_FLUSH);
    r.out.insert(r.out.end(), piece.data(), piece.data() + (piece.size() - z.avail_out));
    if (rc == Z_STREAM_END) {
      r.ended = true;
      break;
    }
    if (rc != Z_OK) break;
  }
  inflateEnd(&z);
  return r;
}

Result Pieces(const uint8_t* data, size_t size, size_t inPiece, size_t outPiece) {
  Result r;
  velmora::TXInflater inflater;
  std::vector<uint8_t> piece(outPiece);
  size_t at = 0;
  while (r.out.size() < kMaxOut) {
    if (inflater.InputLeft() == 0 && at < size) {
      const size_t n = std::min(inPiece, size - at);
      inflater.SetInput(data + at, n);
      at += n;
    }
    // Also after the input ended: the inflater may still hold output for it.
    size_t produced = 0;
    const auto status = inflater.Inflate(piece.data(), piece.size(), produced);
    r.out.insert(r.out.end(), piece.data(), piece.data() + produced);
    if (status == velmora::TXInflater::Status::End) {
      r.ended = true;
      break;
    }
    if (status == velmora::TXInflater::Status::Failed) break;
    if (produced == 0 && at == size && inflater.InputLeft() == 0) break;
  }
  return r;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  static constexpr size_t kIn[] = {1, 7, 64, 4096, 65536};
  static constexpr size_t kOut[] = {1, 13, 300, 32768, 1 << 20};
  const size_t inPiece = kIn[data[0] % 5];
  const size_t outPiece = kOut[data[1] % 5];
  data += 2;
  size -= 2;

  const Result expected = Zlib(data, size);
  const Result actual = Pieces(data, size, inPiece, outPiece);
  const size_t common = std::min(expected.out.size(), actual.out.size());
  Check(std::equal(expected.out.begin(), expected.out.begin() + static_cast<ptrdiff_t>(common),
                   actual.out.begin()));
  if (expected.ended && expected.out.size() < kMaxOut) {
    Check(actual.ended);
    Check(actual.out == expected.out);
  }
  return 0;
}
