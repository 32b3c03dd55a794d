#pragma once

#include <cstdint>

#include "core/Persistent.h"

namespace velmora::detail {

inline void ClearAssignBits(uint8_t& state) {
  state &= static_cast<uint8_t>(~(kStateAssigning | kStateAssigningContent));
}

// The assignment protocol shared by persistent objects and collection items:
// the assigning bit for the duration (unless a content assignment set its
// own), the class's hook, and the source's refusal when the hook did not
// handle a source. The bits are cleared afterwards, also on an exception.
template <class T>
void RunAssign(T& target, uint8_t& state, const TObject* source) {
  if (!(state & kStateAssigningContent)) state |= kStateAssigning;
  struct Guard {
    uint8_t& state;
    ~Guard() { ClearAssignBits(state); }
  } guard{state};
  if (!target.AssignFrom(source) && source) target.TPersistent::Assign(source);
}

// The same from an interface; an unhandled interface whose object is
// persistent is assigned as that object.
template <class T>
void RunAssignIntf(T& target, uint8_t& state, IXAssignable* source) {
  if (!(state & kStateAssigningContent)) state |= kStateAssigning;
  bool handled = false;
  try {
    handled = target.AssignFromIntf(source);
  } catch (...) {
    ClearAssignBits(state);
    throw;
  }
  const auto* object =
      handled ? nullptr : dynamic_cast<const TPersistent*>(ImplementingObject(source));
  if (object) {
    target.Assign(object);  // clears the bits itself
  } else {
    ClearAssignBits(state);
  }
}

}  // namespace velmora::detail
