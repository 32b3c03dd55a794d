#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <utility>

#include "core/ClassInfo.h"
#include "core/Interfaces.h"

namespace velmora {

// Life state of an object (the low bits of its state byte).
enum : uint8_t {
  kStateAlive = 0,
  kStateConstructing = 1,
  kStateDestroying = 2,
  kStateAssigning = 4,         // an Assign is in progress
  kStateAssigningContent = 8,  // a content-only Assign (name kept) is in progress
};

// Raised for an operation that is invalid in the object's current state.
class EInvalidOperation : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

// The root of every object named at run time. Objects are made with New<T>(),
// which runs the after-construction step (Setup, Clear, State 0) once the most
// derived constructor has finished, as virtual hooks need.
class TObject {
 public:
  TObject() = default;
  TObject(const TObject&) = delete;
  TObject& operator=(const TObject&) = delete;
  virtual ~TObject() = default;

  static const ClassInfo& StaticClass();
  virtual const ClassInfo& GetClass() const { return StaticClass(); }
  const std::string& ClassName() const { return GetClass().Name(); }
  bool InheritsFrom(const ClassInfo& info) const { return GetClass().InheritsFrom(info); }

  // Runs once, right after the most derived constructor.
  virtual void AfterConstruction() {}
};

template <class T>
inline constexpr bool kIsObject = std::is_base_of_v<TObject, T>;

// Creates an object and runs its after-construction step.
template <class T, class... Args>
std::unique_ptr<T> New(Args&&... args) {
  auto obj = std::make_unique<T>(std::forward<Args>(args)...);
  obj->AfterConstruction();
  return obj;
}

inline TObject* ImplementingObject(IInterface* intf) {
  return dynamic_cast<TObject*>(intf);
}

// Counted reference to an object or interface: AddRef on taking, Release on
// dropping. For uncounted objects (mode 0) both are no-ops.
template <class T>
class XRef {
 public:
  XRef() = default;
  XRef(std::nullptr_t) {}
  explicit XRef(T* p) : p_(p) {
    if (p_) p_->AddRef();
  }
  XRef(const XRef& o) : XRef(o.p_) {}
  XRef(XRef&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  template <class U>
  requires std::is_convertible_v<U*, T*> XRef(const XRef<U>& o) : XRef(static_cast<T*>(o.get())) {}
  template <class U>
  requires std::is_convertible_v<U*, T*> XRef(XRef<U>&& o)
  noexcept : p_(o.Detach()) {}
  ~XRef() { Reset(); }

  XRef& operator=(XRef o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }

  void Reset() {
    if (T* p = std::exchange(p_, nullptr)) p->Release();
  }
  // Gives up the reference without releasing it.
  T* Detach() { return std::exchange(p_, nullptr); }
  // Takes over a reference that is already counted.
  static XRef Adopt(T* p) {
    XRef r;
    r.p_ = p;
    return r;
  }

  T* get() const { return p_; }
  T* operator->() const { return p_; }
  T& operator*() const { return *p_; }
  explicit operator bool() const { return p_ != nullptr; }
  bool operator==(const XRef& o) const { return p_ == o.p_; }

 private:
  T* p_ = nullptr;
};

// Asks an object or interface for another interface; a counted reference or none.
template <class I, class U>
XRef<I> QueryInterface(U* source) {
  return XRef<I>(dynamic_cast<I*>(source));
}

// A re-entrant monitor owned by one object, entered without time limit.
class Monitor {
 public:
  void Enter() { mutex_.lock(); }
  void Leave() { mutex_.unlock(); }

 private:
  std::recursive_mutex mutex_;
};

class TXObject : public TObject {
  VELMORA_CLASS(TXObject)
 public:
  // Called by the after-construction step; returns the object.
  virtual TXObject* Setup() { return this; }
  // Copies what this class shares with `source`; true when handled.
  virtual bool AssignFrom(const TObject* source);
  virtual void Lock() { monitor_.Enter(); }
  virtual void Unlock() { monitor_.Leave(); }

  void AfterConstruction() override;

 private:
  Monitor monitor_;
};

class TXInitializableObject : public TXObject {
  VELMORA_CLASS(TXInitializableObject)
 public:
  // Runs at the end of the after-construction step and sees a fully built object.
  virtual void Initialize() {}
  void AfterConstruction() override;
};

// Reference-counting modes of managed objects.
enum class RefMode : uint8_t {
  None = 0,    // AddRef and Release answer -1; the owner frees the object
  Plain = 1,   // plain counting; the object frees itself at 0 (one thread only)
  Atomic = 2,  // atomic counting; the thread that reaches 0 frees it
};

// An object that may be handed out as counted interfaces.
class TXManagedObject : public TXObject, public virtual IXThreadable {
  VELMORA_CLASS(TXManagedObject)
 public:
  TXManagedObject() : TXManagedObject(RefMode::None) {}
  explicit TXManagedObject(RefMode mode) : mode_(mode) {}
  ~TXManagedObject() override;

  int32_t AddRef() override;
  int32_t Release() override;
  void Lock() override { TXObject::Lock(); }
  void Unlock() override { TXObject::Unlock(); }

  RefMode GetRefMode() const { return mode_; }
  int32_t RefCount() const { return count_.load(std::memory_order_acquire); }
  uint8_t State() const { return state_; }

  void AfterConstruction() override;
  // Frees an object explicitly. A counted object that still has references
  // raises "Interface Destruction Error" and stays alive.
  void Free();

 private:
  RefMode mode_;
  uint8_t state_ = kStateConstructing;
  // Starts at 1 so that references taken during construction cannot free it.
  std::atomic<int32_t> count_{1};
};

// Creates a counted object (mode 1 or 2) and takes the first reference.
template <class T, class... Args>
XRef<T> NewCounted(Args&&... args) {
  return XRef<T>(New<T>(std::forward<Args>(args)...).release());
}

}  // namespace velmora
