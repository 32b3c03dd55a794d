#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace velmora {

class TNxProgressManager;

// One step of a progress tree. A step covers a share of the overall 0 to 1000
// scale and may hand a share of its own range to one sub-step at a time.
// Nodes belong to their manager's tree; every operation takes the manager's
// lock, so task threads may drive the tree too.
class TNxProgress {
 public:
  ~TNxProgress();
  TNxProgress(const TNxProgress&) = delete;
  TNxProgress& operator=(const TNxProgress&) = delete;

  uint32_t Position() const;
  uint32_t Max() const;
  int32_t Base() const;
  int32_t Span() const;
  int32_t EndInParent() const;
  TNxProgress* Parent() const { return parent_; }
  TNxProgress* Child() const;

  // Clamped to max; the overall position moves only forward (0 resets it).
  void SetPosition(uint32_t value);
  // 0 and the current max change nothing.
  void SetMax(uint32_t value);
  // Ignored when 0; otherwise the new max, pulling the position down to it.
  void SetCount(uint32_t value);
  void Step();
  void SetPercent(uint8_t value);
  void SetPerMille(uint16_t value);
  // Finishes and frees the current sub-step, then starts a new one that takes
  // share per cent (modulo 128) of this node's range. The node owns it.
  // None when the run was stopped meanwhile: finishing the old step calls
  // back, and a callback may stop or restart the run.
  TNxProgress* SubProgress(uint32_t share);
  // The same, then the manager's text; none also when the text's callback
  // stopped the run.
  TNxProgress* SubProgressText(const std::string& text, uint32_t share);
  // Moves to the end of the range (the parent to this step's end) and hands
  // the current step back to the parent.
  void Finish();

 private:
  friend class TNxProgressManager;
  TNxProgress(TNxProgressManager& manager, TNxProgress* parent, int32_t base, int32_t span,
              int32_t endInParent);

  uint32_t position_ = 0;
  uint32_t max_ = 1000;
  int32_t base_;
  int32_t span_;
  int32_t endInParent_;
  TNxProgress* const parent_;
  std::unique_ptr<TNxProgress> child_;
  TNxProgressManager& manager_;
  // Set when the node was dropped (its run stopped or restarted, or its step
  // replaced); it then reports nothing and takes no new step.
  bool stopped_ = false;
};

// The root of a progress tree and the bridge to the user interface. Its
// callbacks always run on the main thread, in the order of the changes that
// caused them: a change on the main thread calls them at once, a change on
// another thread posts them, and without a main loop (the tools) they run on
// the thread that made the change. The page that owns the manager frees it
// on the main thread; callbacks still queued then are dropped.
//
// A callback may call Stop or Start while an operation walks the tree (a
// finished step reports its end): the old tree then stays allocated until
// the outermost operation returns, and nothing more happens on it.
class TNxProgressManager {
 public:
  using TextCallback = std::function<void(TNxProgressManager&, const std::string&)>;
  using MarqueeCallback = std::function<void(TNxProgressManager&, bool)>;
  using PositionCallback = std::function<void(TNxProgressManager&, int32_t)>;

  TNxProgressManager();
  ~TNxProgressManager();
  TNxProgressManager(const TNxProgressManager&) = delete;
  TNxProgressManager& operator=(const TNxProgressManager&) = delete;

  // Throws the old tree away and returns the new root. The overall position
  // is kept, so the bar stays put until a later run passes it or resets it.
  // None when one of the callbacks it calls stopped or restarted the run.
  TNxProgress* Start(const std::string& text);
  // Frees the tree; later updates find no current node and do nothing.
  void Stop();
  void SetText(const std::string& text);

  std::string Text() const;
  bool Marquee() const;
  // Takes effect with the next Start.
  void SetMarquee(bool marquee);
  bool Active() const;
  int32_t Position() const;
  TNxProgress* Root() const;
  TNxProgress* Current() const;
  // Runs fn on the current node under the tree's lock, so that another
  // thread cannot free the node meanwhile; false when there is none.
  bool WithCurrent(const std::function<void(TNxProgress&)>& fn);

  void SetOnText(TextCallback callback);
  void SetOnMarquee(MarqueeCallback callback);
  void SetOnPosition(PositionCallback callback);

 private:
  friend class TNxProgress;
  struct Dispatch;
  class Operation;

  // All three expect the lock to be held.
  void Report(int32_t overall);
  void Emit(std::function<void()> call);
  // Marks the nodes stopped and frees them, at once or, while an operation
  // may still walk them, when the outermost operation ends.
  void Drop(std::unique_ptr<TNxProgress> nodes);

  mutable std::recursive_mutex mutex_;
  std::string text_;
  bool marquee_ = false;
  bool active_ = false;
  int32_t reported_ = 0;
  int32_t position_ = 0;
  TextCallback onText_;
  MarqueeCallback onMarquee_;
  PositionCallback onPosition_;
  std::unique_ptr<TNxProgress> root_;
  TNxProgress* current_ = nullptr;
  // Operations in progress (under the lock) and the nodes they may still walk.
  int depth_ = 0;
  std::vector<std::unique_ptr<TNxProgress>> dropped_;
  // Shared with the procedures posted to the main thread, which may run after
  // the manager is gone.
  std::shared_ptr<Dispatch> dispatch_;
};

}  // namespace velmora
