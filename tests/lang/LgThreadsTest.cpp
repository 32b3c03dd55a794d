#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "LangFiles.h"
#include "lang/LgTable.h"

namespace velmora {
namespace {

// The install run formats its messages on its worker thread while the main
// thread owns the table; a lookup must see a whole text or none.
TEST(LgThreadsTest, LookupsOnOtherThreadsWhileTheMainThreadReloads) {
  testing::ResetProcessLanguage();
  ProcessLg().NotifyFlag = false;
  const std::string words = "00000001=9\r\n86002EE5=The file %s could not be written.\r\n";
  std::atomic<bool> stop{false};
  std::atomic<int> torn{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 2; ++t) {
    readers.emplace_back([&] {
      while (!stop.load()) {
        const std::string text = LgFormat(0x86002EE5, {"a.txt"});
        if (!text.empty() && text != "The file a.txt could not be written.") ++torn;
        const uint32_t id = LgTableID();
        if (id != 9 && id != 0) ++torn;
      }
    });
  }
  for (int i = 0; i < 200; ++i) {
    ProcessLg().ClearData();
    TMemoryStream stream = testing::StreamOf(words);
    ProcessLg().LoadWords(stream, true);
  }
  stop = true;
  for (std::thread& t : readers)
    t.join();
  EXPECT_EQ(torn.load(), 0);
  testing::ResetProcessLanguage();
}

}  // namespace
}  // namespace velmora
