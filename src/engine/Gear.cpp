/*
 * Routes a gear's messages to its owning engine with the gear as sender: a send is drained by the
 * engine at once, and a post waits for the engine's wake-up.
 */
#include "engine/Gear.h"

namespace velmora {

const ClassInfo& TXCustomGear::StaticClass() {
  static const ClassInfo info = DeclareClass<TXCustomGear, TXObservable>("TXCustomGear").Build();
  return info;
}

const ClassInfo& TXGear::StaticClass() {
  static const ClassInfo info = DeclareClass<TXGear, TXCustomGear>("TXGear").Build();
  return info;
}

void TXCustomGear::SendToOwner(const XRef<IXMessage>& message) {
  if (!message) return;
  if (IXEngine* owner = GetOwner()) {
    owner->Send(this, message);
  } else if (auto* n = dynamic_cast<IXNotification*>(message.get())) {
    Notify(XRef<IXNotification>(n));
  }
}

void TXCustomGear::PostToOwner(const XRef<IXMessage>& message) {
  if (!message) return;
  if (IXEngine* owner = GetOwner()) {
    owner->Post(this, message);
  } else if (auto* n = dynamic_cast<IXNotification*>(message.get())) {
    Notify(XRef<IXNotification>(n));
  }
}

}  // namespace velmora
