// Entry point of every test binary: each test runs with HOME, the XDG folders
// and TMPDIR inside a fresh temporary folder, so no test touches the real home.
#include <gtest/gtest.h>

#include "support/TempHome.h"

namespace {
class FreshHomeListener : public testing::EmptyTestEventListener {
  void OnTestStart(const testing::TestInfo&) override { home_.emplace(); }
  void OnTestEnd(const testing::TestInfo&) override { home_.reset(); }
  std::optional<velmora::testing::TempHome> home_;
};
}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  testing::UnitTest::GetInstance()->listeners().Append(new FreshHomeListener);
  return RUN_ALL_TESTS();
}
