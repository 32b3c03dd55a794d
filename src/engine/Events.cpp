/*
 * Registers each aspect class: its name, its base class and, for aspects that carry data, their
 * published fields. Observers receive an aspect through subscriptions to its class or to any of
 * its bases, so the base given here decides who is reached. For example, TXSizeChangedAspect is
 * registered below TXChangedAspect, so a subscription to TXChangedAspect receives size changes.
 */
#include "engine/Events.h"

namespace velmora {

// This defines StaticClass for an aspect with no published fields. The stringized class name
// becomes the registered name, and the function-local static builds the record once, on first use.
#define VELMORA_PLAIN_ASPECT(Class, Base)                                    \
  const ClassInfo& Class::StaticClass() {                                    \
    static const ClassInfo info = DeclareClass<Class, Base>(#Class).Build(); \
    return info;                                                             \
  }

// The cancel, previous and next aspects are registered below the request and action classes, so
// subscribers to TXActionAspect also receive all three.
VELMORA_PLAIN_ASPECT(TXCustomAspect, TXObject)
VELMORA_PLAIN_ASPECT(TXAppTerminateAspect, TXCustomAspect)
VELMORA_PLAIN_ASPECT(TXAppTerminatedAspect, TXCustomAspect)
VELMORA_PLAIN_ASPECT(TXSystemAspect, TXCustomAspect)
VELMORA_PLAIN_ASPECT(TXSystemTimeChangedAspect, TXSystemAspect)
VELMORA_PLAIN_ASPECT(TXRequestActionCancelAspect, TXRequestActionAspect)
VELMORA_PLAIN_ASPECT(TXActionCancelAspect, TXActionAspect)
VELMORA_PLAIN_ASPECT(TXActionPreviousAspect, TXActionAspect)
VELMORA_PLAIN_ASPECT(TXActionNextAspect, TXActionAspect)
VELMORA_PLAIN_ASPECT(TXChangedAspect, TXCustomAspect)
VELMORA_PLAIN_ASPECT(TXSizeChangedAspect, TXChangedAspect)
VELMORA_PLAIN_ASPECT(TXMovingAspect, TXChangedAspect)
VELMORA_PLAIN_ASPECT(TXMovedAspect, TXChangedAspect)
VELMORA_PLAIN_ASPECT(TXShownAspect, TXChangedAspect)
VELMORA_PLAIN_ASPECT(TXHiddenAspect, TXChangedAspect)
VELMORA_PLAIN_ASPECT(TXFocusChangedAspect, TXChangedAspect)
VELMORA_PLAIN_ASPECT(TXOperationAspect, TXCustomAspect)
VELMORA_PLAIN_ASPECT(TXOperationTerminatedAspect, TXCustomOperationTerminatedAspect)
VELMORA_PLAIN_ASPECT(TXProgressAspect, TXOperationAspect)

#undef VELMORA_PLAIN_ASPECT

const ClassInfo& TXAppCustomActivateAspect::StaticClass() {
  // Only Param is published; the record is built once and shared by every instance.
  static const ClassInfo info =
      DeclareClass<TXAppCustomActivateAspect, TXCustomAspect>("TXAppCustomActivateAspect")
          .Property("Param", &TXAppCustomActivateAspect::Param)
          .Build();
  return info;
}

const ClassInfo& TXAppOpenAspect::StaticClass() {
  static const ClassInfo info = DeclareClass<TXAppOpenAspect, TXCustomAspect>("TXAppOpenAspect")
                                    .Property("Param", &TXAppOpenAspect::Param)
                                    .Build();
  return info;
}

const ClassInfo& TXRequestActionAspect::StaticClass() {
  // Cancel is published with Action and Param; observers set it during dispatch and the sender
  // reads it afterwards.
  static const ClassInfo info =
      DeclareClass<TXRequestActionAspect, TXCustomAspect>("TXRequestActionAspect")
          .Property("Action", &TXRequestActionAspect::Action)
          .Property("Param", &TXRequestActionAspect::Param)
          .Property("Cancel", &TXRequestActionAspect::Cancel)
          .Build();
  return info;
}

const ClassInfo& TXActionAspect::StaticClass() {
  static const ClassInfo info = DeclareClass<TXActionAspect, TXCustomAspect>("TXActionAspect")
                                    .Property("Action", &TXActionAspect::Action)
                                    .Property("Param", &TXActionAspect::Param)
                                    .Build();
  return info;
}

const ClassInfo& TXCustomOperationTerminatedAspect::StaticClass() {
  // Only Message is published; ErrorData is not registered as a property. The base
  // TXOperationAspect lets operation subscribers see terminations.
  static const ClassInfo info =
      DeclareClass<TXCustomOperationTerminatedAspect, TXOperationAspect>(
          "TXCustomOperationTerminatedAspect")
          .Property("Message", &TXCustomOperationTerminatedAspect::Message)
          .Build();
  return info;
}

const ClassInfo& TXProgressChangedAspect::StaticClass() {
  // Registered below TXProgressAspect, itself below TXOperationAspect, so a subscription to either
  // also receives progress changes.
  static const ClassInfo info =
      DeclareClass<TXProgressChangedAspect, TXProgressAspect>("TXProgressChangedAspect")
          .Property("Progress", &TXProgressChangedAspect::Progress)
          .Build();
  return info;
}

}  // namespace velmora
