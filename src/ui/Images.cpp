/*
 * Image helpers: a separable Lanczos resampler, and decoders that turn raw bytes into an image or
 * an icon. ResampleLanczos builds a tap table for each axis with MakeTaps. It filters rows
 * horizontally into a float buffer, then filters that buffer vertically into premultiplied ARGB,
 * clamping each output byte. IconFromBytes walks an icon file's directory and hands each entry's
 * bytes to ImageFromBytes, falling back to decoding the whole buffer as one picture.
 */
#include "ui/Images.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace velmora {
namespace {

// The windowed sinc, sinc(x)·sinc(x/a), written out: 1 at 0, and 0 at and beyond ±a.
double Lanczos(double x, double a) {
  if (x == 0) return 1;
  if (x <= -a || x >= a) return 0;
  const double px = std::numbers::pi * x;
  return a * std::sin(px) * std::sin(px / a) / (px * px);
}

// The source samples and weights that make up each target sample along one axis.
struct Taps {
  int First = 0;
  std::vector<float> Weights;
};

// Gives, for each of the `to` target samples, the source samples within reach and their normalised
// weights. Example: going from 200 to 100 gives scale 0.5 and widen 2, so the support is 6 source
// samples on each side; target 0 centres at 0.5 and, after clipping at the edge, takes samples 0
// through 6.
std::vector<Taps> MakeTaps(int from, int to, double a) {
  const double scale = static_cast<double>(to) / from;
  // When shrinking, the kernel is stretched by 1/scale; when enlarging, it stays at `a` lobes.
  const double widen = std::max(1.0, 1.0 / scale);
  const double support = a * widen;
  std::vector<Taps> taps(static_cast<size_t>(to));
  for (int d = 0; d < to; ++d) {
    // Maps pixel centres: target d lies at source position (d + 0.5) / scale, less half a pixel
    // for the source centre.
    const double center = (d + 0.5) / scale - 0.5;
    const int first = std::max(0, static_cast<int>(std::ceil(center - support)));
    const int last = std::min(from - 1, static_cast<int>(std::floor(center + support)));
    Taps& t = taps[static_cast<size_t>(d)];
    t.First = first;
    double sum = 0;
    for (int s = first; s <= last; ++s) {
      const double w = Lanczos((s - center) / widen, a);
      t.Weights.push_back(static_cast<float>(w));
      sum += w;
    }
    // Weights are scaled to sum to one, so flat areas keep their value, even where the edge has
    // cut taps off; an all-zero sum is left as it is.
    if (sum != 0) {
      for (float& w : t.Weights)
        w = static_cast<float>(w / sum);
    }
  }
  return taps;
}

// Rounds to a byte no lower than 0 and no higher than max.
uint8_t Clamp(float v, float max) {
  return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, max)));
}

}  // namespace

QImage ResampleLanczos(const QImage& source, QSize size, double a) {
  if (source.isNull() || size.isEmpty()) return {};
  // Same size returns the source as given, in its own format rather than converted.
  if (source.size() == size) return source;
  // Four bytes per pixel, so channel c of pixel i sits at byte i*4+c.
  const QImage src = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  const int sw = src.width(), sh = src.height(), dw = size.width(), dh = size.height();
  const std::vector<Taps> across = MakeTaps(sw, dw, a);
  const std::vector<Taps> down = MakeTaps(sh, dh, a);

  // Across first, into floats (four channels: B G R A in memory order).
  std::vector<float> mid(static_cast<size_t>(dw) * sh * 4);
  // The intermediate stays float so that negative-lobe overshoot is not clipped before the
  // vertical pass.
  for (int y = 0; y < sh; ++y) {
    const uint8_t* row = src.constScanLine(y);
    for (int x = 0; x < dw; ++x) {
      const Taps& t = across[static_cast<size_t>(x)];
      float acc[4] = {0, 0, 0, 0};
      for (size_t k = 0; k < t.Weights.size(); ++k) {
        const uint8_t* px = row + (static_cast<size_t>(t.First) + k) * 4;
        for (int c = 0; c < 4; ++c)
          acc[c] += t.Weights[k] * px[c];
      }
      std::copy(acc, acc + 4, &mid[(static_cast<size_t>(y) * dw + x) * 4]);
    }
  }
  QImage out(size, QImage::Format_ARGB32_Premultiplied);
  // Each output row sums, column by column, the intermediate rows that its vertical taps name.
  for (int y = 0; y < dh; ++y) {
    const Taps& t = down[static_cast<size_t>(y)];
    uint8_t* row = out.scanLine(y);
    for (int x = 0; x < dw; ++x) {
      float acc[4] = {0, 0, 0, 0};
      for (size_t k = 0; k < t.Weights.size(); ++k) {
        const float* px = &mid[((static_cast<size_t>(t.First) + k) * dw + x) * 4];
        for (int c = 0; c < 4; ++c)
          acc[c] += t.Weights[k] * px[c];
      }
      // Premultiplied: no colour channel may exceed alpha (the kernel's
      // negative lobes can overshoot).
      const uint8_t alpha = Clamp(acc[3], 255);
      uint8_t* px = row + static_cast<size_t>(x) * 4;
      for (int c = 0; c < 3; ++c)
        px[c] = Clamp(acc[c], alpha);
      px[3] = alpha;
    }
  }
  return out;
}

QImage ImageFromBytes(std::span<const uint8_t> bytes) {
  QImage image;
  if (!bytes.empty())
    image.loadFromData(reinterpret_cast<const uchar*>(bytes.data()),
                       static_cast<int>(bytes.size()));
  return image;
}

QIcon IconFromBytes(std::span<const uint8_t> bytes) {
  auto u16 = [&](size_t at) { return static_cast<uint32_t>(bytes[at] | bytes[at + 1] << 8); };
  auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
  QIcon icon;
  // An icon file: reserved 0, type 1, then a 16-byte entry per image.
  if (bytes.size() >= 6 && u16(0) == 0 && u16(2) == 1) {
    const size_t count = u16(4);
    // Stops at the declared count or at the first directory entry that would run past the buffer.
    for (size_t i = 0; i < count && 6 + 16 * (i + 1) <= bytes.size(); ++i) {
      const size_t entry = 6 + 16 * i;
      // The code reads bytes 8 and 12 of an entry as the image's length and its offset in the
      // file, little-endian.
      const size_t size = u32(entry + 8), offset = u32(entry + 12);
      // Written as size > length - offset so the bounds check cannot overflow; entries pointing
      // outside the buffer are skipped.
      if (offset > bytes.size() || size > bytes.size() - offset) continue;
      const QImage image = ImageFromBytes(bytes.subspan(offset, size));
      // Entries Qt cannot decode are dropped; those that load become sizes of the one icon.
      if (!image.isNull()) icon.addPixmap(QPixmap::fromImage(image));
    }
    // When no entry decoded, control falls through and the bytes are tried as a single picture.
    if (!icon.isNull()) return icon;
  }
  const QImage image = ImageFromBytes(bytes);
  if (!image.isNull()) icon.addPixmap(QPixmap::fromImage(image));
  return icon;
}

}  // namespace velmora
