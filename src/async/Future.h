#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "async/FutureResult.h"

namespace velmora {

class INxFuture;
class INxPromise;

// Futures are shared: whoever holds a reference keeps the future alive.
using INxFutureRef = std::shared_ptr<INxFuture>;
using INxPromiseRef = std::shared_ptr<INxPromise>;

using TNxCompletedCallback = std::function<void(const TNxFutureResult&)>;
using TNxSuccessCallback = std::function<void(const TNxValue&)>;
using TNxFailureCallback = std::function<void(const std::string&)>;
using TNxAsyncCallback = std::function<INxFutureRef()>;
using TNxAsyncPromiseCallback = std::function<void(const INxPromiseRef&)>;
using TNxThenCallback = std::function<INxFutureRef(const TNxValue&)>;
using TNxThenPromiseCallback = std::function<void(const INxPromiseRef&, const TNxValue&)>;

// The consumer's side of a result that arrives later. Each registration keeps
// one callback per kind (a second one replaces the first); on a settled future
// it runs at once on the registering thread instead.
class INxFuture {
 public:
  virtual ~INxFuture() = default;

  // Callbacks of a later settling run on the main thread; the settling thread
  // waits for them.
  virtual INxFutureRef Synchronized() = 0;
  virtual INxFutureRef OnCompleted(TNxCompletedCallback callback) = 0;
  virtual INxFutureRef OnSuccess(TNxSuccessCallback callback) = 0;
  virtual INxFutureRef OnFailure(TNxFailureCallback callback) = 0;
  // Chains a continuation on success; a failure passes straight through. Both
  // take this future's success and failure slots.
  virtual INxFutureRef Then_(TNxThenCallback continuation) = 0;
  virtual INxFutureRef Then_(TNxThenPromiseCallback continuation) = 0;
};

// The producer's side: settles the future with a value or an error text.
class INxPromise : public virtual INxFuture {
 public:
  virtual void Resolve(TNxValue value) = 0;
  virtual void Reject(std::string error) = 0;
};

class TNxFuture : public virtual INxFuture, public std::enable_shared_from_this<TNxFuture> {
 public:
  INxFutureRef Synchronized() override;
  INxFutureRef OnCompleted(TNxCompletedCallback callback) override;
  INxFutureRef OnSuccess(TNxSuccessCallback callback) override;
  INxFutureRef OnFailure(TNxFailureCallback callback) override;
  INxFutureRef Then_(TNxThenCallback continuation) override;
  INxFutureRef Then_(TNxThenPromiseCallback continuation) override;

  // Stores the result (replacing an earlier one) and runs the stored
  // callbacks: success or failure, then completed. An exception of a callback
  // reaches the caller; callbacks that did not get their turn stay stored.
  void SetResult(TNxFutureResult result);

 private:
  void RunCallbacks(const TNxFutureResult& result);

  // Guards the result, the slots and the flag; never held while a callback runs.
  std::mutex mutex_;
  TNxFutureResult result_;
  TNxCompletedCallback completed_;
  TNxSuccessCallback success_;
  TNxFailureCallback failure_;
  bool synchronized_ = false;
};

class TNxPromise final : public TNxFuture, public INxPromise {
 public:
  static std::shared_ptr<TNxPromise> Create() { return std::make_shared<TNxPromise>(); }

  void Resolve(TNxValue value) override;
  void Reject(std::string error) override;
};

namespace NxFuture {

// Runs body on a new thread of its own with the promise to settle and returns
// the future at once. An exception of the body rejects the future with its
// message. The thread is detached and holds only the promise and the body.
INxFutureRef Async(TNxAsyncPromiseCallback body);
// The same with a body that returns a future; its outcome settles ours.
INxFutureRef Async(TNxAsyncCallback body);

}  // namespace NxFuture

}  // namespace velmora
