/*
 * Checks TXSpillStream, a stream that keeps its bytes in memory up to the threshold given to its
 * constructor. Once a write or an Expect call goes past that threshold, the bytes move to a file
 * of the stream's own in the temporary folder, and that file is gone once the stream is destroyed.
 * When the temporary folder cannot be written, the error names it.
 */
#include "service/SpillStream.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace velmora {
namespace {

TEST(SpillStream, MovesToAFileOfItsOwnPastTheThresholdAndRemovesIt) {
  std::string file;
  {
    TXSpillStream stream(10);
    stream.WriteBuffer("0123456789", 10);
    EXPECT_FALSE(stream.Spilled());
    // 10 bytes equal the threshold and stay in memory; these 3 more make 13 and force the spill.
    stream.WriteBuffer("abc", 3);
    ASSERT_TRUE(stream.Spilled());
    file = stream.FileName();
    EXPECT_EQ(std::filesystem::path(file).parent_path(), std::filesystem::temp_directory_path());
    EXPECT_EQ(stream.Size(), 13);
    EXPECT_EQ(stream.Position(), 13);
    stream.SetSize(4);  // a download that starts over
    stream.SetPosition(0);
    char bytes[4];
    stream.ReadBuffer(bytes, 4);
    EXPECT_EQ(std::string(bytes, 4), "0123");

    TXSpillStream expected(10);
    expected.Expect(10);
    EXPECT_FALSE(expected.Spilled());
    expected.Expect(11);
    EXPECT_TRUE(expected.Spilled());
    EXPECT_NE(expected.FileName(), file);
  }
  EXPECT_FALSE(std::filesystem::exists(file));
}

TEST(SpillStream, AnUnwritableTemporaryFolderIsNamedInTheError) {
  const std::string folder = std::filesystem::temp_directory_path().string() + "/missing";
  ::setenv("TMPDIR", folder.c_str(), 1);
  TXSpillStream stream(1);
  try {
    stream.WriteBuffer("ab", 2);
    FAIL() << "no error";
  } catch (const EFileStreamError& e) {
    EXPECT_NE(std::string(e.what()).find(folder), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace velmora
