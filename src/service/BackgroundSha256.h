#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "service/Sha256.h"

namespace velmora {

// SHA-256 on a thread of its own, so that hashing a download overlaps
// receiving and writing it instead of adding to them. Update copies the
// bytes into one of a few fixed buffers and waits only when the hashing
// thread is all of them behind, so memory stays bounded.
class TXBackgroundSha256 {
 public:
  TXBackgroundSha256();
  ~TXBackgroundSha256();
  TXBackgroundSha256(const TXBackgroundSha256&) = delete;
  TXBackgroundSha256& operator=(const TXBackgroundSha256&) = delete;

  void Update(const void* data, size_t size);
  // The digest of everything given since the start or the last Reset, once
  // the thread has hashed it all; starts over afterwards. Raises what the
  // hashing raised.
  TXSha256Digest Finish();
  // Drops everything given so far and starts over.
  void Reset();

 private:
  static constexpr size_t kBufferCount = 4;
  static constexpr size_t kBufferSize = 1 << 20;

  void HashLoop();
  // Hands the buffer being filled to the thread (unless it is empty).
  void Submit(std::unique_lock<std::mutex>& lock);
  // Waits until the thread has hashed every buffer handed to it.
  void Drain(std::unique_lock<std::mutex>& lock);
  void RaiseFailure(std::unique_lock<std::mutex>& lock);

  std::array<std::vector<uint8_t>, kBufferCount> buffers_;
  std::array<size_t, kBufferCount> sizes_{};  // of the buffers handed over
  size_t filling_ = 0;                        // the buffer Update writes into; owned by the caller
  size_t filled_ = 0;                         // bytes in it
  std::deque<size_t> full_;                   // handed to the thread, in order
  std::deque<size_t> free_;                   // neither filling nor handed over
  bool hashing_ = false;                      // the thread is hashing a buffer outside the lock
  bool stop_ = false;
  std::exception_ptr failure_;
  TXSha256 sha_;  // used by the thread, and by the caller only after Drain
  std::mutex mutex_;
  std::condition_variable work_;  // the thread waits for buffers
  std::condition_variable done_;  // the caller waits for free buffers or a drain
  std::thread thread_;
};

}  // namespace velmora
