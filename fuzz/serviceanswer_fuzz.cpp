// The service's answer: the envelope check, the tag look-ups, the digit-group
// decoding and the split of file lists take any bytes without a crash, and
// what the digit-group encoder writes decodes back to its input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>

#include "service/ServiceAnswer.h"

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  TXServiceDataFiler filer;
  filer.Response().WriteBuffer(data, static_cast<int64_t>(size));
  const bool ok = filer.Check();
  if (ok != (filer.Status == svcOk || filer.Status == svcAccepted)) std::abort();
  if (filer.Status != svcOk && !filer.Payload.empty()) std::abort();
  if (filer.Response().Size() != 0) std::abort();

  const std::string& payload = filer.Payload.empty() ? std::string(text) : filer.Payload;
  for (const char* name : {"files", "setup_link", "msg", "en", "hr"}) {
    (void)LastTagValue(payload, name);
    for (uint32_t lgid : {9u, 26u, 1050u})
      (void)LocalizedTagValue(payload, name, lgid);
  }
  const std::string files = TagValue(payload, "files");
  size_t total = 0;
  for (const std::string& url : SplitFileList(files))
    total += url.size() + 1;
  if (total != files.size() + 1) std::abort();

  try {
    (void)DecodeDigitGroups(text);
  } catch (const std::invalid_argument&) {
  }
  try {
    if (DecodeDigitGroups(EncodeDigitGroups(text)) != text) std::abort();
  } catch (const std::invalid_argument&) {
  }
  return 0;
}
