/*
 * Routes platform notes to a replaceable sink, or to standard error with a "velmora: " prefix; one
 * mutex guards both replacing and calling it.
 */
#include <iostream>
#include <mutex>

#include "platform/PlatformError.h"

namespace velmora {
namespace {
std::mutex& SinkLock() {
  static std::mutex lock;
  return lock;
}
TNxLogSink& Sink() {
  static TNxLogSink sink;
  return sink;
}
}  // namespace

void SetPlatformLogSink(TNxLogSink sink) {
  std::lock_guard guard(SinkLock());
  Sink() = std::move(sink);
}

void PlatformLog(std::string_view line) {
  std::lock_guard guard(SinkLock());
  if (Sink()) {
    // The sink runs under the lock, so it must not call PlatformLog.
    Sink()(line);
  } else {
    std::cerr << "velmora: " << line << '\n';
  }
}

}  // namespace velmora
