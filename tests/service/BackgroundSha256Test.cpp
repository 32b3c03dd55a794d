// SHA-256 hashed on its own thread must give the digest of the bytes in the
// order given, whatever the pieces, and forget what came before a Reset.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "service/BackgroundSha256.h"
#include "service/Sha256.h"

namespace velmora {
namespace {

std::string Bytes(size_t size, uint32_t seed) {
  std::string bytes(size, '\0');
  for (char& ch : bytes) {
    seed = seed * 1664525u + 1013904223u;
    ch = static_cast<char>(seed >> 24);
  }
  return bytes;
}

std::string HexOf(const TXSha256Digest& digest) {
  return Sha256Hex(digest);
}

void Feed(TXBackgroundSha256& sha, const std::string& bytes, size_t piece) {
  for (size_t at = 0; at < bytes.size(); at += piece)
    sha.Update(bytes.data() + at, std::min(piece, bytes.size() - at));
}

TEST(BackgroundSha256, DigestOfTheBytesInOrderWhateverThePieces) {
  constexpr size_t kMiB = 1 << 20;
  struct Case {
    size_t size;
    size_t piece;
  };
  // Around one buffer (1 MiB), and more than all buffers together.
  const std::vector<Case> cases = {{0, 1},
                                   {1, 1},
                                   {kMiB - 1, 4096},
                                   {kMiB, kMiB},
                                   {kMiB + 1, 7},
                                   {9 * kMiB + 17, 65521},
                                   {6 * kMiB, 3 * kMiB}};
  TXBackgroundSha256 sha;
  for (const Case& c : cases) {
    const std::string bytes = Bytes(c.size, static_cast<uint32_t>(c.size));
    Feed(sha, bytes, c.piece);
    // Finish starts over, so one object serves every case.
    EXPECT_EQ(HexOf(sha.Finish()), Sha256HexOf(bytes)) << c.size << " in pieces of " << c.piece;
  }
}

TEST(BackgroundSha256, ResetForgetsWhatWasGivenEvenWhileItIsBeingHashed) {
  const std::string dropped = Bytes(5 * (1 << 20) + 3, 1);
  const std::string kept = Bytes(3 * (1 << 20) + 5, 2);
  TXBackgroundSha256 sha;
  Feed(sha, dropped, 1 << 20);
  sha.Reset();
  Feed(sha, kept, 100000);
  EXPECT_EQ(HexOf(sha.Finish()), Sha256HexOf(kept));

  // A download that is abandoned: the object goes with buffers still queued.
  TXBackgroundSha256 abandoned;
  Feed(abandoned, dropped, 1 << 20);
}

}  // namespace
}  // namespace velmora
