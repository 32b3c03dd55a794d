/*
 * Tests the engine that carries notifications from observables to their observers, delivering
 * posts on the thread that runs the main loop and sends on the sending thread. Each test builds a
 * PlainMainLoop (or none), a TXEngine and a TXObservable owned by it, and subscribes a Delivery
 * recorder through AddObserverAll. It then posts or sends progress notifications and checks which
 * values arrived, in what order, on which thread, and how many loop passes that took. Other cases
 * free the engine with work still queued or in the middle of a delivery, drop wake-ups through
 * loops that end, and check the application engine's once-per-process termination notice.
 */
#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "EngineTestSupport.h"
#include "async/PlainMainLoop.h"
#include "engine/AppEngine.h"
#include "engine/Engine.h"

namespace velmora {
namespace {

using testing::Fn;

// Records progress values and the threads that delivered them.
struct Delivery {
  // Guards both vectors: handlers may run on a worker (during Send) or on the loop thread, and the
  // RunUntil predicate reads Values while posts are still arriving.
  std::mutex Mutex;
  std::vector<int32_t> Values;
  std::vector<std::thread::id> Threads;

  // The handler is keyed by this Delivery through Fn; each call appends the progress value and the
  // id of the thread that delivered it, under the lock.
  TXHandler Handler() {
    return Fn(this, [this](IXNotification& n) {
      std::lock_guard lock(Mutex);
      Values.push_back(AspectOf<TXProgressChangedAspect>(n)->Progress);
      Threads.push_back(std::this_thread::get_id());
    });
  }
};

// A progress notification with no sender; the tests tell deliveries apart only by this value.
XRef<IXNotification> Progress(int32_t value) {
  return Notification<TXProgressChangedAspect>(nullptr, value);
}

TEST(EngineTest, PostsFromAnotherThreadArriveInOnePassInOrder) {
  PlainMainLoop loop;
  auto engine = New<TXEngine>();
  auto observable = New<TXObservable>(engine.get());
  Delivery delivered;
  observable->AddObserverAll(delivered.Handler());

  // The worker posts 1, 2 and 3 and is joined before the loop runs, so all three are waiting when
  // ProcessPending starts.
  std::thread worker([&] {
    for (int32_t i = 1; i <= 3; ++i)
      observable->Post(Progress(i));
  });
  worker.join();
  EXPECT_TRUE(delivered.Values.empty()) << "nothing before the loop runs";

  // Three posts but one pass: the expected return of 1 means the surplus wake-ups did not each run
  // a pass, and the one pass drained the whole queue.
  EXPECT_EQ(loop.ProcessPending(), 1u) << "surplus wake-ups collapse into one pass";
  EXPECT_EQ(delivered.Values, (std::vector<int32_t>{1, 2, 3}));
  // Posted from the worker, delivered on this thread, which ran the loop.
  EXPECT_EQ(delivered.Threads, std::vector<std::thread::id>(3, std::this_thread::get_id()));

  observable->Post(Progress(4));
  EXPECT_EQ(loop.ProcessPending(), 1u) << "a later post wakes the engine again";
  EXPECT_EQ(delivered.Values.back(), 4);
}

TEST(EngineTest, ManyThreadsPostingWhileTheLoopRuns) {
  PlainMainLoop loop;
  auto engine = New<TXEngine>();
  auto observable = New<TXObservable>(engine.get());
  Delivery delivered;
  observable->AddObserverAll(delivered.Handler());

  // 4 threads × 200 posts = 800 values; thread t posts t*200 to t*200+199, so v / 200 names the
  // posting thread.
  constexpr int32_t kThreads = 4;
  constexpr int32_t kPosts = 200;
  std::vector<std::thread> workers;
  for (int32_t t = 0; t < kThreads; ++t) {
    workers.emplace_back([&, t] {
      for (int32_t i = 0; i < kPosts; ++i)
        observable->Post(Progress(t * kPosts + i));
    });
  }
  // Runs the loop while the workers are still posting, until all 800 have arrived or 30 seconds
  // pass; the predicate takes the lock because the handler writes Values.
  const bool all = loop.RunUntil(
      [&] {
        std::lock_guard lock(delivered.Mutex);
        return delivered.Values.size() == size_t{kThreads * kPosts};
      },
      std::chrono::seconds(30));
  for (auto& w : workers)
    w.join();
  // Runs any wake-up still pending after the workers are joined, before the checks.
  loop.ProcessPending();
  ASSERT_TRUE(all);
  ASSERT_EQ(delivered.Values.size(), size_t{kThreads * kPosts});
  // Each thread's posts arrive in the order they were posted.
  std::vector<int32_t> last(kThreads, -1);
  // Values of different threads may interleave, but each thread's values must rise: for v = 205,
  // last[1] must be below 205 and then becomes 205.
  for (int32_t v : delivered.Values) {
    EXPECT_GT(v, last[static_cast<size_t>(v / kPosts)]);
    last[static_cast<size_t>(v / kPosts)] = v;
  }
}

TEST(EngineTest, SendOnAWorkerDeliversWaitingPostsThereFirst) {
  PlainMainLoop loop;
  auto engine = New<TXEngine>();
  auto observable = New<TXObservable>(engine.get());
  Delivery delivered;
  observable->AddObserverAll(delivered.Handler());

  // Stays queued: no loop pass runs before the worker's Send.
  observable->Post(Progress(1));
  std::thread::id workerId;
  std::thread worker([&] {
    workerId = std::this_thread::get_id();
    // Send on the worker first delivers the waiting post 1, then its own 2, both on the worker
    // thread.
    observable->Send(Progress(2));
  });
  worker.join();
  EXPECT_EQ(delivered.Values, (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(delivered.Threads, std::vector<std::thread::id>(2, workerId));
  // The wake-up requested by the earlier post still runs, but the queue is already empty.
  loop.ProcessPending();
  EXPECT_EQ(delivered.Values.size(), 2u) << "the pending wake-up finds nothing left";
}

TEST(EngineTest, EngineDestroyedWithWakeUpPending) {
  PlainMainLoop loop;
  Delivery delivered;
  {
    auto engine = New<TXEngine>();
    auto observable = New<TXObservable>(engine.get());
    observable->AddObserverAll(delivered.Handler());
    // One post from another thread requests a wake-up; the second goes straight into the engine's
    // queue. Both objects are freed at the end of the block with the wake-up still pending.
    std::thread([&] { observable->Post(Progress(1)); }).join();
    engine->Post(observable.get(), XRef<IXMessage>(Progress(2)));
  }
  // The pending wake-up still runs as one pass but must deliver nothing, since its engine is gone.
  EXPECT_EQ(loop.ProcessPending(), 1u);
  EXPECT_TRUE(delivered.Values.empty());
}

// The wizard's shut-down frees its engine from inside a handler of a
// notification that the engine is delivering; the processing pass must end
// without touching the freed engine.
TEST(EngineTest, HandlerThatFreesTheEngineDuringSendEndsThePass) {
  // This unique_ptr is the engine's only owner; the second observer detaches the window from it
  // and resets it when progress 1 arrives.
  auto engine = New<TXEngine>();
  auto window = New<TXObservable>(engine.get());
  Delivery delivered;
  window->AddObserverAll(delivered.Handler());
  window->AddObserverAll(Fn(&engine, [&](IXNotification& n) {
    if (AspectOf<TXProgressChangedAspect>(n)->Progress != 1) return;
    window->SetOwner(nullptr);
    engine.reset();
  }));
  // Queued behind the send's own message: no loop runs it first.
  engine->Post(window.get(), XRef<IXMessage>(Progress(2)));
  // Send first delivers the queued 2, then its own 1, whose handler frees the engine; the pass
  // must stop there, leaving the order {2, 1} and engine null.
  window->Send(Progress(1));
  EXPECT_EQ(engine, nullptr);
  EXPECT_EQ(delivered.Values, (std::vector<int32_t>{2, 1}));
}

TEST(EngineTest, PostWithoutMainLoopStaysQueued) {
  auto engine = New<TXEngine>();
  auto observable = New<TXObservable>(engine.get());
  Delivery delivered;
  observable->AddObserverAll(delivered.Handler());
  // No loop exists yet, so the post just waits in the engine's queue.
  observable->Post(Progress(1));
  EXPECT_EQ(engine->Queue().Count(), 1u);

  PlainMainLoop loop;
  observable->Post(Progress(2));
  // With a loop present, the next post wakes the engine, and its one pass delivers the older post
  // and the new one in order.
  EXPECT_EQ(loop.ProcessPending(), 1u);
  EXPECT_EQ(delivered.Values, (std::vector<int32_t>{1, 2}));
}

// The application engine outlives loops: a wake-up that a loop drops without
// running it (the loop ended or went away first) must not keep the engine
// from waking again.
TEST(EngineTest, WakeUpDroppedByAnEndedLoopDoesNotSilenceTheEngine) {
  auto engine = New<TXEngine>();
  auto observable = New<TXObservable>(engine.get());
  Delivery delivered;
  observable->AddObserverAll(delivered.Handler());
  {
    // A loop shut down before the post drops the wake-up without running it; the notification
    // stays queued.
    PlainMainLoop first;
    first.Shutdown();
    observable->Post(Progress(1));
  }
  {
    // This loop is destroyed before it runs anything, dropping the second wake-up too.
    PlainMainLoop second;
    observable->Post(Progress(2));
  }
  PlainMainLoop third;
  observable->Post(Progress(3));
  // The third loop's single pass delivers all three, so neither dropped wake-up stopped the engine
  // from waking again.
  EXPECT_EQ(third.ProcessPending(), 1u);
  EXPECT_EQ(delivered.Values, (std::vector<int32_t>{1, 2, 3}));
}

TEST(EngineTest, AppEngineSendsTerminatedOnceAndTimeChanges) {
  // Creating an app engine makes it the current one; resetting it sets Current back to null.
  auto app = New<TXAppEngine>();
  EXPECT_EQ(TXAppEngine::Current(), app.get());
  int terminated = 0;
  int timeChanged = 0;
  app->AddObserver(TXAppTerminatedAspect::StaticClass(), Fn(&terminated, [&](IXNotification& n) {
                     EXPECT_EQ(n.GetSender(), app.get());
                     ++terminated;
                   }));
  app->AddObserver(TXSystemAspect::StaticClass(),
                   Fn(&timeChanged, [&](IXNotification&) { ++timeChanged; }));

  // Only the first Terminate returns true and notifies; the second is refused.
  EXPECT_TRUE(app->Terminate());
  EXPECT_FALSE(app->Terminate());
  app.reset();
  EXPECT_EQ(TXAppEngine::Current(), nullptr);

  auto second = New<TXAppEngine>();
  second->AddObserver(TXAppTerminatedAspect::StaticClass(),
                      Fn(&terminated, [&](IXNotification&) { ++terminated; }));
  // The fresh engine's Terminate is refused too, and its observer never fires: terminated stays at
  // the first engine's 1.
  EXPECT_FALSE(second->Terminate()) << "once per process, not per engine";
  EXPECT_EQ(terminated, 1);

  second->AddObserver(TXSystemAspect::StaticClass(),
                      Fn(&timeChanged, [&](IXNotification&) { ++timeChanged; }));
  // TimeChanged reaches TXSystemAspect observers; the first engine's observer went with that
  // engine, so the count is exactly 1.
  second->TimeChanged();
  EXPECT_EQ(timeChanged, 1);
}

}  // namespace
}  // namespace velmora
