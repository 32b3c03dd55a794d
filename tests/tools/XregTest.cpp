#include <gtest/gtest.h>

#include "support/RunTool.h"

namespace velmora {
namespace {

using testing::RunTool;

testing::ToolResult Xreg(const std::vector<std::string>& args) {
  return RunTool(XREG_BINARY, args);
}

TEST(Xreg, SetQueryExportDelete) {
  const std::string key = R"(HKCU\Software\Velmora\Test)";
  EXPECT_EQ(Xreg({"set", key, "Greeting", "sz", "Hello \"World\""}).ExitCode, 0);
  EXPECT_EQ(Xreg({"set", key, "Count", "dword", "0x2a"}).ExitCode, 0);
  EXPECT_EQ(Xreg({"set", key + R"(\Sub)", "Blob", "binary", "00,1f,ff"}).ExitCode, 0);

  const auto query = Xreg({"query", key, "count"});
  EXPECT_EQ(query.ExitCode, 0) << query.Err;
  EXPECT_NE(query.Out.find("0x2a"), std::string::npos) << query.Out;

  const auto exported = Xreg({"export", R"(HKCU\Software\Velmora)"});
  ASSERT_EQ(exported.ExitCode, 0) << exported.Err;
  EXPECT_EQ(exported.Out.rfind("Windows Registry Editor Version 5.00", 0), 0u) << exported.Out;
  for (const char* line :
       {R"([HKEY_CURRENT_USER\Software\Velmora\Test])", R"("Greeting"="Hello \"World\"")",
        R"("Count"=dword:0000002a)", R"([HKEY_CURRENT_USER\Software\Velmora\Test\Sub])",
        R"("Blob"=hex:00,1f,ff)"}) {
    EXPECT_NE(exported.Out.find(line), std::string::npos) << line << "\n" << exported.Out;
  }

  EXPECT_EQ(Xreg({"delete", key}).ExitCode, 0);
  const auto gone = Xreg({"query", key});
  EXPECT_EQ(gone.ExitCode, 1);
  EXPECT_NE(gone.Err.find("Software\\Velmora\\Test"), std::string::npos) << gone.Err;
}

TEST(Xreg, DwordDataIsDecimalUnlessWrittenAsHex) {
  const std::string key = R"(HKCU\Software\Velmora\Numbers)";
  const struct {
    const char* data;
    const char* stored;
  } cases[] = {{"010", "0000000a"}, {"0x10", "00000010"}, {"4294967295", "ffffffff"}};
  for (const auto& c : cases) {
    ASSERT_EQ(Xreg({"set", key, "N", "dword", c.data}).ExitCode, 0) << c.data;
    const auto exported = Xreg({"export", key});
    EXPECT_NE(exported.Out.find(std::string("\"N\"=dword:") + c.stored), std::string::npos)
        << c.data << "\n"
        << exported.Out;
  }
}

TEST(Xreg, CommandLineErrors) {
  struct Case {
    std::vector<std::string> args;
    int exitCode;
  };
  const Case cases[] = {
      {{}, 2},
      {{"frobnicate"}, 2},
      {{"query", R"(HKXX\Software)"}, 2},
      {{"set", R"(HKCU\Software\A)", "V", "dword", "not-a-number"}, 2},
      {{"set", R"(HKCU\Software\A)", "V", "qword", "1"}, 2},
      {{"set", R"(HKCU\Software\A)", "V", "dword", "0x"}, 2},
      {{"set", R"(HKCU\Software\A)", "V", "dword", "1x"}, 2},
      {{"--help"}, 0},
      {{"--version"}, 0},
  };
  for (const Case& c : cases) {
    const auto r = Xreg(c.args);
    EXPECT_EQ(r.ExitCode, c.exitCode) << (c.args.empty() ? "" : c.args[0]) << ": " << r.Err;
    if (c.exitCode == 2) {
      EXPECT_FALSE(r.Err.empty());
    }
  }
}

}  // namespace
}  // namespace velmora
