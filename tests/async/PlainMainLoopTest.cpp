#include "async/PlainMainLoop.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace velmora {
namespace {

// The last reference to shared state often dies with a posted procedure, and
// its destructor may post again (a notification's owner, a page's helper).
TEST(PlainMainLoopTest, CapturedStateMayPostWhenItDiesAfterRunning) {
  PlainMainLoop loop;
  std::vector<int> ran;
  struct PostsOnDestruction {
    explicit PostsOnDestruction(std::vector<int>* r) : ran(r) {}
    ~PostsOnDestruction() {
      MainLoop::PostToMain([r = ran] { r->push_back(2); });
    }
    std::vector<int>* ran;
  };
  loop.Post([state = std::make_shared<PostsOnDestruction>(&ran), &ran] { ran.push_back(1); });
  loop.ProcessPending();
  EXPECT_EQ(ran, (std::vector<int>{1, 2}));
}

// A loop that goes away leaves a loop installed after it in place.
TEST(PlainMainLoopTest, OnlyTheCurrentLoopUninstallsItself) {
  auto first = std::make_unique<PlainMainLoop>();
  PlainMainLoop second;
  first.reset();
  bool ran = false;
  EXPECT_TRUE(MainLoop::InvokeOnMain([&] { ran = true; }));
  EXPECT_TRUE(ran);
}

}  // namespace
}  // namespace velmora
