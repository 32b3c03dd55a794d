// Response heads as a download receives them: status lines, Content-Length
// and Content-Range parse from any bytes, and what they answer is sound.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "service/HttpHeaders.h"

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  TXResponseHead head;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end == std::string_view::npos ? end : end + 1);
    text.remove_prefix(line.size());

    head.Feed(line);
    if (const auto status = ParseStatusLine(line); status && (*status < 100 || *status > 999))
      std::abort();
    if (const auto length = ParseContentLength(line); length && *length < 0) std::abort();
    if (const auto range = ParseContentRange(line)) {
      if (range->First < 0 || range->Last < range->First) std::abort();
      if (range->Total >= 0 && range->Last >= range->Total) std::abort();
    }
    if (head.ContentLength && *head.ContentLength < 0) std::abort();
  }
  return 0;
}
