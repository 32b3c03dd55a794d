#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "core/ErrorState.h"
#include "core/Object.h"

namespace velmora {

// What notifications say: the aspect classes. A notification carries one
// aspect; observers subscribe by aspect class and receive its descendants.

// Action codes carried by TXRequestActionAspect and TXActionAspect.
enum : int32_t {
  actClose = -21,
  actMove = -22,
  actSize = -23,
  actMaximize = -24,
  actMinimize = -25,
  actCancel = -30,
  actPrevious = -31,
  actNext = -32,
};

// The content of a notification: its class is the kind of event, its fields
// the event's data. Observers subscribe by aspect class; a subscription to a
// class also receives its descendants. An aspect belongs to one notification.
class TXCustomAspect : public TXObject {
  VELMORA_CLASS(TXCustomAspect)
};

// Another instance asks the application to terminate.
class TXAppTerminateAspect : public TXCustomAspect {
  VELMORA_CLASS(TXAppTerminateAspect)
};

// The application is terminating; sent at most once per process.
class TXAppTerminatedAspect : public TXCustomAspect {
  VELMORA_CLASS(TXAppTerminatedAspect)
};

// Another instance sent the application's activate request.
class TXAppCustomActivateAspect : public TXCustomAspect {
  VELMORA_CLASS(TXAppCustomActivateAspect)
 public:
  explicit TXAppCustomActivateAspect(int32_t param = 0) : Param(param) {}
  int32_t Param;
};

// Another instance asks to open something.
class TXAppOpenAspect : public TXCustomAspect {
  VELMORA_CLASS(TXAppOpenAspect)
 public:
  explicit TXAppOpenAspect(int32_t param = 0) : Param(param) {}
  int32_t Param;
};

class TXSystemAspect : public TXCustomAspect {
  VELMORA_CLASS(TXSystemAspect)
};

class TXSystemTimeChangedAspect : public TXSystemAspect {
  VELMORA_CLASS(TXSystemTimeChangedAspect)
};

// Asks the observers whether an action may take place. Any observer may deny
// it by setting Cancel; nothing sets it back, and the sender reads the answer
// after the dispatch.
class TXRequestActionAspect : public TXCustomAspect {
  VELMORA_CLASS(TXRequestActionAspect)
 public:
  explicit TXRequestActionAspect(int32_t action = 0, int32_t param = 0)
      : Action(action), Param(param) {}
  int32_t Action;
  int32_t Param;
  bool Cancel = false;
};

// Asks whether the wizard may be cancelled.
class TXRequestActionCancelAspect : public TXRequestActionAspect {
  VELMORA_CLASS(TXRequestActionCancelAspect)
 public:
  explicit TXRequestActionCancelAspect(int32_t param = 0)
      : TXRequestActionAspect(actCancel, param) {}
};

// An action takes place now.
class TXActionAspect : public TXCustomAspect {
  VELMORA_CLASS(TXActionAspect)
 public:
  explicit TXActionAspect(int32_t action = 0, int32_t param = 0) : Action(action), Param(param) {}
  int32_t Action;
  int32_t Param;
};

class TXActionCancelAspect : public TXActionAspect {
  VELMORA_CLASS(TXActionCancelAspect)
 public:
  explicit TXActionCancelAspect(int32_t param = 0) : TXActionAspect(actCancel, param) {}
};

class TXActionPreviousAspect : public TXActionAspect {
  VELMORA_CLASS(TXActionPreviousAspect)
 public:
  TXActionPreviousAspect() : TXActionAspect(actPrevious, 0) {}
};

class TXActionNextAspect : public TXActionAspect {
  VELMORA_CLASS(TXActionNextAspect)
 public:
  TXActionNextAspect() : TXActionAspect(actNext, 0) {}
};

// Base of state changes.
class TXChangedAspect : public TXCustomAspect {
  VELMORA_CLASS(TXChangedAspect)
};

// A window or control was resized.
class TXSizeChangedAspect : public TXChangedAspect {
  VELMORA_CLASS(TXSizeChangedAspect)
};

// A window is being moved.
class TXMovingAspect : public TXChangedAspect {
  VELMORA_CLASS(TXMovingAspect)
};

// A window was moved.
class TXMovedAspect : public TXChangedAspect {
  VELMORA_CLASS(TXMovedAspect)
};

class TXShownAspect : public TXChangedAspect {
  VELMORA_CLASS(TXShownAspect)
};

class TXHiddenAspect : public TXChangedAspect {
  VELMORA_CLASS(TXHiddenAspect)
};

class TXFocusChangedAspect : public TXChangedAspect {
  VELMORA_CLASS(TXFocusChangedAspect)
};

// A data object changed. Every T is its own class below TXChangedAspect, so
// observers subscribe to the data type they understand.
template <class T>
class TXDataChangedAspect : public TXChangedAspect {
 public:
  explicit TXDataChangedAspect(T data = T{}) : Data(std::move(data)) {}
  T Data;

  static const ClassInfo& StaticClass() {
    static const ClassInfo info =
        DeclareClass<TXDataChangedAspect, TXChangedAspect>("TXDataChangedAspect").Build();
    return info;
  }
  const ClassInfo& GetClass() const override { return StaticClass(); }
};

// Base of operation events.
class TXOperationAspect : public TXCustomAspect {
  VELMORA_CLASS(TXOperationAspect)
};

// An operation ended; ErrorData holds its error state (Code 0: success).
class TXCustomOperationTerminatedAspect : public TXOperationAspect {
  VELMORA_CLASS(TXCustomOperationTerminatedAspect)
 public:
  explicit TXCustomOperationTerminatedAspect(std::string message = {}, TXErrorData errorData = {})
      : Message(std::move(message)), ErrorData(std::move(errorData)) {}
  std::string Message;
  TXErrorData ErrorData;
};

class TXOperationTerminatedAspect : public TXCustomOperationTerminatedAspect {
  VELMORA_CLASS(TXOperationTerminatedAspect)
 public:
  using TXCustomOperationTerminatedAspect::TXCustomOperationTerminatedAspect;
};

// Base of progress events.
class TXProgressAspect : public TXOperationAspect {
  VELMORA_CLASS(TXProgressAspect)
};

// An operation's progress changed.
class TXProgressChangedAspect : public TXProgressAspect {
  VELMORA_CLASS(TXProgressChangedAspect)
 public:
  explicit TXProgressChangedAspect(int32_t progress = 0) : Progress(progress) {}
  int32_t Progress;
};

}  // namespace velmora
