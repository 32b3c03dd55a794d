#include "async/Progress.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "async/PlainMainLoop.h"
#include "async/ProgressMath.h"

namespace velmora {
namespace {

// A manager wired like a working page: every callback is logged in order,
// and each must arrive on the main thread.
class ProgressTest : public ::testing::Test {
 protected:
  ProgressTest() {
    manager.SetOnText([this](TNxProgressManager&, const std::string& t) { Log("text " + t); });
    manager.SetOnMarquee(
        [this](TNxProgressManager&, bool m) { Log(m ? "marquee on" : "marquee off"); });
    manager.SetOnPosition(
        [this](TNxProgressManager&, int32_t p) { Log("pos " + std::to_string(p)); });
  }

  void Log(std::string entry) {
    EXPECT_EQ(std::this_thread::get_id(), mainId);
    events.push_back(std::move(entry));
  }
  // The events since the last call.
  std::vector<std::string> Take() { return std::exchange(events, {}); }

  const std::thread::id mainId = std::this_thread::get_id();
  PlainMainLoop loop;
  TNxProgressManager manager;
  std::vector<std::string> events;
};

using Events = std::vector<std::string>;

TEST_F(ProgressTest, SharesOfTheRootFoldIntoTheOverallPosition) {
  TNxProgress* root = manager.Start("Downloading");
  EXPECT_EQ(Take(), (Events{"text Downloading", "marquee off"}));
  TNxProgress* first = root->SubProgress(10);
  first->SetPosition(500);
  EXPECT_EQ(Take(), (Events{"pos 50"}));
  TNxProgress* second = root->SubProgressText("Installing", 80);
  // The first step completed on the way.
  EXPECT_EQ(Take(), (Events{"pos 100", "text Installing"}));
  EXPECT_EQ(manager.Current(), second);
  second->SetPosition(500);
  EXPECT_EQ(Take(), (Events{"pos 500"}));
  // Beyond max is clamped to the node's end.
  second->SetPosition(5000);
  EXPECT_EQ(second->Position(), 1000u);
  EXPECT_EQ(Take(), (Events{"pos 900"}));
  // A step that goes back does not move the bar.
  second->SetPosition(100);
  EXPECT_TRUE(Take().empty());
  second->Finish();
  EXPECT_EQ(manager.Current(), root);
  root->Finish();
  EXPECT_EQ(Take(), (Events{"pos 1000"}));
  EXPECT_EQ(manager.Current(), nullptr);
}

TEST_F(ProgressTest, ShareIsTakenModulo128) {
  TNxProgress* root = manager.Start("x");
  root->SetPosition(100);
  TNxProgress* child = root->SubProgress(200);
  EXPECT_EQ(child->Base(), 100);
  EXPECT_EQ(child->Span(), 720);
  EXPECT_EQ(child->EndInParent(), 820);
  child->Finish();
  EXPECT_EQ(manager.Position(), 820);
}

TEST_F(ProgressTest, PercentAndPerMilleRoundHalfToEven) {
  struct Case {
    uint32_t max;
    bool perMille;
    uint32_t value;
    uint32_t position;
  };
  const Case cases[] = {
      {1000, true, 10, 10}, {3, true, 10, 0},  {1000, true, 1500, 1000}, {3, false, 50, 2},
      {1, false, 50, 0},    {5, false, 50, 2}, {7, false, 50, 4},        {1000, false, 255, 1000},
  };
  TNxProgress* root = manager.Start("x");
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.max) + (c.perMille ? " per mille " : " per cent ") +
                 std::to_string(c.value));
    TNxProgress* node = root->SubProgress(10);
    node->SetMax(c.max);
    if (c.perMille) {
      node->SetPerMille(static_cast<uint16_t>(c.value));
    } else {
      node->SetPercent(static_cast<uint8_t>(c.value));
    }
    EXPECT_EQ(node->Position(), c.position);
  }
}

