#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "store/Stream.h"

typedef struct evp_md_ctx_st EVP_MD_CTX;

namespace velmora {

using TXSha256Digest = std::array<uint8_t, 32>;

// SHA-256 over bytes that arrive piece by piece (OpenSSL's EVP interface).
class TXSha256 {
 public:
  TXSha256();
  ~TXSha256();
  TXSha256(const TXSha256&) = delete;
  TXSha256& operator=(const TXSha256&) = delete;

  void Update(const void* data, size_t size);
  void Update(std::span<const uint8_t> bytes) { Update(bytes.data(), bytes.size()); }
  // The digest of everything given since the start or the last Reset; the
  // object starts over afterwards.
  TXSha256Digest Finish();
  void Reset();

 private:
  std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> ctx_;
};

// 64 lower-case hexadecimal digits.
std::string Sha256Hex(const TXSha256Digest& digest);
// The digest written as 64 hexadecimal digits of either case; false otherwise.
bool ParseSha256Hex(std::string_view hex, TXSha256Digest& digest);

std::string Sha256HexOf(std::string_view bytes);
// Of a stream's bytes from its position to its end.
std::string Sha256HexOf(TStream& stream);
// Of a file's bytes; raises EFileStreamError naming the file.
std::string Sha256HexOfFile(const std::string& fileName);

}  // namespace velmora
