#pragma once

#include <QIcon>
#include <QImage>
#include <QSize>

#include <cstdint>
#include <span>

namespace velmora {

// Resamples with a Lanczos kernel of `a` lobes (3: a sharp, ringing-poor
// picture), widened when shrinking so that no detail aliases. Same size
// gives the image back unchanged; the result is premultiplied ARGB.
QImage ResampleLanczos(const QImage& source, QSize size, double a = 3.0);

// A picture from a PNG or another format Qt reads; a null image when the
// bytes are not one.
QImage ImageFromBytes(std::span<const uint8_t> bytes);

// An icon from an icon file (its PNG entries, every size it holds), or from a
// single picture. Null when nothing can be read.
QIcon IconFromBytes(std::span<const uint8_t> bytes);

}  // namespace velmora
