#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "service/Sha256.h"

namespace velmora {

// A URL as the service hands it out: the address that goes to the server and
// the digest of the file when the URL ends in "#sha256=" and 64 hexadecimal
// digits. A fragment never goes to the server.
struct TXFileUrl {
  std::string Address;
  std::optional<TXSha256Digest> Sha256;
};

// Splits off the fragment. False, with the reason naming the URL in `error`,
// when the fragment starts with "sha256=" but holds no 64-digit digest.
bool ParseFileUrl(std::string_view url, TXFileUrl& result, std::string& error);

// Whether the URL's scheme is https (letter case ignored).
bool IsHttpsUrl(std::string_view url);

}  // namespace velmora
