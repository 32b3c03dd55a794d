/*
 * Wraps OpenSSL's EVP digest context in TXSha256, which hashes bytes fed in pieces and restarts
 * after each Finish, so one object can hash several inputs in turn. The free functions turn
 * digests into hex and back, and hash a string, a stream read to its end, or a whole file.
 */
#include "service/Sha256.h"

#include <openssl/evp.h>

#include <stdexcept>
#include <vector>

namespace velmora {

// The context is owned with EVP_MD_CTX_free as its deleter, so it is freed with the object; a null
// context means OpenSSL could not allocate one.
TXSha256::TXSha256() : ctx_(EVP_MD_CTX_new(), EVP_MD_CTX_free) {
  if (!ctx_) throw std::bad_alloc();
  Reset();
}

TXSha256::~TXSha256() = default;

void TXSha256::Reset() {
  if (EVP_DigestInit_ex(ctx_.get(), EVP_sha256(), nullptr) != 1)
    throw std::runtime_error("SHA-256 is not available");
}

void TXSha256::Update(const void* data, size_t size) {
  // Empty input is skipped before OpenSSL is called, so a null pointer with size 0 never reaches
  // it.
  if (size > 0 && EVP_DigestUpdate(ctx_.get(), data, size) != 1)
    throw std::runtime_error("SHA-256 update failed");
}

TXSha256Digest TXSha256::Finish() {
  TXSha256Digest digest{};
  unsigned int length = 0;
  // Failing is declared not only when OpenSSL reports an error but also when the written length is
  // not the 32 bytes of the array.
  if (EVP_DigestFinal_ex(ctx_.get(), digest.data(), &length) != 1 || length != digest.size())
    throw std::runtime_error("SHA-256 final failed");
  Reset();
  return digest;
}

std::string Sha256Hex(const TXSha256Digest& digest) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(64);
  for (uint8_t b : digest) {
    // Each byte gives two digits, high nibble first: 0xA7 becomes "a", then "7".
    hex += kHex[b >> 4];
    hex += kHex[b & 0xF];
  }
  return hex;
}

bool ParseSha256Hex(std::string_view hex, TXSha256Digest& digest) {
  if (hex.size() != 64) return false;
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (size_t i = 0; i < digest.size(); ++i) {
    const int hi = nibble(hex[2 * i]);
    const int lo = nibble(hex[2 * i + 1]);
    if (hi < 0 || lo < 0) return false;
    // For "a7", hi is 10 and lo is 7, so the byte is 10 << 4 | 7 = 0xA7.
    digest[i] = static_cast<uint8_t>(hi << 4 | lo);
  }
  return true;
}

std::string Sha256HexOf(std::string_view bytes) {
  TXSha256 sha;
  sha.Update(bytes.data(), bytes.size());
  return Sha256Hex(sha.Finish());
}

std::string Sha256HexOf(TStream& stream) {
  TXSha256 sha;
  std::vector<uint8_t> buffer(kCopyPieceSize);
  for (;;) {
    const int64_t n = stream.Read(buffer.data(), static_cast<int64_t>(buffer.size()));
    // A read of 0 or a negative result ends the loop, and the digest covers what was hashed so
    // far.
    if (n <= 0) break;
    sha.Update(buffer.data(), static_cast<size_t>(n));
  }
  return Sha256Hex(sha.Finish());
}

std::string Sha256HexOfFile(const std::string& fileName) {
  TFileStream file(fileName, TFileMode::fmOpenRead);
  return Sha256HexOf(file);
}

}  // namespace velmora
