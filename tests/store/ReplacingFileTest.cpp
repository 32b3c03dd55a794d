#include "store/ReplacingFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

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

TEST(ReplacingFile, UnwritableFolderIsAnErrorNamingTheTarget) {
  const std::string target = Tmp("no/such/folder/out.xst").string();
  try {
    TXReplacingFile file(target);
    FAIL() << "no exception";
  } catch (const EFileStreamError& e) {
    EXPECT_EQ(e.FileName(), target);
    EXPECT_NE(std::string(e.what()).find(target), std::string::npos);
  }
}

}  // namespace
}  // namespace velmora
