#pragma once

#include <array>
#include <cstring>
#include <functional>
#include <type_traits>
#include <typeinfo>

#include "engine/Handler.h"

namespace velmora {

// A re-text procedure and the object it works for. Two listeners are equal
// when both the object and the code are: a method's code is its member
// pointer, a function's an identity key chosen by whoever registers it.
class TXLgListener {
 public:
  template <class C, class M>
  requires std::is_member_function_pointer_v<M> TXLgListener(C* object, M method)
      : object_(ObserverIdentity(object)),
        codeType_(&typeid(M)),
        fn_([object, method] { (object->*method)(); }) {
    static_assert(sizeof(M) <= sizeof(Code), "member pointer too large");
    std::memcpy(code_.data(), &method, sizeof(M));
  }

  TXLgListener(const void* object, const void* key, std::function<void()> fn)
      : object_(object), codeType_(&typeid(void)), fn_(std::move(fn)) {
    std::memcpy(code_.data(), &key, sizeof(key));
  }

  void operator()() const { fn_(); }
  const void* Object() const { return object_; }

  bool operator==(const TXLgListener& o) const {
    return object_ == o.object_ && *codeType_ == *o.codeType_ && code_ == o.code_;
  }

 private:
  using Code = std::array<unsigned char, 2 * sizeof(void*)>;

  const void* object_;
  const std::type_info* codeType_;
  Code code_{};
  std::function<void()> fn_;
};

// The process-wide list of re-text procedures. Everything here runs on the
// main thread.

// Appends the listener and, unless notifications are suspended, calls it at
// once. An exception from that call reaches the caller; the listener stays
// registered.
void RegisterLgListener(TXLgListener listener);
template <class C, class M>
void RegisterLgListener(C* object, M method) {
  RegisterLgListener(TXLgListener(object, method));
}
// Removes the listener (every registration equal to it).
void UnregisterLgListener(const TXLgListener& listener);
template <class C, class M>
void UnregisterLgListener(C* object, M method) {
  UnregisterLgListener(TXLgListener(object, method));
}
// Removes every listener registered for the object.
void UnregisterLgListeners(const void* object);

// Unless suspended, calls every listener in registration order. A listener
// that an earlier one of the same round unregistered is not called; one
// registered during the round was called by its registration. An exception
// stops the round and reaches the caller.
void NotifyLgListeners();
void SuspendLgNotify();
// Clears the suspended state and, when `notify` is set, notifies.
void ResumeLgNotify(bool notify);
bool LgNotifySuspended();
int LgListenerCount();

}  // namespace velmora
