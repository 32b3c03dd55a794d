/*
 * Keeps a tree of progress steps under one recursive mutex and turns their positions into one
 * overall figure from 0 to 1000 for the text, marquee and position callbacks. Each node maps its
 * own 0..max range onto [base, base+span] of that scale and has at most one child; current_ names
 * the deepest active step. Changes never call listeners directly: Emit queues a closure in the
 * shared Dispatch and drains it on the main thread, or on the reporting thread when PostToMain
 * refuses. Because a callback may stop or restart the run mid-operation, Operation counts nesting
 * and Drop parks dropped nodes until the outermost operation ends.
 */
#include "async/Progress.h"

#include <deque>
#include <utility>

#include "async/ProgressMath.h"
#include "core/MainLoop.h"

namespace velmora {

namespace pm = progress_math;

// The callbacks waiting for their turn, in the order of their changes.
struct TNxProgressManager::Dispatch {
  std::mutex mutex;
  std::deque<std::function<void()>> pending;
  bool draining = false;
  // Set when the manager goes away: later changes queue nothing.
  bool closed = false;

  // Runs on the main thread, or on the reporting thread when there is no
  // main loop. A callback that changes the tree again queues behind the ones
  // already waiting; the running drain picks it up.
  static void Drain(const std::shared_ptr<Dispatch>& self) {
    {
      std::lock_guard lock(self->mutex);
      // A nested call, such as a callback that reports again, returns here and leaves its entry to
      // the loop below, which keeps callbacks in order.
      if (self->draining) return;
      self->draining = true;
    }
    // The guard clears draining even when a callback throws, so later changes can drain again.
    struct EndDrain {
      Dispatch& d;
      ~EndDrain() {
        std::lock_guard lock(d.mutex);
        d.draining = false;
      }
    } end{*self};
    while (true) {
      std::function<void()> call;
      {
        std::lock_guard lock(self->mutex);
        if (self->pending.empty()) return;
        call = std::move(self->pending.front());
        self->pending.pop_front();
      }
      // Called without the dispatch mutex, so the callback may Emit again.
      call();
    }
  }
};

// Holds the tree's lock for one operation that may call back. Nodes dropped
// while operations run (a callback stopped the run, or replaced a step that an
// outer operation still walks) are freed when the outermost one ends.
class TNxProgressManager::Operation {
 public:
  explicit Operation(TNxProgressManager& manager) : manager_(manager), lock_(manager.mutex_) {
    ++manager_.depth_;
  }
  ~Operation() {
    // Freeing only at depth zero ensures no operation further up the stack still walks the dropped
    // nodes.
    if (--manager_.depth_ == 0) manager_.dropped_.clear();
  }
  Operation(const Operation&) = delete;
  Operation& operator=(const Operation&) = delete;

