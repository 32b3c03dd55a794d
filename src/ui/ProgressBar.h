#pragma once

#include <QProgressBar>

namespace velmora {

// A progress bar from 0 to 1000 with a normal style and a marquee style
// (busy, no position).
class TXProgressBar : public QProgressBar {
 public:
  explicit TXProgressBar(QWidget* parent = nullptr);

  void SetMarquee(bool marquee);
  bool Marquee() const { return marquee_; }
  void SetPosition(int position);
  int Position() const { return position_; }

 private:
  bool marquee_ = false;
  int position_ = 0;
};

}  // namespace velmora
