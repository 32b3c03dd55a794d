/*
 * Keeps one error record per thread and a process-wide closed flag. While the flag is closed,
 * every setter and ClearError does nothing, and the readers answer Unknown or empty. Keep-first
 * setters preserve the earliest failure until ClearError; the overwrite setters replace it.
 */
#include "core/ErrorState.h"

#include <atomic>

namespace velmora {
namespace {
std::atomic<bool> gClosed{false};
thread_local TXErrorData tRecord;

// Replaces all three fields together, so Text never describes an earlier code.
void Store(int32_t code, int32_t extra, std::string_view text) {
  tRecord.Code = code;
  tRecord.Extra = extra;
  tRecord.Text.assign(text);
}

// The exception carries the record's code, not the caller's: after a keep-first SetError(44)
// following an earlier 41, it raises 41.
void RaiseIf(bool raise) {
  if (raise) throw EXError(tRecord.Code != 0 ? tRecord.Code : errc::Unknown);
}
}  // namespace

EXError::EXError(int32_t code) : std::runtime_error(std::to_string(code)), code_(code) {}

void ClearError() {
  if (gClosed) return;
  tRecord = {};
}

// Raising still happens when nothing was stored.
void SetError(int32_t code, int32_t extra, std::string_view text, bool raise) {
  if (gClosed) return;
  if (tRecord.Code == 0) Store(code, extra, text);
  RaiseIf(raise);
}

void SetErrorOverwrite(int32_t code, int32_t extra, std::string_view text, bool raise) {
  if (gClosed) return;
  Store(code, extra, text);
  RaiseIf(raise);
}

bool CheckResult(bool result, int32_t code, int32_t extra, bool raise, std::string_view text) {
  if (!result) SetError(code, extra, text, raise);
  return result;
}

// Success wipes any earlier failure; failure overwrites the record rather than keeping the first
// error.
bool CheckResultClear(bool result, int32_t code, int32_t extra, bool raise, std::string_view text) {
  if (result) {
    ClearError();
  } else {
    SetErrorOverwrite(code, extra, text, raise);
  }
  return result;
}

int32_t LastErrorCode() {
  return gClosed ? errc::Unknown : tRecord.Code;
}

std::string LastErrorText() {
  return gClosed ? std::string() : tRecord.Text;
}

TXErrorData LastErrorData() {
  if (gClosed) return {errc::Unknown, 0, {}};
  return tRecord;
}

// Once closed, this raises Unknown.
void RaiseLastError() {
  const int32_t code = LastErrorCode();
  throw EXError(code != 0 ? code : errc::Unknown);
}

void CloseErrorState() {
  gClosed = true;
}
void ReopenErrorState() {
  gClosed = false;
}

}  // namespace velmora
