#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// A top-level window as other processes see it: a registration with a class
// name and a title, and a message handler. The handler runs on the window's
// own service thread; its result is the answer of a send.
using TNxWindowHandler = std::function<intptr_t(uint32_t msg, uintptr_t wParam, intptr_t lParam)>;

class TNxMessageWindow {
 public:
  // `applicationWindow`: the process's own application window, which
  // FindWindows in this process leaves out. Raises ENxPlatformError when the
  // window cannot be registered.
  TNxMessageWindow(std::string_view className, std::string_view title, TNxWindowHandler handler,
                   bool applicationWindow = false);
  ~TNxMessageWindow();
  TNxMessageWindow(const TNxMessageWindow&) = delete;
  TNxMessageWindow& operator=(const TNxMessageWindow&) = delete;

  const std::string& Id() const;

 private:
  class TImpl;
  std::unique_ptr<TImpl> impl_;
};

// A named mutex held while the object lives (the product side of the mutex test).
class TNxNamedMutex {
 public:
  explicit TNxNamedMutex(std::string_view name);  // raises ENxPlatformError on failure
  ~TNxNamedMutex();
  TNxNamedMutex(const TNxNamedMutex&) = delete;
  TNxNamedMutex& operator=(const TNxNamedMutex&) = delete;

 private:
  int fd_ = -1;
};

struct TNxWindowInfo {
  std::string Id;
  std::string ClassName;
  std::string Title;
  int ProcessId = 0;
};

// Live top-level windows other than this process's application window whose
// class and title equal the given ones (an empty text matches any).
std::vector<TNxWindowInfo> FindWindows(std::string_view className, std::string_view title);
// Each returns true when at least one window was found. Send waits for each
// window's answer and pauses 100 ms after each; the time-out form gives up on
// a window after `timeoutMs` (flags are accepted for the callers' sake and
// have no effect); post does not wait.
bool SendToWindows(std::string_view className, std::string_view title, uint32_t msg,
                   uintptr_t wParam, intptr_t lParam);
bool SendToWindowsTimeout(std::string_view className, std::string_view title, uint32_t msg,
                          uintptr_t wParam, intptr_t lParam, uint32_t timeoutMs, uint32_t flags);
bool PostToWindows(std::string_view className, std::string_view title, uint32_t msg,
                   uintptr_t wParam, intptr_t lParam);

// The message of a name: the same number from 0xC000 to 0xFFFF in every
// process; names compare without letter case.
uint32_t RegisterWindowMessage(std::string_view name);

inline constexpr const char* kActivationMessageName = "CVMActivateApplication";
inline constexpr const char* kProductWindowClass = "TPUtilWindow";
inline constexpr uintptr_t kActivateTerminate = 2;

// Asks running copies to quit: to each "TPUtilWindow" window titled like a
// line of `titles`, the activation message with word parameter 2, waiting
// up to 5 s for each. True when any window was found.
bool CloseRunningCopies(std::string_view titles);

// True when any non-empty line names a mutex that someone holds.
bool MutexExists(std::string_view names);

}  // namespace velmora