 private:
  TNxProgressManager& manager_;
  std::lock_guard<std::recursive_mutex> lock_;
};

TNxProgress::TNxProgress(TNxProgressManager& manager, TNxProgress* parent, int32_t base,
                         int32_t span, int32_t endInParent)
    : base_(base), span_(span), endInParent_(endInParent), parent_(parent), manager_(manager) {}

TNxProgress::~TNxProgress() = default;

uint32_t TNxProgress::Position() const {
  std::lock_guard lock(manager_.mutex_);
  return position_;
}

uint32_t TNxProgress::Max() const {
  std::lock_guard lock(manager_.mutex_);
  return max_;
}

int32_t TNxProgress::Base() const {
  std::lock_guard lock(manager_.mutex_);
  return base_;
}

int32_t TNxProgress::Span() const {
  std::lock_guard lock(manager_.mutex_);
  return span_;
}

int32_t TNxProgress::EndInParent() const {
  std::lock_guard lock(manager_.mutex_);
  return endInParent_;
}

TNxProgress* TNxProgress::Child() const {
  std::lock_guard lock(manager_.mutex_);
  return child_.get();
}

void TNxProgress::SetPosition(uint32_t value) {
  TNxProgressManager::Operation op(manager_);
  // A value above max is clamped to it. Overall is base + span*position/max, rounded: base 200,
  // span 300 and position 250 of 1000 give 275.
  position_ = std::min(value, max_);
  if (!stopped_) manager_.Report(pm::Overall(base_, span_, position_, max_));
}

void TNxProgress::SetMax(uint32_t value) {
  std::lock_guard lock(manager_.mutex_);
  // Nothing is reported here; the clamped position reaches the bar with the next SetPosition.
  if (value != 0) max_ = value;
  position_ = std::min(position_, max_);
}

void TNxProgress::SetCount(uint32_t value) {
  if (value == 0) return;
  TNxProgressManager::Operation op(manager_);
  SetMax(value);
  if (value < position_) SetPosition(value);
}

void TNxProgress::Step() {
  TNxProgressManager::Operation op(manager_);
  // The guard keeps Step from wrapping to 0, which Report would take as a reset.
  if (position_ < UINT32_MAX) SetPosition(position_ + 1);
}

void TNxProgress::SetPercent(uint8_t value) {
  TNxProgressManager::Operation op(manager_);
  // With max 200, 50 per cent gives position 100.
  SetPosition(pm::PercentOf(max_, value));
}

void TNxProgress::SetPerMille(uint16_t value) {
  TNxProgressManager::Operation op(manager_);
  SetPosition(pm::PerMilleOf(max_, value));
}

TNxProgress* TNxProgress::SubProgress(uint32_t share) {
  TNxProgressManager::Operation op(manager_);
  if (stopped_) return nullptr;
  if (child_) {
    // Finishing the old child reports its end and may run callbacks synchronously; the check
    // afterwards catches a Stop or Start made by one of them.
    child_->Finish();
    if (stopped_) return nullptr;
    manager_.Drop(std::move(child_));
  }
  // With base 0, span 1000, position 300 of 1000 and share 40, the child gets base 300, span 400
  // and end 700 in the parent; share 140 counts as 12.
  child_.reset(new TNxProgress(manager_, this, pm::Overall(base_, span_, position_, max_),
                               pm::ChildSpan(span_, share), pm::ChildEnd(position_, max_, share)));
  manager_.current_ = child_.get();
  return child_.get();
}

TNxProgress* TNxProgress::SubProgressText(const std::string& text, uint32_t share) {
  TNxProgressManager::Operation op(manager_);
  TNxProgress* child = SubProgress(share);
  if (!child) return nullptr;
  manager_.SetText(text);
  // The text callback may have dropped the new child.
  return child->stopped_ ? nullptr : child;
}

void TNxProgress::Finish() {
  TNxProgressManager::Operation op(manager_);
  if (stopped_) return;
  SetPosition(max_);
  if (stopped_) return;
  if (parent_) {
    // Moves the parent to where this child was set to end, such as 700 in the SubProgress example.
    parent_->SetPosition(pm::ToUInt32(endInParent_));
    if (stopped_) return;
  } else {
    // The root's end is the end of the scale; the bar hears of it with the
    // next change.
    manager_.position_ = 1000;
  }
  // The subtree below is dropped and current moves up, so the next update goes to the parent.
  manager_.Drop(std::move(child_));
  manager_.current_ = parent_;
}

TNxProgressManager::TNxProgressManager() : dispatch_(std::make_shared<Dispatch>()) {}

// The queued closures capture this, so they are moved out, and later Emits refused, before the
// tree is freed.
TNxProgressManager::~TNxProgressManager() {
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(dispatch_->mutex);
    dispatch_->closed = true;
    dropped.swap(dispatch_->pending);
  }
  std::lock_guard lock(mutex_);
  current_ = nullptr;
  root_.reset();
}

