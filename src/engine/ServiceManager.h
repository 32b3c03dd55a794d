#pragma once

#include <memory>
#include <mutex>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "core/Persistent.h"

namespace velmora {

// A registry of shared services: interfaces registered under the interface
// type, and objects registered under a class type, which the registry owns
// and frees with itself. Registrations happen at module start-up; lookups may
// come from any thread.
class TXServiceManager : public TXNamedPersistent {
  VELMORA_CLASS(TXServiceManager)
 public:
  explicit TXServiceManager(std::string name = {}) { Name = std::move(name); }
  ~TXServiceManager() override;

  // Registers `service` under I, replacing (and releasing) an earlier one.
  template <class I>
  void RegisterService(I* service) {
    static_assert(std::is_base_of_v<IInterface, I>);
    RegisterServiceAs(typeid(I), XRef<IInterface>(service));
  }
  // The service registered under I, asked for I; empty when none is
  // registered or the registered one does not support I.
  template <class I>
  XRef<I> GetService() const {
    XRef<IInterface> service = FindService(typeid(I));
    return XRef<I>(dynamic_cast<I*>(service.get()));
  }

  // Registers `object` under T, freeing an object registered under T before.
  // An object of a class derived from T is also found under its own class,
  // unless something is registered there already.
  template <class T>
  T* RegisterObject(std::unique_ptr<T> object) {
    if (!object) {
      UnregisterObject<T>();
      return nullptr;
    }
    T* raw = object.get();
    const void* identity = MostDerived(raw);
    const std::type_info& own = OwnType(raw);
    OwnedObject owned(object.release(), [](void* p) { delete static_cast<T*>(p); });
    RegisterObjectAs(typeid(T), raw, own, const_cast<void*>(identity), std::move(owned));
    return raw;
  }
  // Frees the object registered under T and forgets every registration of it.
  template <class T>
  void UnregisterObject() {
    UnregisterObjectAs(typeid(T));
  }
  // The object registered under T, or none.
  template <class T>
  T* FindObject() const {
    return static_cast<T*>(FindObjectAs(typeid(T)));
  }

 private:
  using OwnedObject = std::unique_ptr<void, void (*)(void*)>;

  struct ObjectEntry {
    std::type_index Type;
    void* Pointer;         // the object as the registered type
    const void* Identity;  // the whole object, for telling objects apart
  };
  struct Owned {
    const void* Identity;
    OwnedObject Object;
  };

  template <class T>
  static const void* MostDerived(const T* p) {
    if constexpr (std::is_polymorphic_v<T>) {
      return dynamic_cast<const void*>(p);
    } else {
      return p;
    }
  }
  template <class T>
  static const std::type_info& OwnType(const T* p) {
    if constexpr (std::is_polymorphic_v<T>) {
      return typeid(*p);
    } else {
      return typeid(T);
    }
  }

  void RegisterServiceAs(std::type_index id, XRef<IInterface> service);
  XRef<IInterface> FindService(std::type_index id) const;
  void RegisterObjectAs(std::type_index type, void* pointer, std::type_index own, void* ownPointer,
                        OwnedObject object);
  void UnregisterObjectAs(std::type_index type);
  void* FindObjectAs(std::type_index type) const;
  // Takes out every registration of the object registered under `type`;
  // returns the object for the caller to free outside the lock.
  OwnedObject TakeOut(std::type_index type);

  mutable std::mutex mutex_;
  std::unordered_map<std::type_index, XRef<IInterface>> services_;
  std::vector<ObjectEntry> objects_;
  std::vector<Owned> owned_;
};

}  // namespace velmora
