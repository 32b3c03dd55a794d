/*
 * Exercises the promise and future layer. It checks where OnSuccess, OnFailure and OnCompleted
 * callbacks run: at once on the registering thread when the future is already settled, on the task
 * thread, or on the main thread through Synchronized. It also checks how exceptions from task
 * bodies and callbacks become failures, how Then_ chains values, and what happens when tasks
 * outlive the main loop or the process. Cross-thread tests pump a PlainMainLoop with RunUntil
 * under a 30 second limit and record into a mutex-guarded Log, so the order of entries can be
 * compared.
 */
#include "async/Future.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "async/PlainMainLoop.h"
#include "core/ErrorState.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;

// A log that callbacks on any thread may append to.
class Log {
 public:
  void Add(std::string entry) {
    std::lock_guard lock(mutex_);
    entries_.push_back(std::move(entry));
  }
  std::vector<std::string> Entries() const {
    std::lock_guard lock(mutex_);
    return entries_;
  }
  size_t Size() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
  }

 private:
  // Mutable so the const readers can still lock it.
  mutable std::mutex mutex_;
  std::vector<std::string> entries_;
};

// Registers the three callbacks the way every consumer does, logging what runs.
INxFutureRef Watch(const INxFutureRef& future, const std::shared_ptr<Log>& log) {
  return future
      ->OnSuccess([log](const TNxValue& v) {
        // Integer payloads and byte payloads log differently, so tests can tell which kind a
        // future delivered.
        log->Add(v.IsInteger() ? "success " + std::to_string(v.Integer()) : "success " + v.Bytes());
      })
      ->OnFailure([log](const std::string& e) { log->Add("failure " + e); })
      ->OnCompleted([log](const TNxFutureResult& r) {
        log->Add(r.Value ? "completed value" : "completed error");
      });
}

// Both cases settle before any callback exists, so registrations made afterwards on another thread
// must run there, before Watch returns.
TEST(FutureTest, LateRegistrationRunsOnceAtOnceOnTheRegisteringThread) {
  struct Case {
    bool resolve;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {true, {"success 5", "completed value"}},
      {false, {"failure HTTP", "completed error"}},
  };
  for (const auto& c : cases) {
    auto promise = TNxPromise::Create();
    if (c.resolve) {
      promise->Resolve(5);
    } else {
      promise->Reject("HTTP");
    }
    auto log = std::make_shared<Log>();
    std::thread::id ranOn;
    std::thread registrar([&] {
      // The promise is already settled, so Watch's callbacks ran inside Watch. This second
      // OnCompleted also runs at once rather than replacing the first.
      Watch(promise, log)->OnCompleted([&](const TNxFutureResult&) {
        ranOn = std::this_thread::get_id();
      });
      // Everything has run before the registrations returned.
      EXPECT_EQ(log->Entries(), c.expected);
      EXPECT_EQ(ranOn, std::this_thread::get_id());
    });
    registrar.join();
    // A stored callback is released after running: settling again runs nothing more.
    promise->Resolve(6);
    EXPECT_EQ(log->Entries(), c.expected);
  }
}

TEST(FutureTest, SecondRegistrationReplacesTheFirstWhilePending) {
  auto promise = TNxPromise::Create();
  auto first = std::make_shared<int>(0);
  int second = 0;
  promise->OnSuccess([first](const TNxValue&) { ++*first; });
  // While the promise is pending it holds only one callback of each kind, so this OnSuccess takes
  // the first one's slot. A use_count of 1 shows the promise dropped its copy of the first lambda.
  promise->OnSuccess([&](const TNxValue&) { ++second; });
  // The replaced callback was released at once.
  EXPECT_EQ(first.use_count(), 1);
  promise->Resolve(1);
  EXPECT_EQ(*first, 0);
  EXPECT_EQ(second, 1);
}

