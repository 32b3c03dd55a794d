#pragma once

// The command line of velmora-setup: the options of people and scripts
// ("--silent", "--service URL", ...) and the options the installer writes
// when it restarts itself ("-mode:t", "-lg:9", "-d:PATH").

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/CommandLine.h"

namespace velmora {

struct TXSetupCommandLine {
  bool Help = false;
  bool Version = false;
  bool Silent = false;
  // The service's address as given (option, else VELMORA_SETUP_SERVICE);
  // empty: the product's configured one.
  std::string Service;
  // The install folder, absolute (a relative one is taken from the current
  // folder); empty: the package's default.
  std::string Dir;
  std::optional<uint32_t> Lg;
  std::string Log;
  // The restart options, as the installer's own parameter list reads them.
  TNxParams Restart{std::string_view()};
};

// A command line velmora-setup cannot take; the message names the option.
class ESetupUsage : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads the arguments after the program's name. `environmentService` is the
// value of VELMORA_SETUP_SERVICE (the option wins). Raises ESetupUsage.
TXSetupCommandLine ParseSetupCommandLine(const std::vector<std::string>& args,
                                         const std::string& environmentService = {});

// The options that a restart with a newer setup passes on, so the new
// process works as this one was asked to: --service (from the option or the
// environment), --silent, --dir and --log (made absolute). The language and
// the mode travel as the restart's own options.
std::vector<std::string> RestartArguments(const TXSetupCommandLine& line);

// The service script's address: a URL naming no path (the server's base, as
// xserve prints it) gets the product's service path.
std::string ServiceScriptUrl(const std::string& url);

std::string SetupUsage();

}  // namespace velmora
