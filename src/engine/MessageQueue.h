#pragma once

#include <deque>
#include <mutex>
#include <optional>

#include "core/Object.h"
#include "engine/Notification.h"

namespace velmora {

// A queued message and the object that sent it (not owned).
struct TXQueuedMessage {
  TObject* Sender;
  XRef<IXMessage> Message;
};

// First-in-first-out queue of an engine, safe to use from any thread.
class TXMessageQueue {
 public:
  TXMessageQueue() = default;
  TXMessageQueue(const TXMessageQueue&) = delete;
  TXMessageQueue& operator=(const TXMessageQueue&) = delete;
  ~TXMessageQueue() { Clear(); }

  void Append(TObject* sender, XRef<IXMessage> message);
  std::optional<TXQueuedMessage> TakeFirst();
  // Drops every message of `sender`, keeping the order of the others.
  void PurgeSender(const TObject* sender);
  // Drops every message without delivering it.
  void Clear();
  size_t Count() const;

 private:
  mutable std::recursive_mutex mutex_;
  std::deque<TXQueuedMessage> items_;
};

}  // namespace velmora
