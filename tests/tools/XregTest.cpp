/*
 * Runs xreg as a separate process for each command and checks exit codes and output. The tests
 * cover setting, querying, exporting and deleting values, how dword data is parsed, and which
 * malformed command lines give code 2. They also check that the export follows the .reg format,
 * including REG_SZ values written as hex(1) UTF-16LE bytes, which DecodeHexString turns back into
 * UTF-8 for comparison.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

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

  // The name is given as count although it was set as Count, so the query must match names
  // regardless of case.
  const auto query = Xreg({"query", key, "count"});
  EXPECT_EQ(query.ExitCode, 0) << query.Err;
  EXPECT_NE(query.Out.find("0x2a"), std::string::npos) << query.Out;

  const auto exported = Xreg({"export", R"(HKCU\Software\Velmora)"});
  ASSERT_EQ(exported.ExitCode, 0) << exported.Err;
  // rfind with start 0 checks that the output begins with the header line.
  EXPECT_EQ(exported.Out.rfind("Windows Registry Editor Version 5.00", 0), 0u) << exported.Out;
  for (const char* line :
       {R"([HKEY_CURRENT_USER\Software\Velmora\Test])", R"("Greeting"="Hello \"World\"")",
        R"("Count"=dword:0000002a)", R"([HKEY_CURRENT_USER\Software\Velmora\Test\Sub])",
        R"("Blob"=hex:00,1f,ff)"}) {
    EXPECT_NE(exported.Out.find(line), std::string::npos) << line << "\n" << exported.Out;
  }

  EXPECT_EQ(Xreg({"delete", key}).ExitCode, 0);
  // Querying a deleted key fails with code 1, not the 2 used for command-line errors, and the
  // message names the key path.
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
    // Each case overwrites the same value N, so the export shows only the latest data.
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
  // Code 2 is expected for an unknown command, an unknown root HKXX, data that is not a number, an
  // unknown type, a bare 0x prefix and digits followed by other text.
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
    // Every rejected command line must leave a message on standard error.
    if (c.exitCode == 2) {
      EXPECT_FALSE(r.Err.empty());
    }
  }
}

// The REG_SZ text of a `hex(1):` line: UTF-16LE code units ending in a 0.
std::string DecodeHexString(const std::string& hex) {
  std::vector<uint16_t> units;
  std::istringstream in(hex);
  std::string lo, hi;
  // Bytes come in pairs, low byte first: "41,00" gives unit 0x0041. An odd trailing byte is
  // dropped.
  while (std::getline(in, lo, ',') && std::getline(in, hi, ','))
    units.push_back(
        static_cast<uint16_t>(std::stoul(lo, nullptr, 16) | std::stoul(hi, nullptr, 16) << 8));
  // The last unit must be the terminating 0; without it the result is a marker text that no
  // expected value equals.
  if (units.empty() || units.back() != 0) return "(not terminated)";
  units.pop_back();
  std::string text;
  for (size_t i = 0; i < units.size(); ++i) {
    uint32_t c = units[i];
    // A high surrogate followed by another unit is joined into one code point: D801 DC37 gives
    // 0x10000 + (0x1 << 10) + 0x37 = 0x10437.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < units.size())
      c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
    // Each code point is then written as one to four UTF-8 bytes by range: 0xE9 is below 0x800, so
    // it becomes 0xC0|0x03 = 0xC3 and 0x80|0x29 = 0xA9.
    if (c < 0x80) {
      text += static_cast<char>(c);
    } else if (c < 0x800) {
      text += static_cast<char>(0xC0 | c >> 6);
      text += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      text += static_cast<char>(0xE0 | c >> 12);
      text += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      text += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      text += static_cast<char>(0xF0 | c >> 18);
      text += static_cast<char>(0x80 | (c >> 12 & 0x3F));
      text += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      text += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return text;
}

// What a .reg importer reads: every line is a header, a key, a value or
// blank; key paths have no empty levels; in quoted strings "\" and the quote
// are doubled; text that a quoted string cannot hold (line breaks) is
// written as REG_SZ in hex and reads back the same.
TEST(Xreg, ExportIsWhatARegImporterReadsBack) {
  // The key has a doubled backslash and a trailing one, yet the export must name it with no empty
  // levels, as HKEY_CURRENT_USER\Software\Velmora.
  const std::string key = "HKCU\\Software\\\\Velmora\\";
  const struct {
    const char* name;
    std::string text;
  } values[] = {
      {"Path", "C:\\Program Files\\V"},
      {"Quote", "say \"hi\""},
      {"Lines", "first\nsecond"},
      {"Windows", "first\r\nsecond\r\n"},
      {"Wide",
       "\xC5\xBE"
       "aba \xF0\x9F\x90\xB8\n"},
  };
  for (const auto& v : values)
    ASSERT_EQ(Xreg({"set", key, v.name, "sz", v.text}).ExitCode, 0) << v.name;

  const auto exported = Xreg({"export", key});
  ASSERT_EQ(exported.ExitCode, 0) << exported.Err;
  std::istringstream lines(exported.Out);
  std::string line;
  std::vector<std::string> keys;
  while (std::getline(lines, line)) {
    if (line.empty() || line == "Windows Registry Editor Version 5.00") continue;
    if (line.front() == '[') {
      keys.push_back(line);
    } else {
      EXPECT_TRUE(line.front() == '"' || line.front() == '@') << "stray line: " << line;
    }
  }
  EXPECT_EQ(keys, std::vector<std::string>{"[HKEY_CURRENT_USER\\Software\\Velmora]"});
  EXPECT_NE(exported.Out.find("\"Path\"=\"C:\\\\Program Files\\\\V\"\n"), std::string::npos)
      << exported.Out;
  EXPECT_NE(exported.Out.find("\"Quote\"=\"say \\\"hi\\\"\"\n"), std::string::npos) << exported.Out;
  for (const char* name : {"Lines", "Windows", "Wide"}) {
    const std::string prefix = std::string("\"") + name + "\"=hex(1):";
    const size_t at = exported.Out.find(prefix);
    ASSERT_NE(at, std::string::npos) << name << "\n" << exported.Out;
    const size_t end = exported.Out.find('\n', at);
    // The hex text runs from after the prefix to the next newline, so each hex(1) value is
    // expected on a single line.
    const std::string hex = exported.Out.substr(at + prefix.size(), end - at - prefix.size());
    std::string expected;
    // The expected text is found by name among the values that were set.
    for (const auto& v : values)
      if (v.name == std::string(name)) expected = v.text;
    EXPECT_EQ(DecodeHexString(hex), expected) << name;
  }
}

}  // namespace
}  // namespace velmora
