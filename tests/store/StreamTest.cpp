#include "store/Stream.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/TempHome.h"

namespace velmora {
namespace {

std::string TempPath(const char* name) {
  return (std::filesystem::path(std::getenv("TMPDIR")) / name).string();
}

TEST(MemoryStream, ReadWriteSeekAndSize) {
  TMemoryStream s;
  s.WriteBuffer("hello world", 11);
  EXPECT_EQ(s.Size(), 11);
  s.SetPosition(6);
  char buf[16] = {};
  EXPECT_EQ(s.Read(buf, 16), 5);
  EXPECT_EQ(std::string(buf, 5), "world");
  EXPECT_EQ(s.Seek(-5, TSeekOrigin::soEnd), 6);
  s.SetSize(3);
  EXPECT_EQ(s.Position(), 3);
  EXPECT_EQ(s.ToString(), "hel");
  // Writing beyond the end fills the gap with zeros.
  s.SetPosition(5);
  s.WriteBuffer("x", 1);
  EXPECT_EQ(s.ToString(), std::string("hel\0\0x", 6));
  s.SetPosition(0);
  EXPECT_THROW(s.ReadBuffer(buf, 7), EStreamError);
  EXPECT_THROW(s.Seek(-1, TSeekOrigin::soBeginning), EStreamError);
}

TEST(FileStream, CreateReopenAndResize) {
  const std::string path = TempPath("data.bin");
  {
    TFileStream f(path, TFileMode::fmCreate);
    f.WriteBuffer("abcdef", 6);
    f.SetPosition(1);
    char c = 0;
    f.ReadBuffer(&c, 1);
    EXPECT_EQ(c, 'b');
    // A write after a read lands at the current position.
    f.WriteBuffer("X", 1);
    EXPECT_EQ(f.Size(), 6);
    f.SetSize(4);
    EXPECT_EQ(f.Size(), 4);
  }
  EXPECT_EQ(testing::ReadFile(path), "abXd");
  TFileStream r(path, TFileMode::fmOpenRead);
  EXPECT_THROW(r.WriteBuffer("z", 1), EFileStreamError);
  TMemoryStream m;
  m.CopyFrom(r, 4);
  EXPECT_EQ(m.ToString(), "abXd");
  EXPECT_THROW(m.CopyFrom(r, 1), EStreamError);
}

TEST(FileStream, ErrorsNameTheFile) {
  const std::string path = TempPath("missing/file.bin");
  try {
    TFileStream f(path, TFileMode::fmOpenRead);
    FAIL() << "opened a missing file";
  } catch (const EFileStreamError& e) {
    EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    EXPECT_EQ(e.FileName(), path);
    EXPECT_NE(e.SysError(), 0);
  }
}

}  // namespace
}  // namespace velmora
