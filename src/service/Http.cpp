/*
 * Downloads and posts over libcurl. Each public call builds its own TNxHTTP handle and a
 * TTransfer. The transfer's Run sets the handle's options, performs the request, and uses the
 * header, write and progress callbacks to decide whether body bytes are kept. Get repeats Run
 * after a broken-off transfer, resuming with Range and If-Range where the server allows it, and
 * compares a background SHA-256 of the body with the URL's digest. Download wraps Get around a
 * spill stream; PostForm sends an encoded form once and settles a promise.
 */
#include "service/Http.h"

#include <curl/curl.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

#include "core/ErrorState.h"
#include "service/BackgroundSha256.h"
#include "service/FileUrl.h"
#include "service/HttpHeaders.h"
#include "service/ServiceAnswer.h"
#include "service/Sha256.h"
#include "service/SpillStream.h"

namespace velmora {

namespace {

using Clock = std::chrono::steady_clock;

// Also the number named by Reason's "more than 5 redirects" text.
constexpr long kMaxRedirects = 5;
constexpr long kReceiveBufferSize = 512 * 1024;
// A service answer is a few kilobytes of tagged text; anything this large is
// not one and is not held in memory.
constexpr int64_t kMaxAnswerSize = 16 * 1024 * 1024;

std::mutex timingsMutex;
TNxHttpTimings& Timings() {
  static TNxHttpTimings timings;
  return timings;
}

CURL* Curl(void* client) {
  return static_cast<CURL*>(client);
}

// received / total * 1000, rounded to the nearest integer, ties to even.
int32_t PerMille(int64_t received, int64_t total) {
  // r * 1000 fits in 64 bits only up to about ~0 / 1000, so larger counts go through long double
  // instead. Example: for r = 3 and t = 2000, the scaled value 3000 gives v = 1 and rest = 1000.
  // That is a tie with an odd v, so the result is 2; for r = 1 the tie keeps 0.
  const auto r = static_cast<unsigned long long>(received);
  const auto t = static_cast<unsigned long long>(total);
  if (r > ~0ull / 2000) {
    const long double exact = static_cast<long double>(r) * 1000.0L / static_cast<long double>(t);
    return static_cast<int32_t>(std::min<long double>(std::nearbyint(exact), INT32_MAX));
  }
  const unsigned long long scaled = r * 1000;
  unsigned long long v = scaled / t;
  const unsigned long long rest = scaled % t;
  if (2 * rest > t || (2 * rest == t && (v & 1))) ++v;
  return static_cast<int32_t>(std::min<unsigned long long>(v, INT32_MAX));
}

bool IsSuccessStatus(int status) {
  return status >= 200 && status < 300;
}

// A failure of the connection after the answer began: the body may go on
// from where it stopped.
bool BrokeOff(CURLcode code) {
  // Run uses this to read a head that arrived before the break, and Retryable uses it to allow
  // another attempt.
  switch (code) {
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
      return true;
    default:
      return false;
  }
}

std::string WithoutFragment(const std::string& url) {
  return url.substr(0, url.find('#'));
}

}  // namespace

TNxHttpTimings HttpTimings() {
  std::lock_guard lock(timingsMutex);
  return Timings();
}

void SetHttpTimingsForTesting(const TNxHttpTimings& timings) {
  std::lock_guard lock(timingsMutex);
  Timings() = timings;
}

TNxDownloadOptions TNxDownloadOptions::ForService(const std::string& serviceUrl) {
  TNxDownloadOptions options;
  options.RequireHttps = IsHttpsUrl(serviceUrl);
  return options;
}

// One run of the client: a GET (possibly of a range) or a POST, the answer's
// head checked before the first body byte is kept.
class TNxHTTP::TTransfer {
 public:
  enum class Method { Get, Post };

  // base is the target position where the body starts. sha may be null, limit -1 means no size
  // cap, and announced hears base plus the body's length.
  TTransfer(TNxHTTP& http, Method method, TStream& target, int64_t base, TXBackgroundSha256* sha,
            int64_t limit, std::function<void(int64_t)> announced = {})
      : http_(http),
        method_(method),
        target_(target),
        base_(base),
        sha_(sha),
        limit_(limit),
        announced_(std::move(announced)) {}

