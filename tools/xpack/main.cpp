// xpack: the package tool. Dispatches to the sub-commands in AllCommands().
#include <iostream>
#include <string>
#include <vector>

#include "Commands.h"

namespace velmora::xpack {

// The list is built once, on the first call, as a function-local static. Container, lang and
// package commands come in that order, which is the help order and the order matching searches.
const std::vector<Command>& AllCommands() {
  static const std::vector<Command> commands = [] {
    std::vector<Command> all;
    // Each group function returns a new vector by value, so its elements can be moved out.
    for (auto* group : {&ContainerCommands, &LangCommands, &PackageCommands}) {
      for (Command& c : group())
        all.push_back(std::move(c));
    }
    return all;
  }();
  return commands;
}

void PrintError(const std::string& message) {
  std::cerr << "xpack: " << message << '\n';
}

namespace {
void PrintUsage(std::ostream& out) {
  out << "usage: xpack COMMAND [ARGS...]\n\ncommands:\n";
  for (const Command& c : AllCommands())
    out << "  xpack " << c.Usage << '\n';
  out << "\n  xpack --help | --version\n";
}
}  // namespace

}  // namespace velmora::xpack

int main(int argc, char** argv) {
  using namespace velmora::xpack;
  // The program name is dropped, so args[0] is the command.
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) {
    PrintUsage(std::cerr);
    return kExitUsage;
  }
  // --help counts only as the first argument; "xpack list --help" is handled per command below.
  if (args[0] == "--help" || args[0] == "-h") {
    PrintUsage(std::cout);
    return kExitOk;
  }
  if (args[0] == "--version") {
    std::cout << "xpack " << VELMORA_VERSION << '\n';
    return kExitOk;
  }
  for (const Command& c : AllCommands()) {
    if (c.Name == args[0]) {
      // Per-command help is recognised only as the first argument after the command name.
      if (args.size() > 1 && (args[1] == "--help" || args[1] == "-h")) {
        std::cout << "usage: xpack " << c.Usage << '\n';
        return kExitOk;
      }
      // Any std::exception that escapes a command becomes exit 1, with the command name as the
      // prefix.
      try {
        return c.Run(std::vector<std::string>(args.begin() + 1, args.end()));
      } catch (const std::exception& e) {
        PrintError(std::string(c.Name) + ": " + e.what());
        return kExitFailed;
      }
    }
  }
  // An unknown command is a usage error (exit 2), not a failure.
  PrintError("unknown command '" + args[0] + "' (see xpack --help)");
  return kExitUsage;
}
