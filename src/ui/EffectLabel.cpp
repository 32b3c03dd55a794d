/*
 * A plain-text label on a transparent background with an optional drop shadow. The shadow is the
 * same text drawn first in the shadow colour, shifted right and down by the shadow distance, with
 * the text colour painted over it.
 */
#include "ui/EffectLabel.h"

#include <QPainter>

namespace velmora {

TXEffectLabel::TXEffectLabel(QWidget* parent) : QLabel(parent) {
  setAttribute(Qt::WA_TranslucentBackground);
  setAutoFillBackground(false);
  setTextFormat(Qt::PlainText);
}

void TXEffectLabel::SetShadow(QColor color, int distance) {
  shadowColor_ = color;
  shadowDistance_ = distance;
  update();
}

void TXEffectLabel::SetTextColor(QColor color) {
  QPalette pal = palette();
  pal.setColor(QPalette::WindowText, color);
  setPalette(pal);
}

QColor TXEffectLabel::TextColor() const {
  return palette().color(QPalette::WindowText);
}

void TXEffectLabel::SetPixelSize(int pixels, bool bold) {
  QFont f = font();
  f.setPixelSize(pixels);
  f.setBold(bold);
  setFont(f);
}

int TXEffectLabel::DrawFlags() const {
  return static_cast<int>(alignment()) | (wordWrap() ? Qt::TextWordWrap : 0);
}

bool TXEffectLabel::TextFits() const {
  // The shadow distance is taken off the right and bottom edges, so the shadow stays inside the
  // contents. The text fits only if its bounding box lies within this smaller area.
  const QRect area = contentsRect().adjusted(0, 0, -shadowDistance_, -shadowDistance_);
  const QRect needed = fontMetrics().boundingRect(area, DrawFlags(), text());
  return area.contains(needed);
}

void TXEffectLabel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setFont(font());
  const QRect area = contentsRect().adjusted(0, 0, -shadowDistance_, -shadowDistance_);
  // There is no shadow pass when the distance is zero or less, the colour is invalid, or it equals
  // the text colour.
  if (shadowDistance_ > 0 && shadowColor_.isValid() && shadowColor_ != TextColor()) {
    p.setPen(shadowColor_);
    p.drawText(area.translated(shadowDistance_, shadowDistance_), DrawFlags(), text());
  }
  p.setPen(TextColor());
  p.drawText(area, DrawFlags(), text());
}

}  // namespace velmora
