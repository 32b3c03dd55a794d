#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

// The arithmetic shared by the progress trees of the installer and the filer.
// It is exact: every rounding goes to the nearest integer, ties to even.
namespace velmora::progress_math {

// whole + num / den, rounded; den > 0.
constexpr int64_t RoundAdd(int64_t whole, int64_t num, int64_t den) {
  int64_t q = num / den;
  int64_t r = num % den;
  if (r < 0) {
    --q;
    r += den;
  }
  const int64_t t = whole + q;
  if (2 * r > den || (2 * r == den && t % 2 != 0)) return t + 1;
  return t;
}

constexpr int64_t Round(int64_t num, int64_t den) {
  return RoundAdd(0, num, den);
}

constexpr int32_t ToInt32(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

constexpr uint32_t ToUInt32(int64_t v) {
  return static_cast<uint32_t>(std::clamp<int64_t>(v, 0, std::numeric_limits<uint32_t>::max()));
}

// A node's place on the overall scale: base + span * position / max.
constexpr int32_t Overall(int32_t base, int32_t span, uint32_t position, uint32_t max) {
  return ToInt32(RoundAdd(base, int64_t{span} * position, max));
}

// A child's share is taken modulo 128: only the low seven bits count.
constexpr uint32_t Share(uint32_t share) {
  return share % 128;
}

constexpr int32_t ChildSpan(int32_t span, uint32_t share) {
  return ToInt32(Round(int64_t{span} * Share(share), 100));
}

// The parent position at which a child of this share ends.
constexpr int32_t ChildEnd(uint32_t position, uint32_t max, uint32_t share) {
  return ToInt32(RoundAdd(position, int64_t{max} * Share(share), 100));
}

constexpr uint32_t PercentOf(uint32_t max, uint32_t percent) {
  return ToUInt32(Round(int64_t{max} * percent, 100));
}

constexpr uint32_t PerMilleOf(uint32_t max, uint32_t perMille) {
  return ToUInt32(Round(int64_t{max} * perMille, 1000));
}

}  // namespace velmora::progress_math
