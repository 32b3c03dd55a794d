#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace velmora {

// The error record of the calling thread. Persistence operations answer
// true/false and leave the reason of a failure here; callers several levels up
// read it. Every thread has its own record, so a worker and the main thread
// never race on one record.
struct TXErrorData {
  int32_t Code = 0;   // 0: no error
  int32_t Extra = 0;  // for file errors the operating system's error code
  std::string Text;   // for file errors the failure message or the file name
};

// Error codes of the persistence operations.
namespace errc {
inline constexpr int32_t Skipped = -1;  // an item was skipped by a filter; not a failure
inline constexpr int32_t Unknown = 3;
inline constexpr int32_t CannotOpen = 4;
inline constexpr int32_t FileMissing = 31;
inline constexpr int32_t ChecksumFailed = 40;
inline constexpr int32_t Mismatch = 41;
inline constexpr int32_t BadHeader = 42;
inline constexpr int32_t ReadFailed = 44;
inline constexpr int32_t WriteFailed = 45;
inline constexpr int32_t ScanFailed = 46;
inline constexpr int32_t NoEndMarker = 47;
}  // namespace errc

// Raised when an operation is told to raise; the message is the code in decimal ("41").
class EXError : public std::runtime_error {
 public:
  explicit EXError(int32_t code);
  int32_t Code() const { return code_; }

 private:
  int32_t code_;
};

void ClearError();
// Keep-first: stores only when the record holds no error yet. With `raise`,
// throws EXError carrying the record's code (the first error recorded).
void SetError(int32_t code, int32_t extra = 0, std::string_view text = {}, bool raise = false);
// Overwrite: always stores; raises the same way.
void SetErrorOverwrite(int32_t code, int32_t extra = 0, std::string_view text = {},
                       bool raise = false);
// Keep-first: records the error only when `result` is false. Returns `result`.
bool CheckResult(bool result, int32_t code, int32_t extra = 0, bool raise = false,
                 std::string_view text = {});
// Clearing: clears the record when `result` is true, overwrites it when false.
bool CheckResultClear(bool result, int32_t code, int32_t extra = 0, bool raise = false,
                      std::string_view text = {});
int32_t LastErrorCode();  // 3 once the error state is closed
std::string LastErrorText();
TXErrorData LastErrorData();
[[noreturn]] void RaiseLastError();  // EXError with the record's code, or 3 when it is 0

// Shut-down: from now on every operation does nothing and LastErrorCode answers 3.
void CloseErrorState();
// Reopens after CloseErrorState; for tests that exercise the shut-down.
void ReopenErrorState();

}  // namespace velmora
