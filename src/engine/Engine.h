#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Gear.h"
#include "engine/MessageQueue.h"

namespace velmora {

// An observable with a message queue that owns other observables (and itself).
// Send delivers on the calling thread; Post leaves delivery to the engine's
// wake-up, which a descendant provides.
class TXCustomEngine : public TXCustomGear, public virtual IXEngine {
  VELMORA_CLASS(TXCustomEngine)
 public:
  explicit TXCustomEngine(std::string name = {});
  // Queued messages are released without delivery.
  ~TXCustomEngine() override;

  using TXCustomGear::Post;
  using TXCustomGear::Send;
  void PurgeSender(const TObject* sender) override;
  void Send(TObject* sender, const XRef<IXMessage>& message) override;
  void Post(TObject* sender, const XRef<IXMessage>& message) override;
  IXGear* FindGear(std::string_view name) const override;
  std::vector<IXGear*> Gears() const override;

  // Hands a gear to the engine, which frees it with itself.
  TXCustomGear* AddGear(std::unique_ptr<TXCustomGear> gear);
  TXMessageQueue& Queue() const { return *queue_; }

 protected:
  // What a processing pass needs to know about the engine: whether it still
  // exists. The engine clears `engine` under the mutex when it is destroyed,
  // so a wake-up that arrives late, or a handler that frees the engine in the
  // middle of a pass, ends the pass instead of touching freed memory.
  struct Liveness {
    std::mutex Mutex;
    TXCustomEngine* Engine;
    std::atomic<bool> WakeUpPending{false};
  };

  // Delivers queued messages until the queue is empty or the engine is gone.
  // The pass holds its own reference to the record (taken by value), never
  // the engine's member: a handler may free the engine.
  static void ProcessQueue(std::shared_ptr<Liveness> live);
  const std::shared_ptr<Liveness>& Live() const { return live_; }
  // Arranges for the queue to be processed on the engine's thread.
  virtual void WakeUp() = 0;

 private:
  static void Deliver(const TXQueuedMessage& item);

  std::shared_ptr<Liveness> live_;
  std::unique_ptr<TXMessageQueue> queue_;
  std::vector<std::unique_ptr<TXCustomGear>> gears_;
};

// The engine of the main thread: a post wakes it through the main loop. While
// one wake-up is pending, further posts only queue their message, so many
// posts collapse into one processing pass that delivers them in order.
class TXEngine : public TXCustomEngine {
  VELMORA_CLASS(TXEngine)
 public:
  using TXCustomEngine::TXCustomEngine;

 protected:
  void WakeUp() override;
};

}  // namespace velmora
