// Decodes arbitrary bytes as object text: by the class the payload names, and
// into a supplied data index. Whatever decodes must encode and decode again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/ErrorState.h"
#include "store/DataIndex.h"
#include "store/ObjectText.h"

namespace {
void Check(bool ok) {
  if (!ok) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace velmora;
  static const bool registered = [] {
    RegisterCoreClasses();
    RegisterFilerClasses();
    return true;
  }();
  (void)registered;

  const std::string_view payload(reinterpret_cast<const char*>(data), size);
  if (auto obj = ReadObjectText(payload, false)) {
    std::string text;
    Check(WriteObjectText(*obj, text, false, false));
    Check(ReadObjectText(text, false) != nullptr);
  } else {
    Check(LastErrorCode() == errc::ReadFailed);
  }

  auto index = New<TXDataIndex>();
  TXObjectComponent wrapper;
  wrapper.Supply(index.get());
  if (wrapper.DecodeIntoText(payload, nullptr, false)) {
    std::string text;
    Check(WriteObjectText(*index, text, false, false));
  }
  return 0;
}