  // What the download knows across attempts.
  int64_t Have = 0;            // body bytes in target after base
  int64_t ExpectedTotal = -1;  // the whole body's length, once announced
  // Taken from the first whole answer's Accept-Ranges and confirmed by a fitting 206; Get resumes
  // only when it is true.
  bool AcceptsRanges = false;
  std::string Validator;  // ETag or Last-Modified, for If-Range

  // The outcome of the last Run.
  CURLcode Code = CURLE_OK;
  bool Stalled = false;
  bool StartOver = false;  // the resumed answer does not continue the body
  std::string Failure;     // a reason that no further attempt can change
  int Status = 0;
  std::function<bool()> Cancelled;  // the caller gave up on the download

  // Resets the outcome fields, keeps what earlier attempts learned, and resumes only when some
  // body was already received.
  void Run(const std::string& url, const std::string* postBody, bool resume, bool requireHttps) {
    CURL* curl = Curl(http_.client_);
    head_ = TXResponseHead();
    bodyStarted_ = false;
    resume_ = resume && Have > 0;
    Code = CURLE_OK;
    Stalled = false;
    StartOver = false;
    Failure.clear();
    Status = 0;
    requireHttps_ = requireHttps;
    errorBuffer_[0] = 0;
    const TNxHttpTimings timings = HttpTimings();
    inactivity_ = timings.InactivityTimeout;
    // -1 matches no byte count, so the first progress call counts as movement and restarts the
    // inactivity clock.
    lastMoved_ = -1;
    lastMove_ = Clock::now();

    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // With RequireHttps a redirect to plain http is refused; Reason reports that
    // unsupported-protocol end as leaving https.
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, requireHttps ? "https" : "http,https");
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(timings.ConnectTimeout.count()));
    if (!timings.CaFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, timings.CaFile.c_str());
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer_);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &TTransfer::OnHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &TTransfer::OnWrite);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &TTransfer::OnTransferInfo);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
    // Progress calls are off by default in libcurl; here they carry the cancel check and the stall
    // detection.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);

    std::unique_ptr<curl_slist, void (*)(curl_slist*)> headers(nullptr, curl_slist_free_all);
    std::string range;
    if (method_ == Method::Post) {
      headers.reset(curl_slist_append(
          nullptr, "Content-Type: application/x-www-form-urlencoded; charset=utf-8"));
      // The size is set before COPYPOSTFIELDS, which copies that many bytes of the body.
      curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE,
                       static_cast<curl_off_t>(postBody->size()));
      curl_easy_setopt(curl, CURLOPT_COPYPOSTFIELDS, postBody->c_str());
    } else {
      curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
      if (resume_) {
        // For example, Have = 300000 asks for "300000-", the rest of the body. If-Range makes the
        // server send the whole body instead when the file no longer matches the validator.
        range = std::to_string(Have) + "-";
        if (!Validator.empty())
          headers.reset(curl_slist_append(nullptr, ("If-Range: " + Validator).c_str()));
      }
    }
    curl_easy_setopt(curl, CURLOPT_RANGE, resume_ ? range.c_str() : nullptr);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());

    Code = curl_easy_perform(curl);
    // Unset before headers and range go out of scope, so the handle keeps no pointer to them.
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
    curl_easy_setopt(curl, CURLOPT_RANGE, nullptr);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);

    Status = head_.Status;
    // An answer whose body never began still tells its status and length.
    if (!bodyStarted_ && (Code == CURLE_OK || ((BrokeOff(Code) || Stalled) && head_.Complete)))
      BeginBody();
    // A clean end short of the announced length, such as 800 of 1000 bytes, counts as broken off,
    // so Get may resume it.
    if (Code == CURLE_OK && Failure.empty() && ExpectedTotal >= 0 && Have != ExpectedTotal)
      Code = CURLE_PARTIAL_FILE;
  }

  // A StartOver run is never a success, even when libcurl reported no error of its own.
  bool Succeeded() const { return Code == CURLE_OK && Failure.empty() && !StartOver; }
  // A break without a known length cannot be resumed. So only a StartOver, or a break with
  // ExpectedTotal > 0, earns another attempt.
  bool Retryable() const {
    return Failure.empty() && (StartOver || ((BrokeOff(Code) || Stalled) && ExpectedTotal > 0));
  }

  // Why the run failed, in words.
  std::string Reason() const {
    // A Failure outranks a stall, which outranks libcurl's own code.
    if (!Failure.empty()) return Failure;
    if (Stalled) {
      char text[64];
      std::snprintf(text, sizeof text, "no data arrived for %.1f s", inactivity_.count() / 1000.0);
      return text;
    }
    if (Code == CURLE_TOO_MANY_REDIRECTS) return "more than 5 redirects";
    if (Code == CURLE_UNSUPPORTED_PROTOCOL && requireHttps_)
      return "a redirect led away from https";
    // libcurl's detailed message when it wrote one, else the generic text for the code.
    return errorBuffer_[0] ? errorBuffer_ : curl_easy_strerror(Code);
  }

  // Drops what earlier attempts kept.
  void Discard() {
    // Cuts the target back to where this download began and restarts the hash, so the digest keeps
    // covering exactly the kept bytes.
    target_.SetSize(base_);
    target_.SetPosition(base_);
    Have = 0;
    if (sha_) sha_->Reset();
  }

 private:
  // Takes the answer's head into account before its first body byte; false
  // (and Failure or StartOver set) when the body must not be kept.
  bool BeginBody() {
    bodyStarted_ = true;
    const int status = head_.Status;
    if (head_.Malformed) {
      Failure = "the answer's Content-Length or Content-Range cannot be read";
      return false;
    }
    if (resume_ && status == 416) {
      // The range starts past the end: the file became shorter.
      StartOver = true;
      return false;
    }
    if (!IsSuccessStatus(status)) {
      Failure = "HTTP status " + std::to_string(status);
      return false;
    }
    if (method_ == Method::Post) return true;
    if (status == 206) {
      const auto& r = head_.ContentRange;
      if (!resume_) {
        Failure = "a partial answer (206) to a request for the whole file";
        return false;
      }
      // The part must continue exactly at Have and run to the end of the same length. With Have
      // 400 of 1000 bytes, only 400-999/1000 fits.
      if (!r || r->First != Have || r->Total != ExpectedTotal || r->Last != ExpectedTotal - 1) {
        StartOver = true;
        Failure.clear();
        return false;
      }
      AcceptsRanges = true;
      return true;
    }
    // A whole body: the first one, or the server sends everything again.
    if (resume_) Discard();
    // -1 when the answer has no Content-Length, which leaves the download unable to resume.
    ExpectedTotal = head_.ContentLength.value_or(-1);
    if (announced_ && ExpectedTotal >= 0) announced_(base_ + ExpectedTotal);
    AcceptsRanges = head_.AcceptsRanges;
    Validator = !head_.ETag.empty() ? head_.ETag : head_.LastModified;
    return true;
  }

  size_t Take(const char* data, size_t size) {
    // Returning fewer bytes than given makes libcurl abort the transfer. This is how a refused
    // head or an oversized body ends it.
    if (!bodyStarted_ && !BeginBody()) return 0;
    // Checked before writing, so no byte past the limit reaches the target.
    if (limit_ >= 0 && Have + static_cast<int64_t>(size) > limit_) {
      Failure = "the answer is larger than " + std::to_string(limit_) + " bytes";
      return 0;
    }
    target_.WriteBuffer(data, static_cast<int64_t>(size));
    // May wait while the hashing thread is all its buffers behind, and may raise a hashing
    // failure, which OnWrite catches.
    if (sha_) sha_->Update(data, size);
    Have += static_cast<int64_t>(size);
    http_.Receive(ExpectedTotal > 0 ? ExpectedTotal : 0, Have);
    return size;
  }

  // Exceptions must not cross libcurl's C frames. They become Failure and a 0 return, which stops
  // the transfer.
  static size_t OnWrite(char* data, size_t, size_t size, void* self) {
    auto* t = static_cast<TTransfer*>(self);
    try {
      return t->Take(data, size);
    } catch (const std::exception& e) {
      t->Failure = e.what();
    } catch (...) {
      t->Failure = "unknown exception while receiving";
    }
    return 0;
  }

  static size_t OnHeader(char* data, size_t, size_t size, void* self) {
    auto* t = static_cast<TTransfer*>(self);
    t->head_.Feed(std::string_view(data, size));
    // Header lines count as movement, so a slow head does not look like a stall.
    t->lastMove_ = Clock::now();
    return size;
  }

  static int OnTransferInfo(void* self, curl_off_t, curl_off_t down, curl_off_t, curl_off_t up) {
    auto* t = static_cast<TTransfer*>(self);
    // Any non-zero return aborts the transfer; Failure or Stalled tells Run why.
    if (t->Cancelled && t->Cancelled()) {
      t->Failure = "cancelled";
      return 1;
    }
    const auto now = Clock::now();
    // Stalled once the combined byte count stays unchanged for the whole inactivity timeout.
    if (down + up != t->lastMoved_) {
      t->lastMoved_ = down + up;
      t->lastMove_ = now;
    } else if (now - t->lastMove_ >= t->inactivity_) {
      t->Stalled = true;
      return 1;
    }
    return 0;
  }

  TNxHTTP& http_;
  Method method_;
  TStream& target_;
  int64_t base_;
  TXBackgroundSha256* sha_;
  int64_t limit_;
  std::function<void(int64_t)> announced_;
  TXResponseHead head_;
  bool bodyStarted_ = false;
  bool resume_ = false;
  bool requireHttps_ = false;
  std::chrono::milliseconds inactivity_{0};
  curl_off_t lastMoved_ = -1;
  Clock::time_point lastMove_;
  char errorBuffer_[CURL_ERROR_SIZE] = {};
};

