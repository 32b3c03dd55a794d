/*
 * Gives ASCII-only case helpers, a case-insensitive comparison and whitespace trimming; bytes
 * outside A–Z and a–z pass unchanged.
 */
#include "core/Text.h"

#include <algorithm>

namespace velmora {
namespace {
constexpr char Fold(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}
constexpr char Raise(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}
}  // namespace

// Compares folded bytes as unsigned, and a shorter string that is a prefix sorts first: "ab" vs
// "ABC" gives -1.
int CompareText(std::string_view a, std::string_view b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const auto ca = static_cast<unsigned char>(Fold(a[i]));
    const auto cb = static_cast<unsigned char>(Fold(b[i]));
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

std::string LowerCase(std::string_view s) {
  std::string r(s);
  std::transform(r.begin(), r.end(), r.begin(), Fold);
  return r;
}

std::string UpperCase(std::string_view s) {
  std::string r(s);
  std::transform(r.begin(), r.end(), r.begin(), Raise);
  return r;
}

// Every byte ≤ 0x20 counts as space, control characters included. The result views the input, so
// the input must outlive it.
std::string_view Trim(std::string_view s) {
  const auto isSpace = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
  while (!s.empty() && isSpace(s.front()))
    s.remove_prefix(1);
  while (!s.empty() && isSpace(s.back()))
    s.remove_suffix(1);
  return s;
}

}  // namespace velmora
