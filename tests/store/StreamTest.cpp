#include "store/Stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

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

// The file stream against the memory stream, which holds the same bytes:
// every answer and the bytes must agree through reads, writes, seeks inside
// and outside what was read ahead, size changes and writes past the end.
TEST(FileStream, AgreesWithAMemoryStreamThroughMixedOperations) {
  const std::string path = TempPath("mixed.bin");
  TFileStream file(path, TFileMode::fmCreate);
  TMemoryStream memory;
  std::mt19937 random(7);
  const auto pick = [&](int64_t limit) {
    return std::uniform_int_distribution<int64_t>(0, limit)(random);
  };
  std::vector<uint8_t> bytes(40000);
  std::vector<uint8_t> fromFile(40000);
  std::vector<uint8_t> fromMemory(40000);
  for (int step = 0; step < 3000; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    const int64_t size = memory.Size();
    switch (pick(6)) {
      case 0: {  // write, sometimes past the end
        const int64_t n = pick(step % 50 == 0 ? 20000 : 300);
        for (int64_t i = 0; i < n; ++i)
          bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(random());
        ASSERT_EQ(file.Write(bytes.data(), n), memory.Write(bytes.data(), n));
        break;
      }
      case 1:
      case 2: {  // read, small or across the read-ahead
        const int64_t n = pick(step % 7 == 0 ? 20000 : 64);
        const int64_t got = file.Read(fromFile.data(), n);
        ASSERT_EQ(got, memory.Read(fromMemory.data(), n));
        ASSERT_TRUE(std::equal(fromFile.begin(), fromFile.begin() + got, fromMemory.begin()));
        break;
      }
      case 3:  // near the position: mostly inside the read-ahead
        if (const int64_t to = memory.Position() + pick(200) - 100; to >= 0) {
          ASSERT_EQ(file.Seek(to, TSeekOrigin::soBeginning),
                    memory.Seek(to, TSeekOrigin::soBeginning));
        }
        break;
      case 4: {
        const TSeekOrigin origin = static_cast<TSeekOrigin>(pick(2));
        const int64_t base = origin == TSeekOrigin::soBeginning ? 0
                             : origin == TSeekOrigin::soCurrent ? memory.Position()
                                                                : size;
        const int64_t offset = pick(size + 10) - base;
        ASSERT_EQ(file.Seek(offset, origin), memory.Seek(offset, origin));
        break;
      }
      case 5:
        if (step % 10 == 0) {
          const int64_t to = pick(size + 100);
          file.SetSize(to);
          memory.SetSize(to);
        }
        break;
      default:
        break;
    }
    ASSERT_EQ(file.Position(), memory.Position());
    ASSERT_EQ(file.Size(), memory.Size());
  }
  file.Flush();
  EXPECT_EQ(testing::ReadFile(path), memory.ToString());
}

// Reading the header of a record and then its body seeks back and forth a
// few bytes at a time; inside what was read ahead that costs no read.
TEST(FileStream, SeeksWithinTheReadAheadDoNotReadAgain) {
  const std::string path = TempPath("headers.bin");
  testing::WriteFile(path, std::string(4096, 'h'));
  const auto reads = [] {
    std::ifstream io("/proc/self/io");
    std::string name;
    int64_t value = 0;
    while (io >> name >> value) {
      if (name == "syscr:") return value;
    }
    return int64_t{-1};
  };
  TFileStream file(path, TFileMode::fmOpenRead);
  char header[16];
  const int64_t before = reads();
  if (before < 0) GTEST_SKIP() << "no read count in /proc/self/io";
  for (int64_t at = 0; at < 4000; at += 16) {
    file.SetPosition(at);
    file.ReadBuffer(header, 16);
    file.SetPosition(at);
    file.ReadBuffer(header, 8);
    EXPECT_EQ(file.Position(), at + 8);
    EXPECT_EQ(file.Size(), 4096);
  }
  EXPECT_LT(reads() - before, 10);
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
