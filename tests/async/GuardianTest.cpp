/*
 * Tests TNxGuardian, which runs queued procedures on the main thread. Entries queued from another
 * thread wait for the loop and run in queue order, while entries queued on the main thread run at
 * once. After Revoke none of them run, whether they were queued before or after it. Pending
 * entries keep the guardian alive after the caller drops its reference.
 */
#include "async/Guardian.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "async/PlainMainLoop.h"

namespace velmora {
namespace {

TEST(GuardianTest, EntriesFromATaskRunInOrderOnTheMainThread) {
  PlainMainLoop loop;
  const auto mainId = std::this_thread::get_id();
  std::vector<int> ran;
  INxGuardianRef guardian = TNxGuardian::Create();
  std::thread task([guardian, &ran, mainId] {
    for (int i = 0; i < 3; ++i) {
      guardian->Queue([&ran, i, mainId] {
        EXPECT_EQ(std::this_thread::get_id(), mainId);
        ran.push_back(i);
      });
    }
  });
  task.join();
  // The page lets go of its reference; the entries keep the guardian alive.
  guardian.reset();
  EXPECT_TRUE(ran.empty());
  loop.ProcessPending();
  EXPECT_EQ(ran, (std::vector<int>{0, 1, 2}));
}

TEST(GuardianTest, RevokedGuardianDropsEntriesPostedBeforeAndAfter) {
  PlainMainLoop loop;
  int ran = 0;
  auto guardian = TNxGuardian::Create();
  std::thread([guardian, &ran] { guardian->Queue([&ran] { ++ran; }); }).join();
  guardian->Revoke();
  EXPECT_TRUE(guardian->IsRevoked());
  std::thread([guardian, &ran] { guardian->Queue([&ran] { ++ran; }); }).join();
  // ProcessPending still counts both posts; the revoked guardian drops each entry when it comes
  // up.
  EXPECT_EQ(loop.ProcessPending(), 2u);
  EXPECT_EQ(ran, 0);
}

TEST(GuardianTest, QueueOnTheMainThreadRunsAtOnceUnlessRevoked) {
  PlainMainLoop loop;
  int ran = 0;
  auto guardian = TNxGuardian::Create();
  guardian->Queue([&] { ++ran; });
  EXPECT_EQ(ran, 1);
  guardian->Revoke();
  guardian->Queue([&] { ++ran; });
  EXPECT_EQ(ran, 1);
  // Nothing was posted: a Queue call on the main thread after Revoke is dropped outright.
  EXPECT_EQ(loop.ProcessPending(), 0u);
}

}  // namespace
}  // namespace velmora
