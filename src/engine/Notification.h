#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "core/Object.h"
#include "engine/Events.h"

namespace velmora {

// Common base of everything an engine queues.
class IXMessage : public virtual IInterface {};

// An envelope around an aspect, handed around only as this interface.
class IXNotification : public virtual IXMessage {
 public:
  virtual std::string GetName() const = 0;
  // The object on whose behalf it was published; not owned, may be null.
  virtual TObject* GetSender() const = 0;
  virtual TXCustomAspect* GetAspect() const = 0;
};

// The same notification with its aspect typed (one interface per aspect class).
template <class T>
class IXNotificationOf : public virtual IXNotification {
 public:
  virtual T* Aspect() const = 0;
};

// The notification object. It owns its aspect: the aspect dies with the last
// reference to the notification, the sender is never touched.
class AXNotification : public TXManagedObject, public virtual IXNotification {
  VELMORA_CLASS(AXNotification)
 public:
  AXNotification(RefMode mode, std::unique_ptr<TXCustomAspect> aspect, TObject* sender,
                 std::string name);
  ~AXNotification() override;

  int32_t AddRef() override { return TXManagedObject::AddRef(); }
  int32_t Release() override { return TXManagedObject::Release(); }

  std::string GetName() const override { return name_; }
  TObject* GetSender() const override { return sender_; }
  TXCustomAspect* GetAspect() const override { return aspect_.get(); }

 private:
  std::string name_;
  TObject* sender_;
  std::unique_ptr<TXCustomAspect> aspect_;
};

template <class T>
class TXNotification final : public AXNotification, public virtual IXNotificationOf<T> {
 public:
  TXNotification(RefMode mode, std::unique_ptr<T> aspect, TObject* sender, std::string name = {})
      : AXNotification(mode, std::move(aspect), sender, std::move(name)) {}

  T* Aspect() const override { return static_cast<T*>(GetAspect()); }
};

// Creates a notification around `aspect` and takes its typed interface, which
// keeps it alive. The count is atomic: a posted notification is released by
// the delivering thread while its creator may still hold (and release) its
// own reference on another thread.
template <class T>
XRef<IXNotificationOf<T>> MakeNotification(std::unique_ptr<T> aspect, TObject* sender = nullptr,
                                           std::string name = {}) {
  static_assert(std::is_base_of_v<TXCustomAspect, T>);
  auto* n =
      New<TXNotification<T>>(RefMode::Atomic, std::move(aspect), sender, std::move(name)).release();
  return XRef<IXNotificationOf<T>>(n);
}

// Same, constructing the aspect from `args`.
template <class T, class... Args>
XRef<IXNotificationOf<T>> Notification(TObject* sender, Args&&... args) {
  return MakeNotification<T>(New<T>(std::forward<Args>(args)...), sender);
}

// The notification's aspect as T, or null when it is of another class.
template <class T>
T* AspectOf(const IXNotification& n) {
  return dynamic_cast<T*>(n.GetAspect());
}

}  // namespace velmora
