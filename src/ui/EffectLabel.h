#pragma once

#include <QColor>
#include <QLabel>

namespace velmora {

// A transparent label whose text may carry a shadow of a given colour,
// offset down and right by the shadow distance.
class TXEffectLabel : public QLabel {
 public:
  explicit TXEffectLabel(QWidget* parent = nullptr);

  void SetShadow(QColor color, int distance);
  QColor ShadowColor() const { return shadowColor_; }
  int ShadowDistance() const { return shadowDistance_; }
  void SetTextColor(QColor color);
  QColor TextColor() const;
  void SetPixelSize(int pixels, bool bold);

  // Whether the whole text, wrapped as the label wraps it, fits the label.
  bool TextFits() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int DrawFlags() const;

  QColor shadowColor_;
  int shadowDistance_ = 0;
};

}  // namespace velmora