TNxHTTP::TNxHTTP(TNxProgressCallback progress) : callback_(std::move(progress)) {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  CURL* curl = curl_easy_init();
  if (!curl) throw std::runtime_error("the HTTP client cannot be created");
  client_ = curl;
  // Keeps libcurl from using signals for timeouts, which handles used on several threads require.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kMaxRedirects);
  // Cookies live in this handle only.
  curl_easy_setopt(curl, CURLOPT_COOKIEFILE, "");
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, kReceiveBufferSize);
}

TNxHTTP::~TNxHTTP() {
  curl_easy_cleanup(Curl(client_));
}

// The stored value only rises, while the callback hears it on every call. Received 250 of total
// 1000 gives 250, and a later smaller value still reports the higher one.
void TNxHTTP::Receive(int64_t total, int64_t received) {
  if (total <= 0) return;
  const int32_t value = PerMille(received, total);
  if (value > progress_) progress_ = value;
  if (callback_) callback_(progress_);
}

// Get reports its own failures; this catch covers what escapes it, such as creating the spill
// stream.
std::unique_ptr<TStream> TNxHTTP::Download(const std::string& url, TNxProgressCallback progress,
                                           const TNxDownloadOptions& options) {
  try {
    auto stream = std::make_unique<TXSpillStream>(options.SpillThreshold);
    TXSpillStream& spill = *stream;
    if (!Get(url, spill, std::move(progress), options,
             [&spill](int64_t size) { spill.Expect(size); }))
      return nullptr;
    return stream;
  } catch (const std::exception& e) {
    SetErrorOverwrite(errc::ReadFailed, 0,
                      "download of " + WithoutFragment(url) + " failed: " + e.what());
    return nullptr;
  }
}

