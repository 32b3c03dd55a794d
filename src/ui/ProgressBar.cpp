/*
 * A 0-to-1000 progress bar whose position is stored apart from the value shown, so leaving marquee
 * mode puts the last position back.
 */
#include "ui/ProgressBar.h"

#include <algorithm>

namespace velmora {

TXProgressBar::TXProgressBar(QWidget* parent) : QProgressBar(parent) {
  setRange(0, 1000);
  setValue(0);
  setTextVisible(false);
}

void TXProgressBar::SetMarquee(bool marquee) {
  if (marquee == marquee_) return;
  marquee_ = marquee;
  // A range of 0 to 0 is Qt's busy indicator.
  setRange(0, marquee ? 0 : 1000);
  setValue(marquee ? 0 : position_);
}

void TXProgressBar::SetPosition(int position) {
  // Out-of-range values are clamped, so 1500 becomes 1000 and -5 becomes 0. The position is stored
  // even while in marquee mode.
  position_ = std::clamp(position, 0, 1000);
  if (!marquee_) setValue(position_);
}

}  // namespace velmora
