// The list, verify and compact commands of the xpack binary, run as a user would.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/XStream.h"
#include "support/TempHome.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

struct RunResult {
  // Stays -1 when the process did not exit normally.
  int exit = -1;
  std::string out;
  std::string err;
};

// Runs XPACK_BINARY through the shell with stderr sent to a file in TMPDIR. It reads stdout in
// 4096-byte chunks until fread returns 0. The stderr file is read after pclose, when the process
// has finished writing it.
RunResult Xpack(const std::string& args) {
  const fs::path tmp = std::getenv("TMPDIR");
  const std::string errFile = (tmp / "stderr.txt").string();
  const std::string cmd = std::string(XPACK_BINARY) + " " + args + " 2>" + errFile;
  RunResult r;
  FILE* p = popen(cmd.c_str(), "r");
  std::array<char, 4096> buf{};
  size_t n = 0;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0)
    r.out.append(buf.data(), n);
  const int status = pclose(p);
  // WEXITSTATUS means something only after a normal exit, so a process killed by a signal gives
  // -1.
  r.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.err = testing::ReadFile(errFile);
  return r;
}

// Writes a container with one group, "Language", and one block of two text records: 3000 'p' under
// kind -3, then "words" under kind 2.
std::string MakeFile(const char* name) {
  const std::string path = (fs::path(std::getenv("TMPDIR")) / name).string();
  TXQStream c;
  c.SetIdentity({1, 100, 3, 53, 0, 0, "Language"});
  EXPECT_TRUE(c.OpenFile(ofCreate | ofWrite, path));
  EXPECT_TRUE(c.AddGroupNamed("Language", nullptr));
  EXPECT_TRUE(c.BeginBlockInGroup("Language", 3, false, nullptr, 2));
  EXPECT_TRUE(c.WriteTextRecord(-3, std::string(3000, 'p')));
  EXPECT_TRUE(c.WriteTextRecord(2, "words"));
  EXPECT_TRUE(c.EndBlock());
  return path;
}

TEST(XpackContainer, ListVerifyCompact) {
  const std::string file = MakeFile("lang.xlg");
  RunResult list = Xpack("list " + file);
  EXPECT_EQ(list.exit, 0) << list.err;
  EXPECT_NE(list.out.find("group 1 \"Language\""), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("record 0 kind -3"), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("record 1 kind 2 stored 5"), std::string::npos) << list.out;
  // The listing ends with the 15 characters "end chunk seen\n".
  EXPECT_EQ(list.out.substr(list.out.size() - 15), "end chunk seen\n");

  RunResult verify = Xpack("verify " + file);
  EXPECT_EQ(verify.exit, 0) << verify.err;

  const std::string out = file + ".compact";
  RunResult compact = Xpack("compact " + file + " " + out);
  EXPECT_EQ(compact.exit, 0) << compact.err;
  // Compacting this already compact file reproduces it byte for byte.
  EXPECT_EQ(testing::ReadFile(out), testing::ReadFile(file));

  // The temporary file of compaction is a fresh one: a file of the user
  // beside the target keeps its content, whether compaction succeeds or not.
  testing::WriteFile(out + ".tmp", "notes of the user");
  compact = Xpack("compact " + file + " " + out);
  EXPECT_EQ(compact.exit, 0) << compact.err;
  // A target inside a missing directory makes compact fail with exit 1, and the user's .tmp file
  // is still intact.
  compact = Xpack("compact " + file + " " + out + ".missing/dir");
  EXPECT_EQ(compact.exit, 1);
  EXPECT_EQ(testing::ReadFile(out + ".tmp"), "notes of the user");
}

TEST(XpackContainer, VerifyNamesTheFileAndTheCode) {
  const std::string file = MakeFile("broken.xlg");
  std::string bytes = testing::ReadFile(file);
  // The plain record "words" sits just before the end chunk.
  bytes[bytes.size() - 16 - 2] ^= 0x20;
  testing::WriteFile(file, bytes);
  RunResult r = Xpack("verify " + file);
  EXPECT_EQ(r.exit, 1);
  EXPECT_NE(r.err.find(file), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("error 41"), std::string::npos) << r.err;

  // Without its end chunk: 47.
  bytes = testing::ReadFile(MakeFile("noend.xlg"));
  // Dropping the last 16 bytes removes the end chunk.
  bytes.resize(bytes.size() - 16);
  testing::WriteFile(file, bytes);
  r = Xpack("verify " + file);
  EXPECT_EQ(r.exit, 1);
  EXPECT_NE(r.err.find("error 47"), std::string::npos) << r.err;

  r = Xpack("list " + file + ".missing");
  EXPECT_EQ(r.exit, 1);
  // A missing input gives exit 1 and names the path on stderr.
  EXPECT_NE(r.err.find(file + ".missing"), std::string::npos) << r.err;
}

TEST(XpackContainer, CommandLine) {
  EXPECT_EQ(Xpack("--help").exit, 0);
  EXPECT_NE(Xpack("--help").out.find("compact IN OUT"), std::string::npos);
  EXPECT_EQ(Xpack("--version").exit, 0);
  // Exit 2 covers no command, an unknown command and a command without its file.
  EXPECT_EQ(Xpack("").exit, 2);
  EXPECT_EQ(Xpack("frobnicate").exit, 2);
  EXPECT_EQ(Xpack("list").exit, 2);
}

}  // namespace
}  // namespace velmora
