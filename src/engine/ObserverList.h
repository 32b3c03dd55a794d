#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

#include "core/ClassInfo.h"
#include "engine/Handler.h"

namespace velmora {

class IXNotification;

// One subscription: notifications whose aspect is of AspectClass (or derives
// from it) go to Handler. Name narrows the derived classes to notifications of
// that name; it is empty for almost every entry.
struct TXObserverData {
  const ClassInfo* AspectClass;
  TXHandler Handler;
  std::string Name;

  bool operator==(const TXObserverData& o) const {
    return AspectClass == o.AspectClass && Handler == o.Handler && Name == o.Name;
  }
};

// The class that a removed entry takes while a dispatch still walks the list.
// It is not an aspect and nothing derives from it, so the entry matches
// nothing until the outermost dispatch purges it.
class TXDeletedObserverAspect final : public TObject {
  VELMORA_CLASS(TXDeletedObserverAspect)
};

// The observers of one observable. Dispatch holds the list's re-entrant lock
// while it calls handlers, so other threads wait and the dispatching thread
// may add, remove and dispatch again. Entries are never erased while a
// dispatch is in progress, only marked dead; the outermost dispatch purges.
class TXObserverDataList {
 public:
  // Adds the entry unless one with the same aspect class and handler exists.
  void Add(const ClassInfo& aspectClass, TXHandler handler, std::string name = {});
  void Remove(const ClassInfo& aspectClass, const TXHandler& handler);
  void RemoveHandler(const TXHandler& handler);
  void RemoveObject(const void* observer);

  // Calls every matching entry that exists when the dispatch starts, in
  // registration order. A handler's error ends the dispatch and propagates.
  void Dispatch(IXNotification& notification);

  // Live entries (for inspection).
  size_t Count() const;
  // Every entry, dead ones included.
  size_t Size() const;
  int32_t Depth() const;

 private:
  template <class Pred>
  void RemoveWhere(Pred pred, bool firstOnly);
  void Purge();

  mutable std::recursive_mutex mutex_;
  // A deque: handlers may append while an entry's handler is running, which
  // must not move the running entry.
  std::deque<TXObserverData> entries_;
  int32_t depth_ = 0;
  bool purge_ = false;
};

}  // namespace velmora
