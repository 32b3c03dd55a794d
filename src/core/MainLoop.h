#pragma once

#include <functional>

namespace velmora {

// The main thread's event loop as the rest of the system sees it. Engines wake
// their queues through it; futures, guardians and progress use it to reach the
// main thread. The Qt window loop and the plain loop of async/ implement it.
class MainLoop {
 public:
  virtual ~MainLoop() = default;

  // Queues fn to run on the main thread, in posting order. Dropped once the
  // loop has ended.
  virtual void Post(std::function<void()> fn) = 0;
  // Runs fn on the main thread and waits for it; on the main thread it runs
  // at once. False, without running fn, when the loop has ended (so a late
  // task thread never blocks forever). An exception of fn reaches the caller.
  virtual bool InvokeAndWait(std::function<void()> fn) = 0;
  virtual bool IsMainThread() const = 0;

  // Installs (or, with none, removes) the process's main loop. Removing it
  // waits until no call below is inside the old loop.
  static void SetCurrent(MainLoop* loop);
  // Removes `loop` if it is the current one (a loop going away must not
  // remove another that was installed after it).
  static void RemoveCurrent(MainLoop* loop);

  // The calls that code off the loop's own module uses. They are safe against
  // the loop going away: without a current loop, a post is dropped (and
  // answers false, so the caller may do the work itself), an invoke answers
  // false, and no thread is the main thread.
  static bool PostToMain(std::function<void()> fn);
  static bool InvokeOnMain(std::function<void()> fn);
  static bool OnMainThread();
};

}  // namespace velmora
