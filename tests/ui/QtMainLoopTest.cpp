#include <gtest/gtest.h>

#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "GuiTest.h"
#include "ui/QtMainLoop.h"

namespace velmora {
namespace {

using testing::WaitUntil;

class QtMainLoopTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::GuiApp(); }
};

TEST_F(QtMainLoopTest, PostsFromThreadsRunOnTheMainThreadInTheirOrder) {
  TXQtMainLoop loop;
  const auto mainId = std::this_thread::get_id();
  std::vector<int> seen[2];
  std::atomic<int> offMain{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 2; ++t) {
    threads.emplace_back([&, t] {
      EXPECT_FALSE(MainLoop::OnMainThread());
      for (int i = 0; i < 200; ++i) {
        MainLoop::PostToMain([&, t, i] {
          if (std::this_thread::get_id() != mainId) ++offMain;
          seen[t].push_back(i);
        });
      }
    });
  }
  for (auto& th : threads)
    th.join();
  ASSERT_TRUE(WaitUntil([&] { return seen[0].size() == 200 && seen[1].size() == 200; }));
  EXPECT_EQ(offMain, 0);
  for (auto& s : seen) {
    for (int i = 0; i < 200; ++i)
      ASSERT_EQ(s[static_cast<size_t>(i)], i);
  }
  EXPECT_TRUE(MainLoop::OnMainThread());
}

TEST_F(QtMainLoopTest, InvokeAndWaitReturnsAfterTheMainThreadRanItAndPassesItsException) {
  TXQtMainLoop loop;
  std::atomic<bool> ran{false}, returned{false}, threw{false};
  std::thread worker([&] {
    returned = MainLoop::InvokeOnMain([&] { ran = MainLoop::OnMainThread(); });
    try {
      MainLoop::InvokeOnMain([] { throw std::runtime_error("disk full"); });
    } catch (const std::runtime_error& e) {
      threw = std::string(e.what()) == "disk full";
    }
  });
  ASSERT_TRUE(WaitUntil([&] { return threw.load(); }));
  worker.join();
  EXPECT_TRUE(ran);
  EXPECT_TRUE(returned);
}

TEST_F(QtMainLoopTest, RunEndsWithTheCodeThatAnotherThreadQuitWith) {
  TXQtMainLoop loop;
  std::thread worker;
  QTimer::singleShot(0, [&] { worker = std::thread([&] { loop.Quit(7); }); });
  EXPECT_EQ(loop.Run(), 7);
  worker.join();
}

// A task thread that waits for the main thread must not wait forever once
// the window's loop is gone, and what was queued is released unrun.
TEST_F(QtMainLoopTest, ShutdownReleasesWaitingThreadsAndDropsQueuedWork) {
  auto loop = std::make_unique<TXQtMainLoop>();
  auto token = std::make_shared<int>(0);
  std::weak_ptr<int> watch = token;
  bool ranQueued = false;
  loop->Post([token = std::move(token), &ranQueued] { ranQueued = true; });
  std::atomic<int> answer{-1};
  std::atomic<bool> calling{false};
  std::thread worker([&] {
    calling = true;
    answer = MainLoop::InvokeOnMain([] {}) ? 1 : 0;
  });
  // The worker's call is queued behind the first post (or not yet made);
  // either way it must come back with false once the loop has ended.
  while (!calling)
    std::this_thread::yield();
  loop->Shutdown();
  worker.join();
  EXPECT_EQ(answer, 0);
  EXPECT_FALSE(ranQueued);
  EXPECT_TRUE(watch.expired());
  loop->Post([&] { ranQueued = true; });
  testing::ProcessEvents();
  EXPECT_FALSE(ranQueued);
  loop.reset();
  EXPECT_FALSE(MainLoop::PostToMain([] {}));
  EXPECT_FALSE(MainLoop::InvokeOnMain([] {}));
}

// The loop's owner may simply destroy it, without Shutdown first, while a
// task thread waits for the main thread: that thread must be let go, and the
// destruction must not wait for it forever.
TEST_F(QtMainLoopTest, DestroyingTheLoopReleasesAThreadWaitingForIt) {
  using namespace std::chrono_literals;
  auto loop = std::make_unique<TXQtMainLoop>();
  std::atomic<bool> calling{false};
  std::atomic<int> answer{-1};
  std::thread worker([&] {
    calling = true;
    answer = MainLoop::InvokeOnMain([] {}) ? 1 : 0;
  });
  while (!calling)
    std::this_thread::yield();
  // Gives the worker time to reach its wait (the outcome is the same if not).
  std::this_thread::sleep_for(100ms);
  std::atomic<bool> destroyed{false};
  std::thread watchdog([&] {
    for (int i = 0; i < 200 && !destroyed; ++i)
      std::this_thread::sleep_for(50ms);
    if (destroyed) return;
    std::fputs("destroying the loop hangs while a thread waits for it\n", stderr);
    std::_Exit(1);
  });
  loop.reset();
  destroyed = true;
  watchdog.join();
  worker.join();
  EXPECT_EQ(answer, 0);
}

}  // namespace
}  // namespace velmora
