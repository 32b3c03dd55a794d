#pragma once

#include "engine/Engine.h"

namespace velmora {

// The application engine: one per process, owner of every observable that is
// not created inside another engine. It turns the application's system events
// into notifications.
class TXAppEngine : public TXEngine {
  VELMORA_CLASS(TXAppEngine)
 public:
  // The first application engine becomes the current one until it is freed.
  TXAppEngine();
  ~TXAppEngine() override;

  static TXAppEngine* Current();

  // The quit request: sends TXAppTerminatedAspect to the observers. This
  // happens at most once per process; true when this call sent it.
  bool Terminate();
  // The system clock was changed: dispatches TXSystemTimeChangedAspect.
  void TimeChanged();
};

}  // namespace velmora
