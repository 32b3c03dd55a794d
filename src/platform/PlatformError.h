#pragma once

#include <functional>
#include <stdexcept>
#include <string_view>

namespace velmora {

// Raised by platform services that report failures as errors (registry reads
// and writes, shortcut creation, the restart hand-over). The message names
// the key, value or file concerned.
class ENxPlatformError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Where the platform layer writes the notes it does not raise (an ignored
// command-line option, a system parameter that has no effect here). Standard
// error by default; the application may send them to its run log.
using TNxLogSink = std::function<void(std::string_view line)>;
void SetPlatformLogSink(TNxLogSink sink);
void PlatformLog(std::string_view line);

}  // namespace velmora
