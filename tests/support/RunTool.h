#pragma once

#include <string>
#include <vector>

namespace velmora::testing {

struct ToolResult {
  int ExitCode = -1;
  std::string Out;
  std::string Err;
};

// Runs a program with the given arguments (no shell) in the current
// environment, with empty standard input, and collects its output.
ToolResult RunTool(const std::string& program, const std::vector<std::string>& args);

}  // namespace velmora::testing
