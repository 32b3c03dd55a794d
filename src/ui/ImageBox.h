#pragma once

#include <QImage>
#include <QWidget>

namespace velmora {

// A picture stretched to the control with Lanczos resampling, at the
// screen's pixel density.
class TXImage : public QWidget {
 public:
  explicit TXImage(QWidget* parent = nullptr);

  void SetPicture(const QImage& picture);
  const QImage& Picture() const { return picture_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage picture_;
  QImage scaled_;  // the picture at the size last painted
};

}  // namespace velmora
