#include "engine/MessageQueue.h"

#include <algorithm>

namespace velmora {

void TXMessageQueue::Append(TObject* sender, XRef<IXMessage> message) {
  std::lock_guard lock(mutex_);
  items_.push_back(TXQueuedMessage{sender, std::move(message)});
}

std::optional<TXQueuedMessage> TXMessageQueue::TakeFirst() {
  std::lock_guard lock(mutex_);
  if (items_.empty()) return std::nullopt;
  TXQueuedMessage first = std::move(items_.front());
  items_.pop_front();
  return first;
}

// Dropped messages are released after the lock is left: releasing the last
// reference destroys a notification and its aspect, which runs foreign code.
void TXMessageQueue::PurgeSender(const TObject* sender) {
  std::deque<TXQueuedMessage> dropped;
  {
    std::lock_guard lock(mutex_);
    auto keep = std::stable_partition(items_.begin(), items_.end(),
                                      [sender](const auto& m) { return m.Sender != sender; });
    std::move(keep, items_.end(), std::back_inserter(dropped));
    items_.erase(keep, items_.end());
  }
}

void TXMessageQueue::Clear() {
  std::deque<TXQueuedMessage> dropped;
  {
    std::lock_guard lock(mutex_);
    dropped.swap(items_);
  }
}

size_t TXMessageQueue::Count() const {
  std::lock_guard lock(mutex_);
  return items_.size();
}

}  // namespace velmora
