/*
 * Splits a service URL into the address sent to the server and an optional SHA-256 digest taken
 * from a "#sha256=" fragment, and tests for an https scheme.
 */
#include "service/FileUrl.h"

#include "core/Text.h"

namespace velmora {

bool ParseFileUrl(std::string_view url, TXFileUrl& result, std::string& error) {
  result = TXFileUrl();
  const size_t hash = url.find('#');
  result.Address = std::string(url.substr(0, hash));
  if (hash == std::string_view::npos) return true;
  const std::string_view fragment = url.substr(hash + 1);
  constexpr std::string_view kSha256 = "sha256=";
  // Any other fragment is dropped, and the URL still parses, without a digest.
  if (fragment.substr(0, kSha256.size()) != kSha256) return true;
  TXSha256Digest digest{};
  if (!ParseSha256Hex(fragment.substr(kSha256.size()), digest)) {
    error = "the SHA-256 fragment of " + result.Address + " is not 64 hexadecimal digits";
    return false;
  }
  result.Sha256 = digest;
  return true;
}

bool IsHttpsUrl(std::string_view url) {
  return url.size() > 8 && SameText(url.substr(0, 8), "https://");
}

}  // namespace velmora
