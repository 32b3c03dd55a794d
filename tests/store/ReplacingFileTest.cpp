/*
 * Tests TXReplacingFile, which writes a sibling of the target and puts it in place only on Commit.
 * Until then the target keeps its old content, and it keeps its permissions after. An object
 * destroyed without Commit leaves the old file and no sibling. Concurrent writers do not mix their
 * output. A folder that does not exist throws EFileStreamError naming the target.
 */
#include "store/ReplacingFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/TempHome.h"

namespace velmora {
namespace {
namespace fs = std::filesystem;

fs::path Tmp(const char* name) {
  return fs::path(std::getenv("TMPDIR")) / name;
}

size_t FilesIn(const fs::path& dir) {
  return static_cast<size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

TEST(ReplacingFile, ReplacesOnlyOnCommitAndKeepsPermissions) {
  const fs::path target = Tmp("settings.xst");
  testing::WriteFile(target, "old");
  fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read,
                  fs::perm_options::replace);
  {
    TXReplacingFile file(target.string());
    file.Stream().WriteBuffer("new", 3);
    EXPECT_EQ(testing::ReadFile(target), "old");  // untouched until committed
    file.Commit();
  }
  EXPECT_EQ(testing::ReadFile(target), "new");
  EXPECT_EQ(fs::status(target).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  // Every entry in TMPDIR is counted, so 1 means the target is all that is left; no sibling
  // remains.
  EXPECT_EQ(FilesIn(target.parent_path()), 1u);
}

TEST(ReplacingFile, AbandonedWriteLeavesThePreviousFileAndNoLeftovers) {
  const fs::path target = Tmp("package.xpk");
  testing::WriteFile(target, "previous");
  {
    TXReplacingFile file(target.string());
    file.Stream().WriteBuffer("half", 4);
  }
  EXPECT_EQ(testing::ReadFile(target), "previous");
  EXPECT_EQ(FilesIn(target.parent_path()), 1u);
}

// Writers on several threads (an install writes files while the package is
// read ahead) each get a sibling of their own; the target ends up whole.
TEST(ReplacingFile, ConcurrentWritersEachGetTheirOwnSibling) {
  const fs::path target = Tmp("shared.txt");
  std::vector<std::thread> writers;
  for (int t = 0; t < 4; ++t) {
    writers.emplace_back([&target, t] {
      const std::string text(1000, static_cast<char>('a' + t));
      for (int i = 0; i < 25; ++i) {
        TXReplacingFile file(target.string());
        file.Stream().WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
        file.Commit();
      }
    });
  }
  for (std::thread& writer : writers)
    writer.join();
  const std::string result = testing::ReadFile(target);
  ASSERT_EQ(result.size(), 1000u);
  // Every byte equals the first, so the 1000 bytes of one writer's commit ended up whole; a mix of
  // 'a' to 'd' would fail.
  EXPECT_EQ(result, std::string(1000, result[0]));
  EXPECT_EQ(FilesIn(target.parent_path()), 1u);
}

TEST(ReplacingFile, UnwritableFolderIsAnErrorNamingTheTarget) {
  const std::string target = Tmp("no/such/folder/out.xst").string();
  try {
    TXReplacingFile file(target);
    FAIL() << "no exception";
  } catch (const EFileStreamError& e) {
    // The exception carries the path both in FileName and in its message.
    EXPECT_EQ(e.FileName(), target);
    EXPECT_NE(std::string(e.what()).find(target), std::string::npos);
  }
}

}  // namespace
}  // namespace velmora