TEST(FutureTest, SynchronizedResolveWaitsForTheMainThreadCallbacks) {
  PlainMainLoop loop;
  const auto mainId = std::this_thread::get_id();
  auto log = std::make_shared<Log>();
  std::atomic<bool> release{false};
  // The task spins on release so every callback is registered before it resolves. Otherwise the
  // callbacks would run through the late-registration path instead.
  auto future = NxFuture::Async([&, log](const INxPromiseRef& p) {
    while (!release)
      std::this_thread::yield();
    p->Resolve(42);
    log->Add("resolve returned");
  });
  future->Synchronized()
      ->OnSuccess([&, log](const TNxValue& v) {
        EXPECT_EQ(std::this_thread::get_id(), mainId);
        log->Add("success " + std::to_string(v.Integer()));
      })
      ->OnFailure([log](const std::string& e) { log->Add("failure " + e); })
      ->OnCompleted([&, log](const TNxFutureResult&) {
        EXPECT_EQ(std::this_thread::get_id(), mainId);
        log->Add("completed");
      });
  release = true;
  ASSERT_TRUE(loop.RunUntil([&] { return log->Size() == 3; }, 30s));
  // Resolve on the task thread returned only after both main-thread callbacks had run, so its
  // entry comes last.
  EXPECT_EQ(log->Entries(),
            (std::vector<std::string>{"success 42", "completed", "resolve returned"}));
}

TEST(FutureTest, TaskThatSettlesBeforeRegistrationDeliversOnTheMainThread) {
  PlainMainLoop loop;
  std::atomic<bool> settled{false};
  auto future = NxFuture::Async([&](const INxPromiseRef& p) {
    p->Resolve(3);
    settled = true;
  });
  ASSERT_TRUE(loop.RunUntil([&] { return settled.load(); }, 30s));
  auto log = std::make_shared<Log>();
  Watch(future->Synchronized(), log);
  // No pumping is needed: registering on the main thread for an already settled synchronized
  // future runs the callbacks inside the call.
  EXPECT_EQ(log->Entries(), (std::vector<std::string>{"success 3", "completed value"}));
}

TEST(FutureTest, RaisingBodyFailsTheFutureWithItsMessage) {
  struct Case {
    const char* name;
    std::function<void()> raise;
    std::string expected;
  };
  // A std::runtime_error gives its message, EXError(41) gives "41", and anything else gives a
  // fixed message.
  const Case cases[] = {
      {"runtime error", [] { throw std::runtime_error("boom"); }, "failure boom"},
      {"persistence error", [] { throw EXError(41); }, "failure 41"},
      // Not of the general class; a detached thread must still not end the process.
      {"foreign exception", [] { throw 7; }, "failure Unknown exception"},
  };
  PlainMainLoop loop;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto log = std::make_shared<Log>();
    Watch(NxFuture::Async([raise = c.raise](const INxPromiseRef&) { raise(); })->Synchronized(),
          log);
    ASSERT_TRUE(loop.RunUntil([&] { return log->Size() == 2; }, 30s));
    EXPECT_EQ(log->Entries(), (std::vector<std::string>{c.expected, "completed error"}));
  }
}

TEST(FutureTest, RaisingSuccessCallbackOfAnAsyncFutureBecomesItsFailure) {
  PlainMainLoop loop;
  auto log = std::make_shared<Log>();
  std::atomic<bool> release{false};
  auto future = NxFuture::Async([&](const INxPromiseRef& p) {
    while (!release)
      std::this_thread::yield();
    p->Resolve(1);
  });
  // The future is still pending, so this OnSuccess replaces Watch's. That is why the log shows no
  // plain success entry, only the raising callback's.
  Watch(future->Synchronized(), log)->OnSuccess([log](const TNxValue&) {
    log->Add("success raises");
    throw std::runtime_error("bad page state");
  });
  release = true;
  ASSERT_TRUE(loop.RunUntil([&] { return log->Size() == 3; }, 30s));
  EXPECT_EQ(log->Entries(), (std::vector<std::string>{"success raises", "failure bad page state",
                                                      "completed error"}));
}

