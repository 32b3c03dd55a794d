/*
 * Registers the root object classes, runs the after-construction chain and does reference counting
 * for managed objects. New<T> calls AfterConstruction. TXObject's step runs Setup, and
 * TXInitializableObject's then runs Initialize. A managed object starts with a count of 1 that
 * holds it through construction, and drops that count only once the chain succeeds. Release
 * deletes at zero, and Free is the explicit path for uncounted objects.
 */
#include "core/Object.h"

namespace velmora {

const ClassInfo& TObject::StaticClass() {
  static const ClassInfo info = DeclareClass<TObject>("TObject").Build();
  return info;
}

const ClassInfo& TXObject::StaticClass() {
  static const ClassInfo info = DeclareClass<TXObject, TObject>("TXObject").Build();
  return info;
}

bool TXObject::AssignFrom(const TObject*) {
  return true;
}

void TXObject::AfterConstruction() {
  Setup();
}

const ClassInfo& TXInitializableObject::StaticClass() {
  static const ClassInfo info =
      DeclareClass<TXInitializableObject, TXObject>("TXInitializableObject").Build();
  return info;
}

void TXInitializableObject::AfterConstruction() {
  TXObject::AfterConstruction();
  Initialize();
}

const ClassInfo& TXManagedObject::StaticClass() {
  static const ClassInfo info = DeclareClass<TXManagedObject, TXObject>("TXManagedObject").Build();
  return info;
}

TXManagedObject::~TXManagedObject() {
  state_ = kStateDestroying;
}

// Plain mode uses a separate load and store, not an atomic increment, so it holds only for one
// thread; mode None never counts.
int32_t TXManagedObject::AddRef() {
  switch (mode_) {
    case RefMode::None:
      return -1;
    case RefMode::Plain: {
      const int32_t n = count_.load(std::memory_order_relaxed) + 1;
      count_.store(n, std::memory_order_relaxed);
      return n;
    }
    case RefMode::Atomic:
      return count_.fetch_add(1, std::memory_order_relaxed) + 1;
  }
  return -1;
}

// acq_rel makes every holder's writes visible to the thread that reaches zero and deletes; n is a
// local, so returning it after the delete is fine.
int32_t TXManagedObject::Release() {
  int32_t n = -1;
  switch (mode_) {
    case RefMode::None:
      return -1;
    case RefMode::Plain:
      n = count_.load(std::memory_order_relaxed) - 1;
      count_.store(n, std::memory_order_relaxed);
      break;
    case RefMode::Atomic:
      n = count_.fetch_sub(1, std::memory_order_acq_rel) - 1;
      break;
  }
  if (n == 0) delete this;
  return n;
}

void TXManagedObject::AfterConstruction() {
  try {
    TXObject::AfterConstruction();
  } catch (...) {
    state_ = kStateDestroying;
    throw;
  }
  // Drops the construction reference: for NewCounted the count goes 1 → 0 here, then XRef's AddRef
  // makes it 1 and the last Release deletes.
  if (mode_ != RefMode::None) count_.fetch_sub(1, std::memory_order_acq_rel);
  state_ = kStateAlive;
}

void TXManagedObject::Free() {
  state_ = kStateDestroying;
  // Mode None skips the check, so an uncounted object is always deleted here.
  if (mode_ != RefMode::None && RefCount() != 0) {
    throw EInvalidOperation("Interface Destruction Error");
  }
  delete this;
}

}  // namespace velmora
