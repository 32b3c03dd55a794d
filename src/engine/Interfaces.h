#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/Object.h"
#include "engine/Handler.h"
#include "engine/Notification.h"

namespace velmora {

class IXEngine;

// Something that observers subscribe to by aspect class.
class IXObservable : public virtual IInterface {
 public:
  // Adds an entry unless one with the same aspect class and handler exists
  // (the name is not compared).
  virtual void AddObserver(std::string name, const ClassInfo& aspectClass, TXHandler handler) = 0;
  virtual void AddObserver(const ClassInfo& aspectClass, TXHandler handler) = 0;
  // Subscribes to every notification.
  virtual void AddObserverAll(TXHandler handler) = 0;
  virtual void RemoveObserver(const ClassInfo& aspectClass, const TXHandler& handler) = 0;
  // Every entry with that handler, whatever its class.
  virtual void RemoveObserverMethod(const TXHandler& handler) = 0;
  // Every entry whose handler object has that identity (see ObserverIdentity).
  virtual void RemoveObserverIdentity(const void* observer) = 0;
  // Every entry whose handler object is the object behind the interface.
  virtual void RemoveObserverIntf(IInterface* observer) = 0;

  // Dispatches to this observable's observers now, on the calling thread.
  virtual void Notify(const XRef<IXNotification>& notification) = 0;
  // Through the owner's queue, processed at once on the calling thread; Notify
  // when there is no owner.
  virtual void Send(const XRef<IXNotification>& notification) = 0;
  // Through the owner's queue, delivered later on the owner's thread; Notify
  // when there is no owner.
  virtual void Post(const XRef<IXNotification>& notification) = 0;
  // The component on whose behalf it publishes; none for a plain observable.
  virtual TObject* GetContainer() const = 0;

  // Every entry whose handler object is `observer`.
  template <class C>
  void RemoveObserverObject(const C* observer) {
    RemoveObserverIdentity(ObserverIdentity(observer));
  }
};

// An observable that can also pass any message to its owner.
class IXGearable : public virtual IXObservable {
 public:
  using IXObservable::Post;
  using IXObservable::Send;
  virtual void SendToOwner(const XRef<IXMessage>& message) = 0;
  virtual void PostToOwner(const XRef<IXMessage>& message) = 0;
};

class IXGear : public virtual IXGearable {
 public:
  virtual std::string GetName() const = 0;
};

// An observable with a message queue: the owner of other observables.
class IXEngine : public virtual IXGear {
 public:
  using IXObservable::Post;
  using IXObservable::Send;

  // Removes every queued message of `sender`, keeping the order of the others.
  virtual void PurgeSender(const TObject* sender) = 0;
  // Queues the message and processes the queue on the calling thread.
  virtual void Send(TObject* sender, const XRef<IXMessage>& message) = 0;
  // Queues the message; the engine's thread delivers it later.
  virtual void Post(TObject* sender, const XRef<IXMessage>& message) = 0;
  // The first gear of that name (case-sensitive), or none.
  virtual IXGear* FindGear(std::string_view name) const = 0;
  virtual std::vector<IXGear*> Gears() const = 0;
};

}  // namespace velmora
