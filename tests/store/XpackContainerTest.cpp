// The list, verify and compact commands of the xpack binary, run as a user would.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "store/XStream.h"
#include "support/RunTool.h"
#include "support/TempHome.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

// Runs xpack with the blank-separated arguments (the test's paths hold no blanks).
testing::ToolResult Xpack(const std::string& args) {
  std::vector<std::string> argv;
  std::istringstream words(args);
  for (std::string w; words >> w;)
    argv.push_back(w);
  return testing::RunTool(XPACK_BINARY, argv);
}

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
  testing::ToolResult list = Xpack("list " + file);
  EXPECT_EQ(list.ExitCode, 0) << list.Err;
  EXPECT_NE(list.Out.find("group 1 \"Language\""), std::string::npos) << list.Out;
  EXPECT_NE(list.Out.find("record 0 kind -3"), std::string::npos) << list.Out;
  EXPECT_NE(list.Out.find("record 1 kind 2 stored 5"), std::string::npos) << list.Out;
  EXPECT_EQ(list.Out.substr(list.Out.size() - 15), "end chunk seen\n");

  testing::ToolResult verify = Xpack("verify " + file);
  EXPECT_EQ(verify.ExitCode, 0) << verify.Err;

  const std::string out = file + ".compact";
  testing::ToolResult compact = Xpack("compact " + file + " " + out);
  EXPECT_EQ(compact.ExitCode, 0) << compact.Err;
  EXPECT_EQ(testing::ReadFile(out), testing::ReadFile(file));

  // The temporary file of compaction is a fresh one: a file of the user
  // beside the target keeps its content, whether compaction succeeds or not.
  testing::WriteFile(out + ".tmp", "notes of the user");
  compact = Xpack("compact " + file + " " + out);
  EXPECT_EQ(compact.ExitCode, 0) << compact.Err;
  compact = Xpack("compact " + file + " " + out + ".missing/dir");
  EXPECT_EQ(compact.ExitCode, 1);
  EXPECT_EQ(testing::ReadFile(out + ".tmp"), "notes of the user");
}

TEST(XpackContainer, VerifyNamesTheFileAndTheCode) {
  const std::string file = MakeFile("broken.xlg");
  std::string bytes = testing::ReadFile(file);
  // The plain record "words" sits just before the end chunk.
  bytes[bytes.size() - 16 - 2] ^= 0x20;
  testing::WriteFile(file, bytes);
  testing::ToolResult r = Xpack("verify " + file);
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_NE(r.Err.find(file), std::string::npos) << r.Err;
  EXPECT_NE(r.Err.find("error 41"), std::string::npos) << r.Err;

  // Without its end chunk: 47.
  bytes = testing::ReadFile(MakeFile("noend.xlg"));
  bytes.resize(bytes.size() - 16);
  testing::WriteFile(file, bytes);
  r = Xpack("verify " + file);
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_NE(r.Err.find("error 47"), std::string::npos) << r.Err;

  r = Xpack("list " + file + ".missing");
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_NE(r.Err.find(file + ".missing"), std::string::npos) << r.Err;
}

// What a killed append leaves behind the end chunk does not swallow the next
// append: the list shows it.
TEST(XpackContainer, ListShowsAnAppendAfterAnInterruptedOne) {
  const std::string file = MakeFile("undo.log");
  testing::WriteFile(file, testing::ReadFile(file) + "XXGQ" + std::string(40, 'Z'));
  {
    TXQStream c;
    ASSERT_TRUE(c.OpenFileForAppend(ofOpenOrCreate | ofRead | ofWrite, file));
    ASSERT_TRUE(c.AddGroupNamed("B", nullptr));
  }
  testing::ToolResult list = Xpack("list " + file);
  EXPECT_EQ(list.ExitCode, 0) << list.Err;
  EXPECT_NE(list.Out.find("group 2 \"B\""), std::string::npos) << list.Out;
  EXPECT_EQ(list.Out.substr(list.Out.size() - 15), "end chunk seen\n");
}

TEST(XpackContainer, CommandLine) {
  EXPECT_EQ(Xpack("--help").ExitCode, 0);
  EXPECT_NE(Xpack("--help").Out.find("compact IN OUT"), std::string::npos);
  EXPECT_EQ(Xpack("--version").ExitCode, 0);
  EXPECT_EQ(Xpack("").ExitCode, 2);
  EXPECT_EQ(Xpack("frobnicate").ExitCode, 2);
  EXPECT_EQ(Xpack("list").ExitCode, 2);
  const auto help = Xpack("verify --help");
  EXPECT_EQ(help.ExitCode, 0);
  EXPECT_NE(help.Out.find("verify FILE"), std::string::npos) << help.Out;
}

}  // namespace
}  // namespace velmora
