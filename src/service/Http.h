#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "async/Future.h"
#include "core/ClassInfo.h"
#include "store/Stream.h"

namespace velmora {

// Receives a transfer's progress in thousandths of its body (10 to 1000).
using TNxProgressCallback = std::function<void(int32_t)>;

// Time limits of every request. The defaults are the product's; tests shorten
// them through SetHttpTimingsForTesting.
struct TNxHttpTimings {
  std::chrono::milliseconds ConnectTimeout{60000};
  // A transfer fails when no byte moves for this long (waiting for the answer
  // included); there is no limit on a transfer's total time.
  std::chrono::milliseconds InactivityTimeout{60000};
  // Pauses before the further attempts of a download that broke off.
  std::array<std::chrono::milliseconds, 3> RetryPauses{std::chrono::milliseconds(1000),
                                                       std::chrono::milliseconds(2000),
                                                       std::chrono::milliseconds(4000)};
  // Certificate authorities to trust instead of the system store; tests only.
  std::string CaFile;
};
TNxHttpTimings HttpTimings();
void SetHttpTimingsForTesting(const TNxHttpTimings& timings);

struct TNxDownloadOptions {
  // Refuse a URL, or a redirect, whose scheme is not https.
  bool RequireHttps = false;
  // Past this many bytes Download moves the body from memory to a temporary file.
  int64_t SpillThreshold = 16 * 1024 * 1024;
  // Asked while the transfer runs (at least once a second) and before each
  // further attempt: true ends the download as failed, "cancelled".
  std::function<bool()> Cancelled;

  // What the files of a service may use: an https service hands out only
  // https URLs.
  static TNxDownloadOptions ForService(const std::string& serviceUrl);
};

// One request of the platform's HTTP client (libcurl). Every request gets a
// client of its own, with its own connection and cookie store; redirects are
// followed (at most 5), proxies come from the environment and TLS is always
// verified. Progress callbacks run on the calling thread.
class TNxHTTP {
 public:
  explicit TNxHTTP(TNxProgressCallback progress = {});
  ~TNxHTTP();
  TNxHTTP(const TNxHTTP&) = delete;
  TNxHTTP& operator=(const TNxHTTP&) = delete;

  // The receive notification: `total` is the body's announced length (0 when
  // unknown, which reports nothing), `received` the bytes so far. The stored
  // value never goes down and starts at 10; the callback hears it every time.
  void Receive(int64_t total, int64_t received);
  int32_t Progress() const { return progress_; }

  // GET of `url` into a stream positioned at its end: in memory, or in a
  // temporary file once it passes the spill threshold. None on any failure,
  // with the reason, naming the URL, in the thread's error record. A URL that
  // ends in "#sha256=" and a digest fails when the body's digest differs. A
  // transfer that breaks off is resumed with a Range request (at most three
  // further attempts) when the server gave a length and accepts ranges.
  static std::unique_ptr<TStream> Download(const std::string& url,
                                           TNxProgressCallback progress = {},
                                           const TNxDownloadOptions& options = {});
  // The same into `target`, from its position on (a package straight into a
  // file). On failure `target` may hold some of the body; false and the
  // reason in the thread's error record.
  static bool DownloadTo(const std::string& url, TStream& target, TNxProgressCallback progress = {},
                         const TNxDownloadOptions& options = {});
  // Form POST of `params` ("name=value" lines) to the installer service; the
  // future is settled on return: the answer's payload after its envelope
  // passed the check, or the error text "HTTP" (the reason is in the thread's
  // error record). A POST is never repeated.
  static INxFutureRef PostForm(const std::string& url, const TXStrings& params,
                               TNxProgressCallback progress = {});
  // The POST body of a parameter list; lines without "=" or starting with it
  // are left out.
  static std::string EncodeForm(const TXStrings& params);

 private:
  class TTransfer;
  friend class TTransfer;

  // DownloadTo, telling `announced` the body's length once an answer gives it.
  static bool Get(const std::string& url, TStream& target, TNxProgressCallback progress,
                  const TNxDownloadOptions& options, const std::function<void(int64_t)>& announced);

  void* client_;  // CURL*
  int32_t progress_ = 10;
  TNxProgressCallback callback_;
};

}  // namespace velmora