TEST(ProgressMathTest, RoundingGoesToTheEvenNeighbourOnTies) {
  using namespace progress_math;
  static_assert(RoundAdd(0, 1, 2) == 0);
  static_assert(RoundAdd(1, 1, 2) == 2);
  static_assert(RoundAdd(2, 1, 2) == 2);
  static_assert(RoundAdd(0, 3, 2) == 2);
  static_assert(RoundAdd(0, -1, 2) == 0);
  static_assert(RoundAdd(0, -3, 2) == -2);
  static_assert(RoundAdd(0, 2, 3) == 1);
  static_assert(RoundAdd(5, 1, 3) == 5);
  // base 1 + 3 * 1 / 2 = 2.5 rounds to 2, not to 3 as separate rounding would give.
  static_assert(Overall(1, 3, 1, 2) == 2);
  static_assert(Overall(0, INT32_MAX, UINT32_MAX, UINT32_MAX) == INT32_MAX);
  static_assert(ChildSpan(30, 5) == 2);
  static_assert(ChildSpan(10, 5) == 0);
}

TEST_F(ProgressTest, MaxAndCountClampThePosition) {
  TNxProgress* node = manager.Start("x")->SubProgress(100);
  node->SetPosition(800);
  node->SetMax(0);
  EXPECT_EQ(node->Max(), 1000u);
  node->SetMax(500);
  EXPECT_EQ(node->Position(), 500u);
  node->SetCount(0);
  EXPECT_EQ(node->Max(), 500u);
  node->SetCount(10);
  EXPECT_EQ(node->Max(), 10u);
  EXPECT_EQ(node->Position(), 10u);
  node->SetCount(3);
  node->Step();
  EXPECT_EQ(node->Position(), 3u);
}

TEST_F(ProgressTest, SecondStartKeepsThePositionUntilPassedOrReset) {
  TNxProgress* root = manager.Start("first");
  root->SetPosition(400);
  manager.Stop();
  EXPECT_FALSE(manager.Active());
  EXPECT_FALSE(manager.WithCurrent([](TNxProgress& n) { n.SetPosition(900); }));
  Take();
  manager.SetMarquee(true);
  root = manager.Start("first");
  // OnText once even for the same text; no position change to report.
  EXPECT_EQ(Take(), (Events{"text first", "marquee on"}));
  root->SetPosition(300);
  root->SetPosition(400);
  EXPECT_TRUE(Take().empty());
  root->SetPosition(401);
  EXPECT_EQ(Take(), (Events{"pos 401"}));
  root->SetPosition(0);
  root->SetPosition(100);
  EXPECT_EQ(Take(), (Events{"pos 0", "pos 100"}));
}

TEST_F(ProgressTest, ChangesOnATaskThreadArriveOnTheMainThreadInOrder) {
  TNxProgress* root = manager.Start("Setup");
  Take();
  std::thread task([&] {
    // As the package files task does: a child per file, made on the task thread.
    for (int file = 0; file < 3; ++file) {
      TNxProgress* child = root->SubProgressText("file " + std::to_string(file), 20);
      child->SetPerMille(500);
    }
    manager.SetText("task done");
  });
  task.join();
  EXPECT_TRUE(events.empty());
  // A change on the main thread queues behind what the task posted.
  manager.WithCurrent([](TNxProgress& n) { n.SetPerMille(1000); });
  EXPECT_EQ(Take(), (Events{"text file 0", "pos 100", "pos 200", "text file 1", "pos 300",
                            "pos 400", "text file 2", "pos 500", "text task done", "pos 600"}));
  loop.ProcessPending();
  EXPECT_TRUE(events.empty());
}

TEST(ProgressLifetimeTest, CallbacksPostedForAFreedManagerAreDropped) {
  PlainMainLoop loop;
  int calls = 0;
  auto manager = std::make_unique<TNxProgressManager>();
  manager->SetOnPosition([&](TNxProgressManager&, int32_t) { ++calls; });
  TNxProgress* root = manager->Start("x");
  std::thread([root] { root->SetPosition(700); }).join();
  manager.reset();
  loop.ProcessPending();
  EXPECT_EQ(calls, 0);
}

