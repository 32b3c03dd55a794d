/*
 * Parses, reads, prints and orders four-part file versions, and decides from them whether a file
 * already installed is replaced. FromText and FromFile both give the all-zero version for anything
 * they cannot read, which IsEmpty then detects. The range and replacement checks all rest on
 * CompareVersions and its build-first order.
 */
#include "install/FileVersion.h"

#include <array>
#include <charconv>
#include <exception>

#include "core/Text.h"
#include "platform/Files.h"

namespace velmora {

namespace {
// The whole trimmed piece must be digits: " 12 " gives 12, while "", "12a" or a number past the
// uint32 range all give 0.
uint32_t NumberOf(std::string_view piece) {
  piece = Trim(piece);
  uint32_t value = 0;
  const auto [end, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
  return (ec == std::errc() && end == piece.data() + piece.size()) ? value : 0;
}

int Compare(uint32_t a, uint32_t b) {
  return a < b ? -1 : (a > b ? 1 : 0);
}
}  // namespace

// Each pass takes the text up to the next dot. "1.2.3.4.5" stops after four pieces and drops "5",
// and a piece with no dot ends the loop early.
TFileVersion TFileVersion::FromText(std::string_view text) {
  std::array<uint32_t, 4> numbers{};
  for (uint32_t& number : numbers) {
    const size_t dot = text.find('.');
    number = NumberOf(text.substr(0, dot));
    if (dot == std::string_view::npos) break;
    text.remove_prefix(dot + 1);
  }
  return TFileVersion{numbers[0], numbers[1], numbers[2], numbers[3]};
}

TFileVersion TFileVersion::FromFile(std::string_view path) {
  try {
    const auto numbers = ReadFileVersion(NativePath(path));
    if (!numbers) return {};
    return TFileVersion{(*numbers)[0], (*numbers)[1], (*numbers)[2], (*numbers)[3]};
  } catch (const std::exception&) {
    return {};  // a folder, a file that cannot be read
  }
}

std::string TFileVersion::ToText() const {
  return std::to_string(Major) + "." + std::to_string(Minor) + "." + std::to_string(Release) + "." +
         std::to_string(Build);
}

int CompareVersions(const TFileVersion& a, const TFileVersion& b) {
  for (int c : {Compare(a.Build, b.Build), Compare(a.Major, b.Major), Compare(a.Minor, b.Minor),
                Compare(a.Release, b.Release)}) {
    if (c != 0) return c;
  }
  return 0;
}

bool IsVersionInRange(const TFileVersion& v, const TFileVersion& low, const TFileVersion& high) {
  return CompareVersions(low, v) <= 0 && CompareVersions(v, high) <= 0;
}

bool IsNewerVersion(const TFileVersion& e, const TFileVersion& p, const TFileVersion& s) {
  if (p.IsEmpty() || CompareVersions(e, p) <= 0) {
    if (s.Major == e.Major && s.Minor == e.Minor) {
      return s.Release > e.Release ? s.Build >= e.Build : s.Build > e.Build;
    }
    return s.Major != e.Major ? s.Major > e.Major : s.Minor > e.Minor;
  }
  if (s.Release == e.Release) return CompareVersions(s, e) >= 0;
  return s.Release > e.Release;
}

}  // namespace velmora
