/*
 * Builds the runtime metadata of the component classes. TComponent publishes Name with a
 * stored-when predicate that always answers false, so Name is never stored. Tag is published with
 * default 0.
 */
#include "core/Component.h"

namespace velmora {

const ClassInfo& TComponent::StaticClass() {
  static const ClassInfo info = DeclareClass<TComponent, TPersistent>("TComponent")
                                    .Property("Name", &TComponent::Name)
                                    .StoredWhen([](const TComponent&) { return false; })
                                    .Property("Tag", &TComponent::Tag)
                                    .Default(0)
                                    .Build();
  return info;
}

const ClassInfo& TXComponent::StaticClass() {
  static const ClassInfo info = DeclareClass<TXComponent, TComponent>("TXComponent").Build();
  return info;
}

// Reports the assignment as handled without copying anything.
bool TXComponent::AssignFrom(const TObject*) {
  return true;
}

}  // namespace velmora
