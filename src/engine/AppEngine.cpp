/*
 * Tracks the first live application engine in a process-wide slot and turns quit and clock-change
 * events into notifications sent on it.
 */
#include "engine/AppEngine.h"

#include <atomic>

namespace velmora {

namespace {
std::atomic<TXAppEngine*> currentAppEngine{nullptr};
std::atomic<bool> terminatedSent{false};
}  // namespace

const ClassInfo& TXAppEngine::StaticClass() {
  static const ClassInfo info = DeclareClass<TXAppEngine, TXEngine>("TXAppEngine").Build();
  return info;
}

TXAppEngine::TXAppEngine() : TXEngine("AppEngine") {
  TXAppEngine* none = nullptr;
  // This engine is installed only when none is current, so a second engine built while the first
  // lives never becomes Current.
  currentAppEngine.compare_exchange_strong(none, this);
}

TXAppEngine::~TXAppEngine() {
  TXAppEngine* self = this;
  currentAppEngine.compare_exchange_strong(self, nullptr);
}

TXAppEngine* TXAppEngine::Current() {
  return currentAppEngine.load();
}

bool TXAppEngine::Terminate() {
  // The flag is process-wide and never reset, so later calls on any engine return false.
  if (terminatedSent.exchange(true)) return false;
  Send(Notification<TXAppTerminatedAspect>(this));
  return true;
}

void TXAppEngine::TimeChanged() {
  Notify(Notification<TXSystemTimeChangedAspect>(this));
}

}  // namespace velmora