bool TNxHTTP::DownloadTo(const std::string& url, TStream& target, TNxProgressCallback progress,
                         const TNxDownloadOptions& options) {
  return Get(url, target, std::move(progress), options, {});
}

bool TNxHTTP::Get(const std::string& url, TStream& target, TNxProgressCallback progress,
                  const TNxDownloadOptions& options,
                  const std::function<void(int64_t)>& announced) {
  TXFileUrl file;
  std::string error;
  // Names the address without its fragment, falling back to the raw URL cut at '#' until parsing
  // fills it; extra carries the HTTP status.
  auto fail = [&](const std::string& reason, int32_t extra = 0) {
    SetErrorOverwrite(errc::ReadFailed, extra,
                      "download of " +
                          (file.Address.empty() ? WithoutFragment(url) : file.Address) +
                          " failed: " + reason);
    return false;
  };
  if (!ParseFileUrl(url, file, error)) return fail(error);
  if (options.RequireHttps && !IsHttpsUrl(file.Address))
    return fail("an https service may hand out only https URLs");
  try {
    TNxHTTP http(std::move(progress));
    // Hashed beside the transfer: a large package is not received, written
    // and hashed one after the other.
    std::optional<TXBackgroundSha256> sha;
    if (file.Sha256) sha.emplace();
    // The body is appended from the target's current position, which Discard returns to.
    TTransfer transfer(http, TTransfer::Method::Get, target, target.Position(),
                       sha ? &*sha : nullptr, -1, announced);
    transfer.Cancelled = options.Cancelled;
    const auto pauses = HttpTimings().RetryPauses;
    for (size_t attempt = 0;; ++attempt) {
      if (options.Cancelled && options.Cancelled()) return fail("cancelled");
      // Only a later attempt against a server that accepts ranges resumes; otherwise the whole
      // body is fetched.
      transfer.Run(file.Address, nullptr, attempt > 0 && transfer.AcceptsRanges,
                   options.RequireHttps);
      if (transfer.Succeeded()) break;
      // Three pauses allow at most four attempts; the last one fails here before pauses[attempt]
      // could run past the end.
      if (!transfer.Retryable() || attempt == pauses.size()) {
        std::string reason = transfer.Reason();
        if (transfer.StartOver) reason = "the file changed while it was downloaded";
        if (transfer.ExpectedTotal > 0 && transfer.Failure.empty()) {
          reason += " (" + std::to_string(transfer.Have) + " of " +
                    std::to_string(transfer.ExpectedTotal) + " bytes after " +
                    std::to_string(attempt + 1) + (attempt ? " attempts)" : " attempt)");
        }
        return fail(reason, transfer.Status);
      }
      // Without ranges, or when the server's file no longer matches, only
      // the whole body again can complete it.
      if (transfer.StartOver || !transfer.AcceptsRanges) transfer.Discard();
      std::this_thread::sleep_for(pauses[attempt]);
    }
    if (sha) {
      // Waits until every received byte is hashed; a hashing failure surfaces here and is caught
      // below.
      const TXSha256Digest digest = sha->Finish();
      if (digest != *file.Sha256) {
        return fail("its SHA-256 is " + Sha256Hex(digest) + ", the service announced " +
                    Sha256Hex(*file.Sha256));
      }
    }
    return true;
  } catch (const std::exception& e) {
    return fail(e.what());
  }
}

