// The installer's own command line: any text parses without a crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/CommandLine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const velmora::TNxParams params(text);
  (void)params.GetParam("mode");
  (void)velmora::RemoveQuotes(text);
  (void)velmora::AddQuotes(text);
  (void)velmora::JoinArguments(velmora::SplitArguments(text));
  return 0;
}
