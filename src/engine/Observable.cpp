/*
 * An observable holds its observer list and an optional owning engine. Notify dispatches straight
 * to the list. Send and Post wrap the notification as a message for the owner's queue, with this
 * object as sender, and fall back to Notify when there is no owner. Changing or dropping the owner
 * purges this object's queued messages from the old one.
 */
#include "engine/Observable.h"

namespace velmora {

const ClassInfo& TXObservable::StaticClass() {
  static const ClassInfo info = DeclareClass<TXObservable, TXManagedObject>("TXObservable").Build();
  return info;
}

const ClassInfo& TXContainedObservable::StaticClass() {
  static const ClassInfo info =
      DeclareClass<TXContainedObservable, TXObservable>("TXContainedObservable").Build();
  return info;
}

TXObservable::TXObservable(IXEngine* owner)
    : owner_(owner), observers_(std::make_unique<TXObserverDataList>()) {}

TXObservable::~TXObservable() {
  // Detaching here purges this object's pending messages, so Deliver never sees it as a freed
  // sender.
  SetOwner(nullptr);
}

void TXObservable::AddObserver(std::string name, const ClassInfo& aspectClass, TXHandler handler) {
  observers_->Add(aspectClass, std::move(handler), std::move(name));
}

void TXObservable::AddObserver(const ClassInfo& aspectClass, TXHandler handler) {
  observers_->Add(aspectClass, std::move(handler));
}

void TXObservable::AddObserverAll(TXHandler handler) {
  // Stored as an ordinary entry under TObject's class, so RemoveObserver with that class removes
  // it as well.
  observers_->Add(TObject::StaticClass(), std::move(handler));
}

void TXObservable::RemoveObserver(const ClassInfo& aspectClass, const TXHandler& handler) {
  observers_->Remove(aspectClass, handler);
}

void TXObservable::RemoveObserverMethod(const TXHandler& handler) {
  observers_->RemoveHandler(handler);
}

void TXObservable::RemoveObserverIdentity(const void* observer) {
  observers_->RemoveObject(observer);
}

void TXObservable::RemoveObserverIntf(IInterface* observer) {
  if (!observer) return;
  // The implementing object yields the same identity ObserverIdentity gave at subscription,
  // whichever interface pointer is passed; other objects fall back to their most-derived address.
  if (TObject* object = ImplementingObject(observer)) {
    observers_->RemoveObject(ObserverIdentity(object));
  } else {
    observers_->RemoveObject(dynamic_cast<const void*>(observer));
  }
}

void TXObservable::Notify(const XRef<IXNotification>& notification) {
  if (notification) observers_->Dispatch(*notification);
}

void TXObservable::Send(const XRef<IXNotification>& notification) {
  if (!notification) return;
  if (owner_) {
    // The engine later hands it back to this object's Notify, because Deliver treats the sender as
    // the observable.
    owner_->Send(this, XRef<IXMessage>(notification.get()));
  } else {
    Notify(notification);
  }
}

void TXObservable::Post(const XRef<IXNotification>& notification) {
  if (!notification) return;
  if (owner_) {
    owner_->Post(this, XRef<IXMessage>(notification.get()));
  } else {
    Notify(notification);
  }
}

void TXObservable::SetOwner(IXEngine* owner) {
  if (owner == owner_.get()) return;
  // Pending messages are dropped rather than moved to the new owner; there is no purge when the
  // owner is this object itself.
  if (owner_ && ImplementingObject(owner_.get()) != this) owner_->PurgeSender(this);
  owner_ = XRef<IXEngine>(owner);
}

}  // namespace velmora
