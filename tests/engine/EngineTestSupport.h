#pragma once

#include <string>
#include <vector>

#include "engine/Observable.h"

namespace velmora::testing {

// An observer that records which of its handlers saw which aspect class.
class Recorder : public TXObject {
 public:
  std::vector<std::string> Log;

  void OnFirst(IXNotification& n) { Log.push_back("first:" + n.GetAspect()->ClassName()); }
  void OnSecond(IXNotification& n) { Log.push_back("second:" + n.GetAspect()->ClassName()); }

  TXHandler First() { return TXHandler(this, &Recorder::OnFirst); }
  TXHandler Second() { return TXHandler(this, &Recorder::OnSecond); }
};

// A handler for one test's lambda; `key` tells several of them apart.
inline TXHandler Fn(const void* key, TXHandler::Function fn) {
  return TXHandler(key, key, std::move(fn));
}

}  // namespace velmora::testing
