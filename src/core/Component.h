#pragma once

#include <cstdint>
#include <string>

#include "core/Persistent.h"

namespace velmora {

// A named component. Its Name is published but never stored.
class TComponent : public TPersistent {
  VELMORA_CLASS(TComponent)
 public:
  explicit TComponent(TComponent* owner = nullptr) : owner_(owner) {}
  TComponent* Owner() const { return owner_; }

  std::string Name;
  int32_t Tag = 0;

 private:
  TComponent* owner_;
};

class TXComponent : public TComponent {
  VELMORA_CLASS(TXComponent)
 public:
  using TComponent::TComponent;
  // The component's assignment hook; true when handled.
  virtual bool AssignFrom(const TObject* source);
};

}  // namespace velmora
