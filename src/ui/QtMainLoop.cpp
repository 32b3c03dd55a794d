#include "ui/QtMainLoop.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QPointer>

#include <exception>
#include <stdexcept>
#include <string>

#include "platform/PlatformError.h"

namespace velmora {
namespace {

const QEvent::Type kRunEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

// A posted procedure. Dropping the event (the receiver went away first)
// drops the procedure unrun.
class RunEvent : public QEvent {
 public:
  explicit RunEvent(std::function<void()> fn) : QEvent(kRunEvent), Fn(std::move(fn)) {}
  std::function<void()> Fn;
};

}  // namespace

// Lives on the main thread and runs the procedures posted to it.
class TXQtMainLoop::Receiver : public QObject {
 public:
  bool event(QEvent* e) override {
    if (e->type() != kRunEvent) return QObject::event(e);
    auto& fn = static_cast<RunEvent*>(e)->Fn;
    // An exception must not unwind through Qt's event loop.
    try {
      fn();
    } catch (const std::exception& error) {
      PlatformLog(std::string("A task of the main thread failed: ") + error.what());
    } catch (...) {
      PlatformLog("A task of the main thread failed.");
    }
    // What the procedure captured dies now, before the next one runs.
    fn = nullptr;
    return true;
  }
};

TXQtMainLoop::TXQtMainLoop() : owner_(std::this_thread::get_id()) {
  if (!QCoreApplication::instance())
    throw std::logic_error("The Qt main loop needs the application object first.");
  receiver_ = std::make_unique<Receiver>();
  MainLoop::SetCurrent(this);
}

TXQtMainLoop::~TXQtMainLoop() {
  // Ended first: a task thread waiting inside InvokeAndWait holds the
  // current loop until it returns, so removing the loop before letting it go
  // would wait forever. An ended loop is safe to call; once it is no longer
  // current no thread reaches it.
  Shutdown();
  MainLoop::RemoveCurrent(this);
}

void TXQtMainLoop::Post(std::function<void()> fn) {
  std::lock_guard lock(mutex_);
  if (ended_) return;
  QCoreApplication::postEvent(receiver_.get(), new RunEvent(std::move(fn)));
}

bool TXQtMainLoop::InvokeAndWait(std::function<void()> fn) {
  if (IsMainThread()) {
    {
      std::lock_guard lock(mutex_);
      if (ended_) return false;
    }
    fn();
    return true;
  }
  struct Result {
    bool Done = false;
    std::exception_ptr Error;
  };
  auto result = std::make_shared<Result>();
  std::unique_lock lock(mutex_);
  if (ended_) return false;
  QCoreApplication::postEvent(receiver_.get(), new RunEvent([this, result, fn = std::move(fn)] {
                                try {
                                  fn();
                                } catch (...) {
                                  result->Error = std::current_exception();
                                }
                                std::lock_guard done(mutex_);
                                result->Done = true;
                                done_.notify_all();
                              }));
  done_.wait(lock, [&] { return result->Done || ended_; });
  if (!result->Done) return false;
  if (result->Error) std::rethrow_exception(result->Error);
  return true;
}

bool TXQtMainLoop::IsMainThread() const {
  return std::this_thread::get_id() == owner_;
}

int TXQtMainLoop::Run() {
  running_ = true;
  const int code = QCoreApplication::exec();
  running_ = false;
  return code;
}

void TXQtMainLoop::Quit(int exitCode) {
  // Qt's exit also ends every modal dialog's loop for as long as the
  // application's own loop is not running again; outside Run there is
  // nothing to end.
  const auto quit = [this, exitCode] {
    if (running_) QCoreApplication::exit(exitCode);
  };
  if (IsMainThread()) {
    quit();
  } else {
    Post(quit);
  }
}

void TXQtMainLoop::Shutdown() {
  {
    std::lock_guard lock(mutex_);
    if (ended_) return;
    ended_ = true;
  }
  done_.notify_all();
  // Deleting the receiver drops its queued events, and with them what the
  // procedures captured (outside the lock: a destructor may post again).
  receiver_.reset();
}

}  // namespace velmora
