/*
 * Checks that TXProgress, used through its progress interface, posts the overall position as
 * TXProgressChangedAspect notifications on the observable, with the same share arithmetic as the
 * main progress tree. The fixture's observer checks each sender and records each posted value, so
 * Take can compare and clear them.
 */
#include "async/FilerProgress.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/Events.h"
#include "engine/Observable.h"

namespace velmora {
namespace {

// Without an owning engine the observable delivers posts at once, so the
// notifications can be read right after each change.
class FilerProgressTest : public ::testing::Test {
 protected:
  FilerProgressTest() {
    observable->AddObserver(TXProgressChangedAspect::StaticClass(),
                            TXHandler(this, &seen, [this](IXNotification& n) {
                              EXPECT_EQ(n.GetSender(), &sender);
                              seen.push_back(AspectOf<TXProgressChangedAspect>(n)->Progress);
                            }));
  }
  std::vector<int32_t> Take() { return std::exchange(seen, {}); }

  std::unique_ptr<TXObservable> observable = New<TXObservable>();
  TXObject sender;
  std::vector<int32_t> seen;
};

TEST_F(FilerProgressTest, PostsTheOverallPositionWithTheSameArithmetic) {
  TXProgress root(*observable, &sender);
  TXProgress* first = root.SubProgress(10);
  first->SetPosition(500);
  EXPECT_EQ(Take(), (std::vector<int32_t>{50}));
  TXProgress* second = root.SubProgress(80);
  second->SetPerMille(500);
  // Creating the second step finishes the first at 100 of 1000. Half of the second step's 800-wide
  // span then gives 100 + 400 = 500.
  EXPECT_EQ(Take(), (std::vector<int32_t>{100, 500}));
  // Going back posts nothing, not even back to the step's start.
  second->SetPosition(0);
  EXPECT_TRUE(Take().empty());
  second->SetPosition(5000);
  EXPECT_EQ(Take(), (std::vector<int32_t>{900}));
  TXProgress* third = root.SubProgress(200);
  // The share 200 is taken modulo 128, which gives 72 per cent of 1000.
  EXPECT_EQ(third->Span(), 720);
  root.Finish();
  EXPECT_EQ(Take(), (std::vector<int32_t>{1000}));
  EXPECT_EQ(root.OverallPosition(), 1000);
}

TEST_F(FilerProgressTest, TakesTheFilersPercentagesOnItsCurrentStep) {
  TXProgress root(*observable, &sender);
  IXProgress& step = *root.SubProgress(50);
  step.SetProgress(-5);
  step.SetProgress(50);
  step.SetProgress(300);
  // On a 500-wide step, 50 per cent posts 250, 300 is held to the step's end at 500, and -5 posts
  // nothing.
  EXPECT_EQ(Take(), (std::vector<int32_t>{250, 500}));
}

}  // namespace
}  // namespace velmora