// A worker that reports while the page is freeing the manager: the report is
// made after the manager closed its queue and must never be delivered.
TEST(ProgressLifetimeTest, WorkerReportMadeWhileTheManagerGoesAwayIsDropped) {
  PlainMainLoop loop;
  int calls = 0;
  auto manager = std::make_unique<TNxProgressManager>();
  manager->SetOnPosition([&](TNxProgressManager&, int32_t) { ++calls; });
  manager->Start("x");
  TNxProgressManager* shared = manager.get();
  std::promise<void> holding;
  std::thread worker([&] {
    shared->WithCurrent([&](TNxProgress& node) {
      holding.set_value();
      // The destructor closes the queue at once and then waits for this
      // operation to end; the report below comes after the close.
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      node.SetPosition(700);
    });
  });
  holding.get_future().wait();
  manager.reset();
  worker.join();
  loop.ProcessPending();
  EXPECT_EQ(calls, 0);
}

// A callback may cancel or restart the run while the tree is being walked
// (finishing a step reports a position): the walk ends on the old tree,
// attaches nothing to it, and leaves the manager as the callback did.
TEST(ProgressCancelTest, CallbackStopsOrRestartsWhileAStepIsFinished) {
  enum class Walk { SubProgress, SubProgressText, Finish };
  const struct {
    Walk walk;
    bool restart;
  } cases[] = {{Walk::SubProgress, false},     {Walk::SubProgress, true},
               {Walk::SubProgressText, false}, {Walk::SubProgressText, true},
               {Walk::Finish, false},          {Walk::Finish, true}};
  PlainMainLoop loop;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.walk)) + (c.restart ? " restart" : " stop"));
    TNxProgressManager manager;
    bool armed = false;
    TNxProgress* fresh = nullptr;
    manager.SetOnPosition([&](TNxProgressManager& m, int32_t) {
      if (!std::exchange(armed, false)) return;
      if (c.restart) {
        fresh = m.Start("again");
      } else {
        m.Stop();
      }
    });
    TNxProgress* root = manager.Start("first");
    TNxProgress* step = root->SubProgress(50);
    step->SubProgress(50)->SetPosition(100);
    armed = true;
    switch (c.walk) {
      case Walk::SubProgress:
        EXPECT_EQ(root->SubProgress(30), nullptr);
        break;
      case Walk::SubProgressText:
        EXPECT_EQ(root->SubProgressText("late", 30), nullptr);
        break;
      case Walk::Finish:
        step->Finish();
        break;
    }
    EXPECT_FALSE(armed) << "the callback ran";
    EXPECT_EQ(manager.Root(), fresh);
    EXPECT_EQ(manager.Current(), fresh);
    EXPECT_EQ(manager.Active(), c.restart);
    if (fresh) {
      EXPECT_EQ(fresh->Child(), nullptr);
      EXPECT_EQ(manager.Text(), "again");
    }
  }
}

// The tools have no main loop: callbacks then run on the thread that
// reported, in report order, and nothing waits for a loop that never comes.
TEST(ProgressWithoutLoopTest, CallbacksRunOnTheReportingThread) {
  TNxProgressManager manager;
  std::vector<std::string> events;
  std::vector<std::thread::id> threads;
  manager.SetOnText([&](TNxProgressManager&, const std::string& t) {
    events.push_back("text " + t);
    threads.push_back(std::this_thread::get_id());
  });
  manager.SetOnPosition([&](TNxProgressManager&, int32_t p) {
    events.push_back("pos " + std::to_string(p));
    threads.push_back(std::this_thread::get_id());
  });
  TNxProgress* root = manager.Start("Installing");
  root->SubProgress(50)->SetPosition(500);
  EXPECT_EQ(events, (Events{"text Installing", "pos 250"}));
  EXPECT_EQ(threads, std::vector<std::thread::id>(2, std::this_thread::get_id()));

  std::thread::id workerId;
  std::thread([&] {
    workerId = std::this_thread::get_id();
    manager.WithCurrent([](TNxProgress& node) { node.SetPosition(1000); });
    manager.SetText("done");
  }).join();
  EXPECT_EQ(events, (Events{"text Installing", "pos 250", "pos 500", "text done"}));
  EXPECT_EQ(threads.back(), workerId);
  EXPECT_EQ(threads[2], workerId);
}

}  // namespace
}  // namespace velmora