TNxProgress* TNxProgressManager::Start(const std::string& text) {
  Operation op(*this);
  current_ = nullptr;
  // The overall position_ survives, so the bar does not jump back.
  Drop(std::move(root_));
  active_ = true;
  root_.reset(new TNxProgress(*this, nullptr, 0, 1000, 0));
  TNxProgress* root = root_.get();
  current_ = root;
  // A changed text reports through SetText; an unchanged one is emitted anyway, so the listener
  // hears of the start.
  if (text != text_) {
    SetText(text);
  } else {
    Emit([this, callback = onText_, text] {
      if (callback) callback(*this, text);
    });
  }
  Emit([this, callback = onMarquee_, marquee = marquee_] {
    if (callback) callback(*this, marquee);
  });
  if (position_ != reported_) {
    reported_ = position_;
    Emit([this, callback = onPosition_, position = position_] {
      if (callback) callback(*this, position);
    });
  }
  // A callback run synchronously above may have stopped or restarted the run.
  return root->stopped_ ? nullptr : root;
}

void TNxProgressManager::Stop() {
  std::lock_guard lock(mutex_);
  active_ = false;
  current_ = nullptr;
  // From a callback inside an operation depth_ is above zero and the tree is parked; otherwise
  // Drop frees it here.
  Drop(std::move(root_));
}

void TNxProgressManager::SetText(const std::string& text) {
  Operation op(*this);
  if (text == text_) return;
  text_ = text;
  Emit([this, callback = onText_, text] {
    if (callback) callback(*this, text);
  });
}

std::string TNxProgressManager::Text() const {
  std::lock_guard lock(mutex_);
  return text_;
}

bool TNxProgressManager::Marquee() const {
  std::lock_guard lock(mutex_);
  return marquee_;
}

void TNxProgressManager::SetMarquee(bool marquee) {
  std::lock_guard lock(mutex_);
  marquee_ = marquee;
}

bool TNxProgressManager::Active() const {
  std::lock_guard lock(mutex_);
  return active_;
}

int32_t TNxProgressManager::Position() const {
  std::lock_guard lock(mutex_);
  return position_;
}

TNxProgress* TNxProgressManager::Root() const {
  std::lock_guard lock(mutex_);
  return root_.get();
}

TNxProgress* TNxProgressManager::Current() const {
  std::lock_guard lock(mutex_);
  return current_;
}

bool TNxProgressManager::WithCurrent(const std::function<void(TNxProgress&)>& fn) {
  Operation op(*this);
  if (!current_) return false;
  fn(*current_);
  return true;
}

void TNxProgressManager::SetOnText(TextCallback callback) {
  std::lock_guard lock(mutex_);
  onText_ = std::move(callback);
}

void TNxProgressManager::SetOnMarquee(MarqueeCallback callback) {
  std::lock_guard lock(mutex_);
  onMarquee_ = std::move(callback);
}

void TNxProgressManager::SetOnPosition(PositionCallback callback) {
  std::lock_guard lock(mutex_);
  onPosition_ = std::move(callback);
}

void TNxProgressManager::Report(int32_t overall) {
  // Only forward moves count, and 0 is the reset: at 500, a report of 450 is ignored while 0 sets
  // the position to 0.
  if (overall != 0 && overall <= position_) return;
  position_ = overall;
  if (position_ == reported_) return;
  reported_ = position_;
  // The closure captures the callback and the value as they are now, so a later change of either
  // does not alter what this call delivers.
  Emit([this, callback = onPosition_, position = position_] {
    if (callback) callback(*this, position);
  });
}

void TNxProgressManager::Emit(std::function<void()> call) {
  {
    std::lock_guard lock(dispatch_->mutex);
    if (dispatch_->closed) return;
    dispatch_->pending.push_back(std::move(call));
  }
  // Without a main loop nothing would ever run them: the reporting thread
  // delivers them itself.
  if (MainLoop::OnMainThread() ||
      !MainLoop::PostToMain([dispatch = dispatch_] { Dispatch::Drain(dispatch); })) {
    Dispatch::Drain(dispatch_);
  }
}

void TNxProgressManager::Drop(std::unique_ptr<TNxProgress> nodes) {
  // The whole chain is flagged, since each node holds at most one child.
  for (TNxProgress* node = nodes.get(); node; node = node->child_.get())
    node->stopped_ = true;
  // Outside any operation the nodes are freed when the parameter leaves scope.
  if (nodes && depth_ > 0) dropped_.push_back(std::move(nodes));
}

}  // namespace velmora
