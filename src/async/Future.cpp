#include "async/Future.h"

#include <exception>
#include <system_error>
#include <thread>
#include <utility>

#include "core/MainLoop.h"

namespace velmora {
namespace {

constexpr const char* kUnknownException = "Unknown exception";
constexpr const char* kNoFuture = "The continuation returned no future";

// Runs fn; an exception of the general class rejects the promise with its
// message. Anything else reaches the caller.
template <class F>
void Guarded(const std::shared_ptr<TNxPromise>& promise, F&& fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    promise->Reject(e.what());
  }
}

// Lets the outcome of an inner future settle the promise.
void Forward(const INxFutureRef& inner, const std::shared_ptr<TNxPromise>& promise) {
  if (!inner) {
    promise->Reject(kNoFuture);
    return;
  }
  inner->OnSuccess([promise](const TNxValue& value) { promise->Resolve(value); });
  inner->OnFailure([promise](const std::string& error) { promise->Reject(error); });
}

// The body of a task thread. Nothing may escape it: an exception leaving a
// detached thread would end the process. The failure is delivered outside the
// handlers that caught it, so a failure callback that raises is caught here
// and does not replace the task's error; the completed callback, which did
// not get its turn, then runs with that same error.
void RunTask(const std::shared_ptr<TNxPromise>& promise,
             const std::function<void()>& body) noexcept {
  std::string error;
  try {
    body();
    return;
  } catch (const std::exception& e) {
    error = e.what();
  } catch (...) {
    error = kUnknownException;
  }
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      promise->Reject(error);
      return;
    } catch (...) {
      // The consumer's callback raised; it has heard the error already.
    }
  }
}

INxFutureRef StartTask(std::function<void(const std::shared_ptr<TNxPromise>&)> task) {
  auto promise = TNxPromise::Create();
  try {
    std::thread([promise, task = std::move(task)] {
      RunTask(promise, [&] { task(promise); });
    }).detach();
  } catch (const std::system_error& e) {
    // No thread could be started: the consumer hears it as a failure.
    promise->Reject(e.what());
  }
  return promise;
}

}  // namespace

INxFutureRef TNxFuture::Synchronized() {
  {
    std::lock_guard lock(mutex_);
    synchronized_ = true;
  }
  return shared_from_this();
}

INxFutureRef TNxFuture::OnCompleted(TNxCompletedCallback callback) {
  TNxFutureResult result;
  {
    std::unique_lock lock(mutex_);
    if (result_.IsPending()) {
      std::swap(completed_, callback);
      lock.unlock();
      // The replaced callback is released here, outside the lock.
      return shared_from_this();
    }
    result = result_;
  }
  if (callback) callback(result);
  return shared_from_this();
}

INxFutureRef TNxFuture::OnSuccess(TNxSuccessCallback callback) {
  std::optional<TNxValue> value;
  {
    std::unique_lock lock(mutex_);
    if (result_.IsPending()) {
      std::swap(success_, callback);
      lock.unlock();
      return shared_from_this();
    }
    value = result_.Value;
  }
  if (value && callback) callback(*value);
  return shared_from_this();
}

INxFutureRef TNxFuture::OnFailure(TNxFailureCallback callback) {
  std::optional<std::string> error;
  {
    std::unique_lock lock(mutex_);
    if (result_.IsPending()) {
      std::swap(failure_, callback);
      lock.unlock();
      return shared_from_this();
    }
    error = result_.Error;
  }
  if (error && callback) callback(*error);
  return shared_from_this();
}

INxFutureRef TNxFuture::Then_(TNxThenCallback continuation) {
  auto promise = TNxPromise::Create();
  OnSuccess([promise, continuation = std::move(continuation)](const TNxValue& value) {
    Guarded(promise, [&] { Forward(continuation(value), promise); });
  });
  OnFailure([promise](const std::string& error) { promise->Reject(error); });
  return promise;
}

INxFutureRef TNxFuture::Then_(TNxThenPromiseCallback continuation) {
  auto promise = TNxPromise::Create();
  OnSuccess([promise, continuation = std::move(continuation)](const TNxValue& value) {
    Guarded(promise, [&] { continuation(promise, value); });
  });
  OnFailure([promise](const std::string& error) { promise->Reject(error); });
  return promise;
}

void TNxFuture::SetResult(TNxFutureResult result) {
  bool onMain;
  {
    std::lock_guard lock(mutex_);
    result_ = result;
    onMain = synchronized_;
  }
  if (onMain && !MainLoop::OnMainThread()) {
    // Waits for the main thread. Once the loop has ended the callbacks do not
    // run at all: what they would touch is gone, and the task must not block.
    MainLoop::InvokeOnMain(
        [self = shared_from_this(), result = std::move(result)] { self->RunCallbacks(result); });
    return;
  }
  RunCallbacks(result);
}

void TNxFuture::RunCallbacks(const TNxFutureResult& result) {
  if (result.Value) {
    TNxSuccessCallback success;
    {
      std::lock_guard lock(mutex_);
      success = std::exchange(success_, nullptr);
    }
    if (success) success(*result.Value);
  } else if (result.Error) {
    TNxFailureCallback failure;
    {
      std::lock_guard lock(mutex_);
      failure = std::exchange(failure_, nullptr);
    }
    if (failure) failure(*result.Error);
  }
  TNxCompletedCallback completed;
  {
    std::lock_guard lock(mutex_);
    completed = std::exchange(completed_, nullptr);
  }
  if (completed) completed(result);
}

void TNxPromise::Resolve(TNxValue value) {
  SetResult({std::move(value), std::nullopt});
}

void TNxPromise::Reject(std::string error) {
  SetResult({std::nullopt, std::move(error)});
}

namespace NxFuture {

INxFutureRef Async(TNxAsyncPromiseCallback body) {
  return StartTask(
      [body = std::move(body)](const std::shared_ptr<TNxPromise>& promise) { body(promise); });
}

INxFutureRef Async(TNxAsyncCallback body) {
  return StartTask([body = std::move(body)](const std::shared_ptr<TNxPromise>& promise) {
    Forward(body(), promise);
  });
}

}  // namespace NxFuture

}  // namespace velmora
