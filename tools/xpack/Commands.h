#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::xpack {

// Exit codes shared by every command.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

// One sub-command of xpack: its name, its usage line and what runs it with
// the arguments after the name.
struct Command {
  std::string_view Name;
  std::string_view Usage;
  std::function<int(const std::vector<std::string>& args)> Run;
};

// Every command; a new command adds itself here.
const std::vector<Command>& AllCommands();

std::vector<Command> ContainerCommands();
std::vector<Command> LangCommands();
std::vector<Command> PackageCommands();

// "xpack: " + message on stderr, one line.
void PrintError(const std::string& message);

}  // namespace velmora::xpack