// A failure callback that raises on the task thread is the consumer's own
// fault; the future keeps the task's error, and the completed callback that
// still runs reports that error, not a made-up one.
TEST(FutureTest, RaisingFailureCallbackKeepsTheTasksError) {
  PlainMainLoop loop;
  auto log = std::make_shared<Log>();
  std::atomic<bool> release{false};
  // There is no Synchronized here, so the callbacks run on the task thread. The loop is pumped
  // only while the test waits for the log.
  auto future = NxFuture::Async([&](const INxPromiseRef&) {
    while (!release)
      std::this_thread::yield();
    throw std::runtime_error("disk full");
  });
  future
      ->OnFailure([log](const std::string& e) {
        log->Add("failure " + e);
        throw std::runtime_error("page gone");
      })
      ->OnCompleted(
          [log](const TNxFutureResult& r) { log->Add("completed " + r.Error.value_or("")); });
  release = true;
  ASSERT_TRUE(loop.RunUntil([&] { return log->Size() == 2; }, 30s));
  EXPECT_EQ(log->Entries(), (std::vector<std::string>{"failure disk full", "completed disk full"}));
  // Registering after settling runs the callback at once with the stored task error, not with the
  // exception the first failure callback raised.
  future->OnFailure([log](const std::string& e) { log->Add("late " + e); });
  EXPECT_EQ(log->Entries().back(), "late disk full");
}

TEST(FutureTest, CallbackExceptionReachesTheTriggerAndLeavesLaterCallbacksStored) {
  auto promise = TNxPromise::Create();
  int completed = 0;
  promise->OnSuccess([](const TNxValue&) { throw std::runtime_error("x"); });
  promise->OnCompleted([&](const TNxFutureResult&) { ++completed; });
  // On a plain promise the callback runs inside Resolve, so its exception propagates to the caller
  // and the completed callback is skipped.
  EXPECT_THROW(promise->Resolve(1), std::runtime_error);
  EXPECT_EQ(completed, 0);
  // The completed callback did not get its turn; the next settling runs it.
  promise->Reject("again");
  EXPECT_EQ(completed, 1);
  // After the Reject the promise holds a failure, so this OnFailure runs during registration and
  // its exception propagates from that call.
  EXPECT_THROW(promise->OnFailure([](const std::string&) { throw std::runtime_error("late"); }),
               std::runtime_error);
}

TEST(FutureTest, AsyncWithInnerFutureTakesItsOutcome) {
  PlainMainLoop loop;
  for (bool succeed : {true, false}) {
    auto inner = TNxPromise::Create();
    auto log = std::make_shared<Log>();
    // This Async overload's body returns a future, and the outer future takes that inner future's
    // outcome. The inner future is settled from another thread while the main thread pumps.
    Watch(NxFuture::Async([inner]() -> INxFutureRef { return inner; })->Synchronized(), log);
    std::thread settler([&] {
      if (succeed) {
        inner->Resolve(9);
      } else {
        inner->Reject("RESTART");
      }
    });
    ASSERT_TRUE(loop.RunUntil([&] { return log->Size() == 2; }, 30s));
    settler.join();
    EXPECT_EQ(log->Entries().front(), succeed ? "success 9" : "failure RESTART");
  }
}

TEST(FutureTest, ThenChainsValuesAndPassesFailuresThrough) {
  auto log = std::make_shared<Log>();
  auto source = TNxPromise::Create();
  auto chained = source
                     ->Then_([](const TNxValue& v) -> INxFutureRef {
                       auto next = TNxPromise::Create();
                       next->Resolve(v.Integer() * 2);
                       return next;
                     })
                     ->Then_([](const INxPromiseRef& p, const TNxValue& v) {
                       p->Resolve("n=" + std::to_string(v.Integer()));
                     });
  Watch(chained, log);
  // Everything here is synchronous. The first continuation doubles 21 to 42 through its own
  // promise, and the second resolves its promise with "n=42".
  source->Resolve(21);
  EXPECT_EQ(log->Entries(), (std::vector<std::string>{"success n=42", "completed value"}));

  struct Case {
    const char* name;
    TNxThenCallback continuation;
    std::function<void(TNxPromise&)> settle;
    std::string expected;
  };
  // Each case is a different way a chain can fail. A source failure skips the continuation, a
  // thrown exception becomes the message, an inner future's failure passes through, and a null
  // future gets a fixed message.
  const Case failures[] = {
      {"source fails", [](const TNxValue&) -> INxFutureRef { return TNxPromise::Create(); },
       [](TNxPromise& s) { s.Reject("HTTP"); }, "failure HTTP"},
      {"continuation raises",
       [](const TNxValue&) -> INxFutureRef { throw std::runtime_error("parse"); },
       [](TNxPromise& s) { s.Resolve(1); }, "failure parse"},
      {"inner future fails",
       [](const TNxValue&) -> INxFutureRef {
         auto f = TNxPromise::Create();
         f->Reject("FAILED disk");
         return f;
       },
       [](TNxPromise& s) { s.Resolve(1); }, "failure FAILED disk"},
      {"no future", [](const TNxValue&) -> INxFutureRef { return nullptr; },
       [](TNxPromise& s) { s.Resolve(1); }, "failure The continuation returned no future"},
  };
  for (const auto& c : failures) {
    SCOPED_TRACE(c.name);
    auto s = TNxPromise::Create();
    auto failLog = std::make_shared<Log>();
    Watch(s->Then_(c.continuation), failLog);
    c.settle(*s);
    EXPECT_EQ(failLog->Entries(), (std::vector<std::string>{c.expected, "completed error"}));
  }
}

