#include "engine/Notification.h"

namespace velmora {

const ClassInfo& AXNotification::StaticClass() {
  static const ClassInfo info =
      DeclareClass<AXNotification, TXManagedObject>("AXNotification").Build();
  return info;
}

AXNotification::AXNotification(RefMode mode, std::unique_ptr<TXCustomAspect> aspect,
                               TObject* sender, std::string name)
    : TXManagedObject(mode), name_(std::move(name)), sender_(sender), aspect_(std::move(aspect)) {
  // Every observer matches by the aspect's class; a notification without one
  // could reach nobody and is a caller's mistake.
  if (!aspect_) throw std::invalid_argument("a notification needs an aspect");
}

AXNotification::~AXNotification() {
  sender_ = nullptr;
  aspect_.reset();
}

}  // namespace velmora
