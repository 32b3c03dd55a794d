/*
 * Feeds bytes to a SHA-256 that runs on a worker thread, passing them through four rotating
 * buffers. The caller copies into the buffer it owns. Submit queues that buffer in full_ and takes
 * a free one, while HashLoop hashes queued buffers in order and returns them to free_. mutex_
 * guards the queues, flags and failure; work_ wakes the worker and done_ wakes the caller. An
 * exception from hashing is kept and raised on the caller's thread at the next Submit or Drain.
 */
#include "service/BackgroundSha256.h"

#include <algorithm>
#include <cstring>

namespace velmora {

TXBackgroundSha256::TXBackgroundSha256() {
  for (size_t i = 0; i < kBufferCount; ++i) {
    buffers_[i].resize(kBufferSize);
    // Buffer 0 starts as the filling one, so the other three begin free.
    if (i != filling_) free_.push_back(i);
  }
  thread_ = std::thread([this] { HashLoop(); });
}

TXBackgroundSha256::~TXBackgroundSha256() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  work_.notify_one();
  thread_.join();
}

void TXBackgroundSha256::HashLoop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    work_.wait(lock, [this] { return stop_ || !full_.empty(); });
    if (stop_) return;
    const size_t index = full_.front();
    const size_t size = sizes_[index];
    full_.pop_front();
    // hashing_ lets Drain see that a buffer is still being hashed after full_ has become empty.
    hashing_ = true;
    lock.unlock();
    // The caller does not touch the buffer until it is back in the free list.
    std::exception_ptr failure;
    try {
      sha_.Update(buffers_[index].data(), size);
    } catch (...) {
      failure = std::current_exception();
    }
    lock.lock();
    if (failure && !failure_) failure_ = failure;
    hashing_ = false;
    free_.push_back(index);
    done_.notify_all();
  }
}

void TXBackgroundSha256::Update(const void* data, size_t size) {
  const auto* p = static_cast<const uint8_t*>(data);
  while (size > 0) {
    const size_t n = std::min(size, kBufferSize - filled_);
    std::memcpy(buffers_[filling_].data() + filled_, p, n);
    filled_ += n;
    p += n;
    size -= n;
    // For example, 2.5 MiB given in one call fills and submits two buffers and leaves 0.5 MiB in
    // filled_.
    if (filled_ == kBufferSize) {
      std::unique_lock lock(mutex_);
      Submit(lock);
    }
  }
}

void TXBackgroundSha256::Submit(std::unique_lock<std::mutex>& lock) {
  RaiseFailure(lock);
  if (filled_ == 0) return;
  sizes_[filling_] = filled_;
  full_.push_back(filling_);
  work_.notify_one();
  // Waits only when all three other buffers are queued or still being hashed.
  done_.wait(lock, [this] { return !free_.empty(); });
  filling_ = free_.front();
  free_.pop_front();
  filled_ = 0;
}

void TXBackgroundSha256::Drain(std::unique_lock<std::mutex>& lock) {
  done_.wait(lock, [this] { return full_.empty() && !hashing_; });
  RaiseFailure(lock);
}

void TXBackgroundSha256::RaiseFailure(std::unique_lock<std::mutex>&) {
  if (!failure_) return;
  std::exception_ptr failure = failure_;
  // Cleared before rethrowing, so each failure is raised once.
  failure_ = nullptr;
  std::rethrow_exception(failure);
}

TXSha256Digest TXBackgroundSha256::Finish() {
  std::unique_lock lock(mutex_);
  Submit(lock);
  Drain(lock);
  return sha_.Finish();
}

void TXBackgroundSha256::Reset() {
  std::unique_lock lock(mutex_);
  filled_ = 0;
  done_.wait(lock, [this] { return full_.empty() && !hashing_; });
  failure_ = nullptr;
  sha_.Reset();
}

}  // namespace velmora
