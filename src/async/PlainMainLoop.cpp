/*
 * A single-thread run loop: any thread queues procedures under one mutex, and the thread that
 * built the loop drains them through Run, ProcessPending or RunUntil. Each of these hands its lock
 * to RunOne, which runs one procedure unlocked. InvokeAndWait from another thread queues a wrapper
 * and sleeps on the shared condition variable until the wrapper marks its call done or Shutdown
 * sets ended_. Shutdown, which the destructor also runs, makes later posts no-ops and discards the
 * queue.
 */
#include "async/PlainMainLoop.h"

#include <exception>

namespace velmora {

PlainMainLoop::PlainMainLoop() : owner_(std::this_thread::get_id()) {
  MainLoop::SetCurrent(this);
}

PlainMainLoop::~PlainMainLoop() {
  Shutdown();
  MainLoop::RemoveCurrent(this);
}

void PlainMainLoop::Post(std::function<void()> fn) {
  {
    std::lock_guard lock(mutex_);
    if (ended_) return;
    queue_.push_back(std::move(fn));
  }
  wake_.notify_all();
}

bool PlainMainLoop::InvokeAndWait(std::function<void()> fn) {
  // On the owning thread the call runs inline, since queueing it and then waiting would block the
  // only thread that could run it.
  if (IsMainThread()) {
    {
      std::lock_guard lock(mutex_);
      if (ended_) return false;
    }
    fn();
    return true;
  }
  struct Call {
    bool done = false;
    std::exception_ptr error;
  };
  auto call = std::make_shared<Call>();
  std::unique_lock lock(mutex_);
  if (ended_) return false;
  // The wrapper keeps any exception instead of letting it escape RunOne, and sets done under the
  // mutex so the waiter's predicate cannot miss it.
  queue_.push_back([this, call, fn = std::move(fn)] {
    try {
      fn();
    } catch (...) {
      call->error = std::current_exception();
    }
    std::lock_guard done(mutex_);
    call->done = true;
  });
  wake_.notify_all();
  wake_.wait(lock, [&] { return call->done || ended_; });
  // Woken by Shutdown before the wrapper ran: the call was discarded with the queue.
  if (!call->done) return false;
  if (call->error) std::rethrow_exception(call->error);
  return true;
}

bool PlainMainLoop::IsMainThread() const {
  return std::this_thread::get_id() == owner_;
}

bool PlainMainLoop::RunOne(std::unique_lock<std::mutex>& lock) {
  if (queue_.empty()) return false;
  {
    auto fn = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    fn();
  }
  // What the procedure captured died above, outside the lock: a destructor
  // there may post to this loop again.
  lock.lock();
  // Wakes invokers whose call just finished.
  wake_.notify_all();
  return true;
}

int PlainMainLoop::Run() {
  std::unique_lock lock(mutex_);
  // Reset on entry, so a Quit made before Run does not end this Run.
  quit_ = false;
  while (!quit_ && !ended_) {
    if (!RunOne(lock)) wake_.wait(lock, [&] { return quit_ || ended_ || !queue_.empty(); });
  }
  return exitCode_;
}

void PlainMainLoop::Quit(int exitCode) {
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
    exitCode_ = exitCode;
  }
  wake_.notify_all();
}

size_t PlainMainLoop::ProcessPending() {
  std::unique_lock lock(mutex_);
  size_t n = 0;
  while (!ended_ && RunOne(lock))
    ++n;
  return n;
}

bool PlainMainLoop::RunUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::unique_lock lock(mutex_);
  while (true) {
    // Everything queued runs first; pred is then checked unlocked so that it may itself post to
    // the loop.
    while (!ended_ && RunOne(lock)) {
    }
    lock.unlock();
    const bool held = pred();
    lock.lock();
    if (held) return true;
    if (ended_ || std::chrono::steady_clock::now() >= deadline) return false;
    // Waking at least every 10 ms lets pred be checked again when another thread changes its state
    // without posting.
    wake_.wait_until(
        lock, std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(10)),
        [&] { return ended_ || !queue_.empty(); });
  }
}

void PlainMainLoop::Shutdown() {
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(mutex_);
    ended_ = true;
    // The swap moves the procedures out, so their destructors run once dropped leaves scope and
    // the lock is free.
    dropped.swap(queue_);
  }
  wake_.notify_all();
  // Captured state of dropped procedures dies here, outside the lock.
}

}  // namespace velmora