INxFutureRef TNxHTTP::PostForm(const std::string& url, const TXStrings& params,
                               TNxProgressCallback progress) {
  auto promise = TNxPromise::Create();
  std::string payload;
  try {
    TNxHTTP http(std::move(progress));
    TXServiceDataFiler filer;
    const std::string body = EncodeForm(params);
    // The answer goes into the filer's response stream from 0, with no hash, capped at
    // kMaxAnswerSize bytes.
    TTransfer transfer(http, TTransfer::Method::Post, filer.Response(), 0, nullptr, kMaxAnswerSize);
    // Run once with no resume, so the POST is never sent twice.
    transfer.Run(url, &body, false, false);
    if (!transfer.Succeeded()) throw std::runtime_error(transfer.Reason());
    filer.Response().SetPosition(0);
    if (!filer.Check()) {
      throw std::runtime_error(filer.Status == svcUnknown
                                   ? "the service does not know this product (code 3)"
                                   : "the answer has no valid envelope");
    }
    payload = std::move(filer.Payload);
  } catch (const std::exception& e) {
    SetErrorOverwrite(errc::ReadFailed, 0, "request to " + url + " failed: " + e.what());
    promise->Reject("HTTP");
    return promise;
  }
  promise->Resolve(TNxValue(std::move(payload)));
  return promise;
}

// Letters, digits and * - . _ stay as they are, a space becomes '+', and every other byte becomes
// % plus two upper-case hex digits. Only the first '=' splits a line, so "a b=x=1" gives
// "a+b=x%3D1".
std::string TNxHTTP::EncodeForm(const TXStrings& params) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  auto encode = [](std::string& out, std::string_view text) {
    for (const char ch : text) {
      const auto c = static_cast<unsigned char>(ch);
      if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '*' ||
          c == '-' || c == '.' || c == '_') {
        out += ch;
      } else if (c == ' ') {
        out += '+';
      } else {
        out += '%';
        out += kHex[c >> 4];
        out += kHex[c & 0xF];
      }
    }
  };
  std::string body;
  for (const std::string& line : params) {
    const size_t eq = line.find('=');
    if (eq == std::string::npos || eq == 0) continue;
    if (!body.empty()) body += '&';
    encode(body, std::string_view(line).substr(0, eq));
    body += '=';
    encode(body, std::string_view(line).substr(eq + 1));
  }
  return body;
}

}  // namespace velmora
