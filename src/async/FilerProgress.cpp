/*
 * Maps the progress of nested work onto one 0 to 1000 scale and posts each rise as a notification.
 * The nodes of a tree share an Owner holding the overall position, the lock and the observable;
 * each node counts its own position against its max, and its base and span place that range inside
 * the overall scale. SubProgress finishes and replaces the current child, and Finish moves the
 * parent to where the child was meant to end.
 */
#include "async/FilerProgress.h"

#include <algorithm>

#include "async/ProgressMath.h"
#include "engine/Events.h"

namespace velmora {

namespace pm = progress_math;

// What the nodes of one tree share: the overall position and where it goes.
struct TXProgress::Owner {
  Owner(IXObservable& o, TObject* s) : observable(o), sender(s) {}

  IXObservable& observable;
  TObject* sender;
  // Recursive because the setters call each other while holding it, as SetCount calls SetMax.
  std::recursive_mutex mutex;
  int32_t position = 0;
  int32_t reported = 0;

  // The overall position only grows; 0 resets it. Expects the lock held.
  void Report(int32_t overall) {
    // Example: at 400, a report of 350 is dropped; a report of 0 resets the position and posts 0,
    // since 0 differs from the 400 reported.
    if (overall != 0 && overall <= position) return;
    position = overall;
    if (position == reported) return;
    reported = position;
    observable.Post(Notification<TXProgressChangedAspect>(sender, position));
  }
};

TXProgress::TXProgress(IXObservable& observable, TObject* sender)
    : TXProgress(std::make_shared<Owner>(observable, sender), nullptr, 0, 1000, 0) {}

TXProgress::TXProgress(std::shared_ptr<Owner> owner, TXProgress* parent, int32_t base, int32_t span,
                       int32_t endInParent)
    : owner_(std::move(owner)),
      base_(base),
      span_(span),
      endInParent_(endInParent),
      parent_(parent) {}

TXProgress::~TXProgress() = default;

uint32_t TXProgress::Position() const {
  std::lock_guard lock(owner_->mutex);
  return position_;
}

uint32_t TXProgress::Max() const {
  std::lock_guard lock(owner_->mutex);
  return max_;
}

int32_t TXProgress::OverallPosition() const {
  std::lock_guard lock(owner_->mutex);
  return owner_->position;
}

void TXProgress::SetPosition(uint32_t value) {
  std::lock_guard lock(owner_->mutex);
  position_ = std::min(value, max_);
  owner_->Report(pm::Overall(base_, span_, position_, max_));
}

void TXProgress::SetMax(uint32_t value) {
  std::lock_guard lock(owner_->mutex);
  // A max of 0 is ignored and the old max kept; the position is clamped to the max either way.
  if (value != 0) max_ = value;
  position_ = std::min(position_, max_);
}

void TXProgress::SetCount(uint32_t value) {
  if (value == 0) return;
  std::lock_guard lock(owner_->mutex);
  SetMax(value);
  if (value < position_) SetPosition(value);
}

void TXProgress::Step() {
  std::lock_guard lock(owner_->mutex);
  // At UINT32_MAX the step is skipped, so the position cannot wrap to 0.
  if (position_ < UINT32_MAX) SetPosition(position_ + 1);
}

void TXProgress::SetPercent(uint8_t value) {
  std::lock_guard lock(owner_->mutex);
  SetPosition(pm::PercentOf(max_, value));
}

void TXProgress::SetPerMille(uint16_t value) {
  std::lock_guard lock(owner_->mutex);
  SetPosition(pm::PerMilleOf(max_, value));
}

void TXProgress::SetProgress(int32_t percent) {
  SetPercent(static_cast<uint8_t>(std::clamp(percent, 0, 255)));
}

TXProgress* TXProgress::SubProgress(uint32_t share) {
  std::lock_guard lock(owner_->mutex);
  if (child_) {
    child_->Finish();
    child_.reset();
  }
  child_.reset(new TXProgress(owner_, this, pm::Overall(base_, span_, position_, max_),
                              pm::ChildSpan(span_, share), pm::ChildEnd(position_, max_, share)));
  return child_.get();
}

void TXProgress::Finish() {
  std::lock_guard lock(owner_->mutex);
  SetPosition(max_);
  if (parent_) {
    parent_->SetPosition(pm::ToUInt32(endInParent_));
  } else {
    // The root writes 1000 straight into the shared position; no notification is posted from here.
    owner_->position = 1000;
  }
  child_.reset();
}

}  // namespace velmora
