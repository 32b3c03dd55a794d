#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "core/MainLoop.h"

class QObject;

namespace velmora {

// The main loop of the window: procedures posted from any thread run on Qt's
// event loop of the main thread, in posting order, also while a modal dialog
// runs its own loop. Create it on the main thread once the QApplication
// exists; it installs itself as the current loop for its lifetime.
class TXQtMainLoop final : public MainLoop {
 public:
  TXQtMainLoop();
  ~TXQtMainLoop() override;
  TXQtMainLoop(const TXQtMainLoop&) = delete;
  TXQtMainLoop& operator=(const TXQtMainLoop&) = delete;

  void Post(std::function<void()> fn) override;
  bool InvokeAndWait(std::function<void()> fn) override;
  bool IsMainThread() const override;

  // Runs Qt's event loop until Quit; returns the code given to Quit.
  int Run();
  // Ends Run; outside Run it does nothing. Any thread may call it.
  void Quit(int exitCode = 0);
  // Ends the loop for good: what is queued is dropped, later posts are
  // dropped, and every waiting or later InvokeAndWait from another thread
  // returns false, so no task thread waits for a window that is gone.
  void Shutdown();

 private:
  class Receiver;
  struct Call;
  friend class Receiver;

  const std::thread::id owner_;
  mutable std::mutex mutex_;
  std::condition_variable done_;
  bool ended_ = false;
  bool running_ = false;  // inside Run (main thread only)
  std::unique_ptr<Receiver> receiver_;
};

}  // namespace velmora
