/*
 * Shows one picture stretched over the whole widget. The picture is Lanczos-resampled to the
 * widget's size in device pixels and cached in scaled_ until that size changes or a new picture is
 * set.
 */
#include "ui/ImageBox.h"

#include <QPainter>

#include <cmath>

#include "ui/Images.h"

namespace velmora {

TXImage::TXImage(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TranslucentBackground);
}

void TXImage::SetPicture(const QImage& picture) {
  picture_ = picture;
  // An empty cache forces a resample on the next paint.
  scaled_ = QImage();
  update();
}

void TXImage::paintEvent(QPaintEvent*) {
  if (picture_.isNull()) return;
  const qreal ratio = devicePixelRatioF();
  const QSize pixels(static_cast<int>(std::lround(width() * ratio)),
                     static_cast<int>(std::lround(height() * ratio)));
  if (scaled_.size() != pixels) {
    scaled_ = ResampleLanczos(picture_, pixels);
    scaled_.setDevicePixelRatio(ratio);
  }
  QPainter p(this);
  p.drawImage(QPoint(0, 0), scaled_);
}

}  // namespace velmora