TEST(FutureTest, ByteBuffersTravelWithoutCopies) {
  // A string this large is heap-allocated, so moving it keeps its buffer. An unchanged data
  // pointer at the end shows the bytes were not copied through Resolve, the pass-through Then_ or
  // OnSuccess.
  std::string payload(1 << 20, 'p');
  const char* bytes = payload.data();
  auto source = TNxPromise::Create();
  const char* seen = nullptr;
  source->Then_([](const INxPromiseRef& p, const TNxValue& v) { p->Resolve(v); })
      ->OnSuccess([&](const TNxValue& v) { seen = v.Bytes().data(); });
  source->Resolve(std::move(payload));
  EXPECT_EQ(seen, bytes);
}

// A task that outlives the main loop: its settling must not block, its
// callbacks (which would touch the closed window) must not run, and what it
// uses stays alive through its own captured state.
TEST(FutureTest, TaskOutlivingTheMainLoopFinishesWithoutBlocking) {
  struct Shared {
    std::atomic<bool> first{false};
    std::atomic<bool> second{false};
    std::atomic<bool> resolveReturned{false};
    std::atomic<bool> finished{false};
    std::string data = "payload kept alive by the task";
  };
  // The tasks capture Shared by shared_ptr, so the flags and data stay valid after this scope ends
  // while the tasks still run.
  auto shared = std::make_shared<Shared>();
  std::atomic<int> callbacks{0};
  {
    auto loop = std::make_unique<PlainMainLoop>();
    // Settles while the loop is alive but not running: the task waits in the
    // main-thread call until the loop goes away.
    NxFuture::Async([shared](const INxPromiseRef& p) {
      while (!shared->first)
        std::this_thread::yield();
      p->Resolve(shared->data);
      shared->resolveReturned = true;
    })
        ->Synchronized()
        ->OnSuccess([&](const TNxValue&) { ++callbacks; });
    // Settles only after the loop is gone.
    NxFuture::Async([shared](const INxPromiseRef& p) {
      while (!shared->second)
        std::this_thread::yield();
      p->Resolve(shared->data);
      shared->finished = true;
    })
        ->Synchronized()
        ->OnCompleted([&](const TNxFutureResult&) { ++callbacks; });
    shared->first = true;
    // The pause gives the first task time to resolve and wait on the still-alive loop before the
    // loop is destroyed.
    std::this_thread::sleep_for(50ms);
    loop.reset();
  }
  shared->second = true;
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  // The Async tasks are not joined, so the test polls their flags until both have finished or 30
  // seconds have passed.
  while (!(shared->finished && shared->resolveReturned) &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(1ms);
  }
  EXPECT_TRUE(shared->resolveReturned);
  EXPECT_TRUE(shared->finished);
  EXPECT_EQ(callbacks, 0);
}

TEST(FutureDeathTest, ProcessExitsCleanlyWhileTasksStillRun) {
  // The threadsafe style re-runs the test binary for the death-test child, so the child starts its
  // own threads from a fresh process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        {
          PlainMainLoop loop;
          for (int i = 0; i < 4; ++i) {
            NxFuture::Async([](const INxPromiseRef& p) {
              for (int n = 0; n < 1000; ++n) {
                std::this_thread::sleep_for(1ms);
                // Each task keeps posting to the main loop after the loop is destroyed and while
                // std::exit runs, yet the child must still end with code 0.
                MainLoop::PostToMain([] {});
              }
              p->Resolve(1);
            })->Synchronized();
          }
          loop.ProcessPending();
        }
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace velmora
