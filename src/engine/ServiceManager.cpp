#include "engine/ServiceManager.h"

#include <algorithm>

namespace velmora {

const ClassInfo& TXServiceManager::StaticClass() {
  static const ClassInfo info =
      DeclareClass<TXServiceManager, TXNamedPersistent>("TXServiceManager").Build();
  return info;
}

TXServiceManager::~TXServiceManager() {
  services_.clear();
  objects_.clear();
  // Later registrations may use earlier ones: free them first.
  while (!owned_.empty())
    owned_.pop_back();
}

void TXServiceManager::RegisterServiceAs(std::type_index id, XRef<IInterface> service) {
  XRef<IInterface> previous;
  {
    std::lock_guard lock(mutex_);
    XRef<IInterface>& slot = services_[id];
    previous = std::exchange(slot, std::move(service));
  }
}

XRef<IInterface> TXServiceManager::FindService(std::type_index id) const {
  std::lock_guard lock(mutex_);
  auto it = services_.find(id);
  return it == services_.end() ? XRef<IInterface>() : it->second;
}

void TXServiceManager::RegisterObjectAs(std::type_index type, void* pointer, std::type_index own,
                                        void* ownPointer, OwnedObject object) {
  OwnedObject previous(nullptr, [](void*) {});
  {
    std::lock_guard lock(mutex_);
    previous = TakeOut(type);
    const void* identity = ownPointer;
    objects_.push_back(ObjectEntry{type, pointer, identity});
    const bool ownTaken = std::any_of(objects_.begin(), objects_.end(),
                                      [&](const ObjectEntry& e) { return e.Type == own; });
    if (own != type && !ownTaken) {
      objects_.push_back(ObjectEntry{own, ownPointer, identity});
    }
    const bool alreadyOwned = std::any_of(owned_.begin(), owned_.end(),
                                          [&](const Owned& o) { return o.Identity == identity; });
    if (alreadyOwned) {
      object.release();  // one owner frees it
    } else {
      owned_.push_back(Owned{identity, std::move(object)});
    }
  }
}

void TXServiceManager::UnregisterObjectAs(std::type_index type) {
  OwnedObject freed(nullptr, [](void*) {});
  {
    std::lock_guard lock(mutex_);
    freed = TakeOut(type);
  }
}

// Every registration of the object goes, not only the one under `type`: the
// pair under its own class goes with it (the alias), and so does the pair of a
// type that was aliased to a class now registered anew, which would otherwise
// hand out a freed object.
TXServiceManager::OwnedObject TXServiceManager::TakeOut(std::type_index type) {
  OwnedObject taken(nullptr, [](void*) {});
  auto entry = std::find_if(objects_.begin(), objects_.end(),
                            [&](const ObjectEntry& e) { return e.Type == type; });
  if (entry == objects_.end()) return taken;
  const void* identity = entry->Identity;
  std::erase_if(objects_, [&](const ObjectEntry& e) { return e.Identity == identity; });
  auto owned = std::find_if(owned_.begin(), owned_.end(),
                            [&](const Owned& o) { return o.Identity == identity; });
  if (owned != owned_.end()) {
    taken = std::move(owned->Object);
    owned_.erase(owned);
  }
  return taken;
}

void* TXServiceManager::FindObjectAs(std::type_index type) const {
  std::lock_guard lock(mutex_);
  auto entry = std::find_if(objects_.begin(), objects_.end(),
                            [&](const ObjectEntry& e) { return e.Type == type; });
  return entry == objects_.end() ? nullptr : entry->Pointer;
}

}  // namespace velmora
