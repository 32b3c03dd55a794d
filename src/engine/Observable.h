#pragma once

#include <memory>
#include <string>

#include "core/Object.h"
#include "engine/Interfaces.h"
#include "engine/ObserverList.h"

namespace velmora {

// Keeps observers and dispatches notifications to them. It belongs to an
// engine (its owner), through whose queue Send and Post travel; without an
// owner both dispatch at once. Freed explicitly by its owner (RefMode::None).
class TXObservable : public TXManagedObject, public virtual IXObservable {
  VELMORA_CLASS(TXObservable)
 public:
  explicit TXObservable(IXEngine* owner = nullptr);
  // Leaves the owner first, which drops this observable's queued messages.
  ~TXObservable() override;

  using IXObservable::RemoveObserverObject;
  void AddObserver(std::string name, const ClassInfo& aspectClass, TXHandler handler) override;
  void AddObserver(const ClassInfo& aspectClass, TXHandler handler) override;
  void AddObserverAll(TXHandler handler) override;
  void RemoveObserver(const ClassInfo& aspectClass, const TXHandler& handler) override;
  void RemoveObserverMethod(const TXHandler& handler) override;
  void RemoveObserverIdentity(const void* observer) override;
  void RemoveObserverIntf(IInterface* observer) override;

  void Notify(const XRef<IXNotification>& notification) override;
  void Send(const XRef<IXNotification>& notification) override;
  void Post(const XRef<IXNotification>& notification) override;
  TObject* GetContainer() const override { return nullptr; }

  IXEngine* GetOwner() const { return owner_.get(); }
  // Moves the observable to another engine (or to none). Messages still queued
  // in the old engine are dropped: they must not reach an observable that has
  // left it.
  virtual void SetOwner(IXEngine* owner);

  TXObserverDataList& Observers() const { return *observers_; }

 protected:
  // For an engine's destructor: forgets the owner without purging anything.
  void ForgetOwner() { owner_.Reset(); }

 private:
  XRef<IXEngine> owner_;
  std::unique_ptr<TXObserverDataList> observers_;
};

// An observable that publishes on behalf of a component (a window, a control).
class TXContainedObservable : public TXObservable {
  VELMORA_CLASS(TXContainedObservable)
 public:
  explicit TXContainedObservable(TObject* container, IXEngine* owner = nullptr)
      : TXObservable(owner), container_(container) {}
  TObject* GetContainer() const override { return container_; }

 private:
  TObject* container_;  // not owned
};

// The same with the container typed.
template <class T>
class TXContainedObservableOf : public TXContainedObservable {
  static_assert(std::is_base_of_v<TObject, T>);

 public:
  explicit TXContainedObservableOf(T* container, IXEngine* owner = nullptr)
      : TXContainedObservable(container, owner) {}
  T* Container() const { return static_cast<T*>(GetContainer()); }
};

}  // namespace velmora
