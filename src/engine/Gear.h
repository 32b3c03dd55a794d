#pragma once

#include <string>

#include "engine/Observable.h"

namespace velmora {

// A named observable that lives in an engine.
class TXCustomGear : public TXObservable, public virtual IXGear {
  VELMORA_CLASS(TXCustomGear)
 public:
  explicit TXCustomGear(IXEngine* owner = nullptr, std::string name = {})
      : TXObservable(owner), name_(std::move(name)) {}

  using TXObservable::Post;
  using TXObservable::Send;
  std::string GetName() const override { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }

  // Through the owner with this gear as sender. Without an owner a
  // notification is dispatched at once and any other message is dropped.
  void SendToOwner(const XRef<IXMessage>& message) override;
  void PostToOwner(const XRef<IXMessage>& message) override;

 private:
  std::string name_;
};

class TXGear : public TXCustomGear {
  VELMORA_CLASS(TXGear)
 public:
  using TXCustomGear::TXCustomGear;
};

}  // namespace velmora
