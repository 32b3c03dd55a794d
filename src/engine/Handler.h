#pragma once

#include <array>
#include <cstring>
#include <functional>
#include <type_traits>
#include <typeinfo>

#include "core/Object.h"

namespace velmora {

class IXNotification;

// The identity under which an observer object is known to observer lists.
// Objects of the TObject family are known by their TObject base, which stays
// the same whichever base pointer the caller holds and also while the object
// is still being constructed.
template <class C>
const void* ObserverIdentity(const C* object) {
  if constexpr (std::is_base_of_v<TObject, C>) {
    return static_cast<const TObject*>(object);
  } else if constexpr (std::is_polymorphic_v<C>) {
    return object ? dynamic_cast<const void*>(object) : nullptr;
  } else {
    return object;
  }
}

// An observer's handler: code and the object it is called on. Two handlers
// are equal when both the object and the code are; the code of a method is the
// member pointer itself, that of a function handler an identity key chosen by
// whoever subscribes it.
class TXHandler {
 public:
  using Function = std::function<void(IXNotification&)>;

  template <class C, class M>
  requires std::is_member_function_pointer_v<M> TXHandler(C* object, M method)
      : object_(ObserverIdentity(object)),
        codeType_(&typeid(M)),
        fn_([object, method](IXNotification& n) { (object->*method)(n); }) {
    static_assert(sizeof(M) <= sizeof(Code), "member pointer too large");
    std::memcpy(code_.data(), &method, sizeof(M));
  }

  // A function handler: `object` is the observer it acts for (so that removing
  // the observer removes it) and `key` tells the object's handlers apart.
  TXHandler(const void* object, const void* key, Function fn)
      : object_(object), codeType_(&typeid(void)), fn_(std::move(fn)) {
    std::memcpy(code_.data(), &key, sizeof(key));
  }

  void operator()(IXNotification& n) const { fn_(n); }
  const void* Object() const { return object_; }

  bool operator==(const TXHandler& o) const {
    return object_ == o.object_ && *codeType_ == *o.codeType_ && code_ == o.code_;
  }

 private:
  using Code = std::array<unsigned char, 2 * sizeof(void*)>;

  const void* object_;
  const std::type_info* codeType_;
  Code code_{};
  Function fn_;
};

}  // namespace velmora
