#pragma once

#include <string>
#include <string_view>

namespace velmora {

// Case-insensitive comparison used for every name lookup (class names, property
// names, item names, registry keys). ASCII letters fold; other bytes compare as is.
int CompareText(std::string_view a, std::string_view b);
inline bool SameText(std::string_view a, std::string_view b) {
  return CompareText(a, b) == 0;
}

std::string LowerCase(std::string_view s);
std::string UpperCase(std::string_view s);
std::string_view Trim(std::string_view s);

// Orders strings case-insensitively; for std::map and std::set keys.
struct TextLess {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const { return CompareText(a, b) < 0; }
};

}  // namespace velmora
