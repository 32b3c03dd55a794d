/*
 * Implements the observer list of one observable. Add, the removals and Dispatch all take the
 * list's re-entrant lock. When no dispatch is running, a removal erases entries at once. During a
 * dispatch, a removal only retags each entry's class as the deleted-observer aspect so that it
 * matches nothing. Dispatch counts its nesting in depth_, walks only the entries present when it
 * starts, and at the outermost level erases the retagged entries.
 */
#include "engine/ObserverList.h"

#include <algorithm>

#include "engine/Notification.h"

namespace velmora {

// Built once, on first call; the address of this descriptor is what marks an entry dead.
const ClassInfo& TXDeletedObserverAspect::StaticClass() {
  static const ClassInfo info =
      DeclareClass<TXDeletedObserverAspect>("TXDeletedObserverAspect").Build();
  return info;
}

namespace {
bool IsDead(const TXObserverData& e) {
  return e.AspectClass == &TXDeletedObserverAspect::StaticClass();
}
}  // namespace

// The duplicate check compares aspect class and handler but not the name, so a second Add that
// differs only in name is ignored.
void TXObserverDataList::Add(const ClassInfo& aspectClass, TXHandler handler, std::string name) {
  std::lock_guard lock(mutex_);
  for (const TXObserverData& e : entries_) {
    if (e.AspectClass == &aspectClass && e.Handler == handler) return;
  }
  entries_.push_back(TXObserverData{&aspectClass, std::move(handler), std::move(name)});
}

template <class Pred>
void TXObserverDataList::RemoveWhere(Pred pred, bool firstOnly) {
  std::lock_guard lock(mutex_);
  // With no dispatch running, entries can be erased at once without disturbing any walk.
  if (depth_ < 1) {
    if (firstOnly) {
      auto it = std::find_if(entries_.begin(), entries_.end(), pred);
      if (it != entries_.end()) entries_.erase(it);
    } else {
      std::erase_if(entries_, pred);
    }
    return;
  }
  // During a dispatch, matching entries are only retagged, so the positions the running loop reads
  // stay filled; purge_ leaves the erasing to the outermost dispatch.
  for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
    if (!IsDead(*it) && pred(*it)) {
      it->AspectClass = &TXDeletedObserverAspect::StaticClass();
      purge_ = true;
    }
  }
}

void TXObserverDataList::Remove(const ClassInfo& aspectClass, const TXHandler& handler) {
  RemoveWhere(
      [&](const TXObserverData& e) {
        return e.AspectClass == &aspectClass && e.Handler == handler;
      },
      true);
}

void TXObserverDataList::RemoveHandler(const TXHandler& handler) {
  RemoveWhere([&](const TXObserverData& e) { return e.Handler == handler; }, false);
}

void TXObserverDataList::RemoveObject(const void* observer) {
  // A null observer removes nothing, so it never matches handlers that carry no object.
  if (!observer) return;
  RemoveWhere([&](const TXObserverData& e) { return e.Handler.Object() == observer; }, false);
}

void TXObserverDataList::Dispatch(IXNotification& notification) {
  std::lock_guard lock(mutex_);
  // The guard lowers the depth even when a handler throws; the purge below is then skipped, and
  // purge_ stays set for the next outermost dispatch.
  ++depth_;
  struct DepthGuard {
    int32_t& depth;
    ~DepthGuard() { --depth; }
  } guard{depth_};

  const ClassInfo& aspectClass = notification.GetAspect()->GetClass();
  const std::string name = notification.GetName();
  // The count is fixed here, so entries that handlers append during this dispatch are not called
  // by it.
  const size_t count = entries_.size();
  for (size_t i = 0; i < count; ++i) {
    const TXObserverData& e = entries_[i];
    if (IsDead(e)) continue;
    // An exact class match ignores the name; a base-class entry gets a derived aspect only when
    // its name is empty or equal. For example, a base entry named "x" gets a derived notification
    // named "x" but not one named "y".
    const bool matches =
        e.AspectClass == &aspectClass ||
        (aspectClass.InheritsFrom(*e.AspectClass) && (e.Name.empty() || e.Name == name));
    if (matches) e.Handler(notification);
  }
  // Nested dispatches never purge, because erasing would shift the entries under the outer loops'
  // indexes.
  if (purge_ && depth_ == 1) Purge();
}

void TXObserverDataList::Purge() {
  std::erase_if(entries_, IsDead);
  purge_ = false;
}

// Excludes dead entries, so Count and Size differ only while a purge is pending.
size_t TXObserverDataList::Count() const {
  std::lock_guard lock(mutex_);
  return static_cast<size_t>(std::count_if(entries_.begin(), entries_.end(),
                                           [](const TXObserverData& e) { return !IsDead(e); }));
}

size_t TXObserverDataList::Size() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

int32_t TXObserverDataList::Depth() const {
  std::lock_guard lock(mutex_);
  return depth_;
}

}  // namespace velmora
