/*
 * Tests the per-thread error record. SetError keeps the first code until the record is cleared or
 * overwritten, and its raise flag throws EXError carrying the kept code. The CheckResult variants
 * turn a boolean outcome into a recorded code. A closed record answers 3 and ignores writes.
 */
#include "core/ErrorState.h"

#include <gtest/gtest.h>

#include <barrier>
#include <thread>

namespace velmora {
namespace {

TEST(ErrorState, KeepFirstKeepsTheFirstCodeAndRaisesIt) {
  ClearError();
  SetError(41);
  try {
    // 44 is dropped because 41 is already held, and the exception carries 41.
    SetError(44, 0, "ignored", true);
    FAIL() << "no exception";
  } catch (const EXError& e) {
    EXPECT_STREQ(e.what(), "41");
    EXPECT_EQ(e.Code(), 41);
  }
  EXPECT_EQ(LastErrorCode(), 41);
  // Overwrite replaces the held code and also stores the extra value and the text.
  SetErrorOverwrite(44, 2, "file.bin");
  EXPECT_EQ(LastErrorCode(), 44);
  EXPECT_EQ(LastErrorText(), "file.bin");
  EXPECT_EQ(LastErrorData().Extra, 2);
}

TEST(ErrorState, CheckResultVariants) {
  ClearError();
  EXPECT_TRUE(CheckResult(true, 45));
  EXPECT_EQ(LastErrorCode(), 0);
  EXPECT_FALSE(CheckResult(false, 45));
  // A second failure keeps the first code, 45.
  EXPECT_FALSE(CheckResult(false, 46));
  EXPECT_EQ(LastErrorCode(), 45);
  // CheckResultClear replaces the code on failure and clears it on success.
  EXPECT_FALSE(CheckResultClear(false, 46));
  EXPECT_EQ(LastErrorCode(), 46);
  EXPECT_TRUE(CheckResultClear(true, 46));
  EXPECT_EQ(LastErrorCode(), 0);
  EXPECT_THROW(CheckResultClear(false, 42, 0, true), EXError);
}

TEST(ErrorState, RaiseLastErrorReportsUnknownWhenEmpty) {
  ClearError();
  try {
    RaiseLastError();
    ADD_FAILURE() << "RaiseLastError returned without raising";
  } catch (const EXError& e) {
    // When nothing is recorded, the exception carries code 3.
    EXPECT_EQ(e.Code(), 3);
  }
}

TEST(ErrorState, ClosedStateAnswersThreeAndIgnoresWrites) {
  ClearError();
  CloseErrorState();
  SetError(41, 0, {}, false);
  EXPECT_EQ(LastErrorCode(), 3);
  ReopenErrorState();
  EXPECT_EQ(LastErrorCode(), 0);
}

TEST(ErrorState, EveryThreadHasItsOwnRecord) {
  ClearError();
  SetError(41);
  // Both workers meet at i == 500, so their records are certainly in use at the same time.
  std::barrier sync(2);
  auto worker = [&](int32_t code, int32_t* seen) {
    EXPECT_EQ(LastErrorCode(), 0);  // a fresh thread starts clean
    for (int i = 0; i < 1000; ++i) {
      ClearError();
      SetError(code, i);
      if (i == 500) sync.arrive_and_wait();
      // Any foreign code a worker sees is kept for the checks after the join.
      if (LastErrorCode() != code) *seen = LastErrorCode();
    }
  };
  int32_t seenA = 0, seenB = 0;
  std::thread a(worker, 44, &seenA), b(worker, 45, &seenB);
  a.join();
  b.join();
  EXPECT_EQ(seenA, 0);
  EXPECT_EQ(seenB, 0);
  // The workers' writes leave the main thread's 41 untouched.
  EXPECT_EQ(LastErrorCode(), 41);
}

}  // namespace
}  // namespace velmora
