#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "core/MainLoop.h"

namespace velmora {

// The main loop of the silent installer, the tools and the tests: a queue of
// procedures run by the thread that created the loop. It installs itself as
// the current loop for its lifetime.
class PlainMainLoop final : public MainLoop {
 public:
  PlainMainLoop();
  ~PlainMainLoop() override;
  PlainMainLoop(const PlainMainLoop&) = delete;
  PlainMainLoop& operator=(const PlainMainLoop&) = delete;

  void Post(std::function<void()> fn) override;
  bool InvokeAndWait(std::function<void()> fn) override;
  bool IsMainThread() const override;

  // Runs queued procedures until Quit; returns the exit code given to Quit.
  int Run();
  // Ends Run after the procedure that is running now. Any thread may call it.
  void Quit(int exitCode = 0);
  // Runs what is queued now (and what those procedures queue) without
  // waiting; returns the number of procedures run. For tests and tools.
  size_t ProcessPending();
  // Runs queued procedures until pred() holds or the timeout passes; true
  // when pred() held. For tests waiting on work of other threads.
  bool RunUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout);
  // Ends the loop for good: later posts are dropped and every waiting or later
  // InvokeAndWait returns false.
  void Shutdown();

 private:
  bool RunOne(std::unique_lock<std::mutex>& lock);

  const std::thread::id owner_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  bool quit_ = false;
  bool ended_ = false;
  int exitCode_ = 0;
};

}  // namespace velmora
