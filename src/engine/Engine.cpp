/*
 * Engines are observables that own their gears and a message queue. Send appends to the queue and
 * drains it on the caller's thread. Post appends and leaves draining to WakeUp. Every drain goes
 * through a shared liveness record, so it stops once the engine is destroyed. TXEngine's wake-up
 * keeps at most one main-loop pass scheduled at a time.
 */
#include "engine/Engine.h"

#include "core/MainLoop.h"

namespace velmora {

const ClassInfo& TXCustomEngine::StaticClass() {
  static const ClassInfo info =
      DeclareClass<TXCustomEngine, TXCustomGear>("TXCustomEngine").Build();
  return info;
}

const ClassInfo& TXEngine::StaticClass() {
  static const ClassInfo info = DeclareClass<TXEngine, TXCustomEngine>("TXEngine").Build();
  return info;
}

TXCustomEngine::TXCustomEngine(std::string name)
    : TXCustomGear(nullptr, std::move(name)),
      live_(std::make_shared<Liveness>()),
      queue_(std::make_unique<TXMessageQueue>()) {
  live_->Engine = this;
  SetOwner(this);
}

TXCustomEngine::~TXCustomEngine() {
  {
    // The pointer is cleared under the mutex, so a pass on another thread sees null before its
    // next take and returns.
    std::lock_guard lock(live_->Mutex);
    live_->Engine = nullptr;
  }
  // Gears are freed while the queue is still intact, because a gear's destructor may purge its
  // messages from this queue.
  gears_.clear();
  queue_->Clear();
  ForgetOwner();
}

void TXCustomEngine::PurgeSender(const TObject* sender) {
  queue_->PurgeSender(sender);
}

void TXCustomEngine::Send(TObject* sender, const XRef<IXMessage>& message) {
  queue_->Append(sender, message);
  ProcessQueue(live_);
}

void TXCustomEngine::Post(TObject* sender, const XRef<IXMessage>& message) {
  queue_->Append(sender, message);
  WakeUp();
}

IXGear* TXCustomEngine::FindGear(std::string_view name) const {
  for (const auto& gear : gears_) {
    if (gear->GetName() == name) return gear.get();
  }
  return nullptr;
}

std::vector<IXGear*> TXCustomEngine::Gears() const {
  std::vector<IXGear*> gears;
  gears.reserve(gears_.size());
  for (const auto& gear : gears_)
    gears.push_back(gear.get());
  return gears;
}

TXCustomGear* TXCustomEngine::AddGear(std::unique_ptr<TXCustomGear> gear) {
  gears_.push_back(std::move(gear));
  return gears_.back().get();
}

// Each message is taken under the liveness mutex but delivered outside it, so a handler may Send,
// Post or free the engine; the check on the next turn then ends the loop.
void TXCustomEngine::ProcessQueue(std::shared_ptr<Liveness> live) {
  for (;;) {
    std::optional<TXQueuedMessage> item;
    {
      std::lock_guard lock(live->Mutex);
      if (!live->Engine) return;
      item = live->Engine->queue_->TakeFirst();
    }
    if (!item) return;
    Deliver(*item);
  }
}

void TXCustomEngine::Deliver(const TXQueuedMessage& item) {
  // A dequeued message is delivered only when it is a notification and its sender is an
  // observable; anything else is dropped without notice.
  auto* notification = dynamic_cast<IXNotification*>(item.Message.get());
  auto* observable = dynamic_cast<IXObservable*>(item.Sender);
  if (notification && observable) observable->Notify(XRef<IXNotification>(notification));
}

void TXEngine::WakeUp() {
  const std::shared_ptr<Liveness>& live = Live();
  // exchange returns the old flag, so while a wake-up is pending a post only queues; three posts
  // in a row make one PostToMain call.
  if (live->WakeUpPending.exchange(true)) return;
  // A wake-up that is dropped without running (no current loop, or one that
  // has ended) clears the flag when it dies, so the messages stay queued and
  // the next post (or a send) tries again instead of waiting for a pass that
  // never comes.
  struct WakeUpCall {
    explicit WakeUpCall(std::shared_ptr<Liveness> live) : Live(std::move(live)) {}
    WakeUpCall(const WakeUpCall&) = delete;
    WakeUpCall& operator=(const WakeUpCall&) = delete;
    std::shared_ptr<Liveness> Live;
    bool Ran = false;
    ~WakeUpCall() {
      if (!Ran) Live->WakeUpPending.store(false);
    }
  };
  MainLoop::PostToMain([call = std::make_shared<WakeUpCall>(live)] {
    call->Ran = true;
    // The flag is cleared before the pass, so a post made by a handler during the pass schedules a
    // new wake-up instead of being left queued.
    call->Live->WakeUpPending.store(false);
    ProcessQueue(call->Live);
  });
}

}  // namespace velmora
