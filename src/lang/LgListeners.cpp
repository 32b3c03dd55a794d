#include "lang/LgListeners.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace velmora {
namespace {

struct Registration {
  uint64_t Id;
  TXLgListener Listener;
};

struct ListenerList {
  std::vector<Registration> entries;
  uint64_t nextId = 1;
  bool suspended = false;
};

ListenerList& Listeners() {
  static ListenerList list;
  return list;
}

}  // namespace

void RegisterLgListener(TXLgListener listener) {
  ListenerList& list = Listeners();
  list.entries.push_back({list.nextId++, listener});
  if (!list.suspended) listener();
}

void UnregisterLgListener(const TXLgListener& listener) {
  std::erase_if(Listeners().entries, [&](const Registration& r) { return r.Listener == listener; });
}

void UnregisterLgListeners(const void* object) {
  std::erase_if(Listeners().entries,
                [&](const Registration& r) { return r.Listener.Object() == object; });
}

void NotifyLgListeners() {
  ListenerList& list = Listeners();
  if (list.suspended) return;
  // A listener may unregister others (a frame freeing its children) or itself:
  // walk the identities of this round and call only those still registered,
  // each through a copy, since the list may change under the call.
  std::vector<uint64_t> round;
  round.reserve(list.entries.size());
  for (const Registration& r : list.entries)
    round.push_back(r.Id);
  for (uint64_t id : round) {
    const auto it = std::find_if(list.entries.begin(), list.entries.end(),
                                 [id](const Registration& r) { return r.Id == id; });
    if (it == list.entries.end()) continue;
    const TXLgListener listener = it->Listener;
    listener();
  }
}

void SuspendLgNotify() {
  Listeners().suspended = true;
}

void ResumeLgNotify(bool notify) {
  Listeners().suspended = false;
  if (notify) NotifyLgListeners();
}

bool LgNotifySuspended() {
  return Listeners().suspended;
}

int LgListenerCount() {
  return static_cast<int>(Listeners().entries.size());
}

}  // namespace velmora
