#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

namespace velmora {

// A file version: major, minor, release, build. All zero is the empty version.
struct TFileVersion {
  uint32_t Major = 0;
  uint32_t Minor = 0;
  uint32_t Release = 0;
  uint32_t Build = 0;

  bool IsEmpty() const { return Major == 0 && Minor == 0 && Release == 0 && Build == 0; }
  bool operator==(const TFileVersion&) const = default;

  // Up to four numbers separated by "."; a missing or non-numeric one is 0
  // ("5.3" is 5.3.0.0).
  static TFileVersion FromText(std::string_view text);
  // The file's version; empty when it has none or cannot be read.
  static TFileVersion FromFile(std::string_view path);
  // Always four numbers ("5.3.0.0").
  std::string ToText() const;
};

// Build first, then major, minor and release: -1, 0 or 1.
int CompareVersions(const TFileVersion& a, const TFileVersion& b);
// low <= v <= high in the order of CompareVersions.
bool IsVersionInRange(const TFileVersion& v, const TFileVersion& low, const TFileVersion& high);
// Whether the source version S replaces the existing version E, where a
// protected release P (when not empty) changes the rule for files above it.
bool IsNewerVersion(const TFileVersion& existing, const TFileVersion& protectedRelease,
                    const TFileVersion& source);

}  // namespace velmora
