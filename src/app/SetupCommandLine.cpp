/*
 * Parses velmora-setup's arguments into a TXSetupCommandLine, rebuilds the options a restarted
 * setup must pass on, and completes a bare service address with the service path.
 * ParseSetupCommandLine walks the arguments once. Long options take their value after "=" or from
 * the next argument. The single-dash restart options are kept in the order given and become the
 * Restart parameter list. RestartArguments turns the parsed fields back into long options. Any
 * argument that cannot be read raises ESetupUsage, whose message names it.
 */
#include "app/SetupCommandLine.h"

#include <charconv>
#include <filesystem>

#include "app/SetupModule.h"

namespace velmora {

namespace {

// Only options starting with a single '-' or a '/' can qualify, so "--mode" is never a restart
// option and ends as an unknown option. The name is cut at the first ':' or '=' and compared after
// TNxParams::NormaliseName.
bool IsRestartOption(const std::string& arg) {
  if (arg.size() < 2 || (arg[0] != '-' && arg[0] != '/') || arg.starts_with("--")) return false;
  const std::string name = TNxParams::NormaliseName(arg.substr(0, arg.find_first_of(":=")));
  return name == "mode" || name == "lg" || name == "d";
}

// from_chars must consume the whole text. "26" gives 26, while "", "26x", "-1" or a number too
// large for 32 bits raise ESetupUsage. The value is not checked against the built-in languages
// here.
uint32_t ReadLanguage(const std::string& text) {
  uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size())
    throw ESetupUsage("--lg needs a language number (9 English, 26 Croatian), not '" + text + "'");
  return value;
}

}  // namespace

TXSetupCommandLine ParseSetupCommandLine(const std::vector<std::string>& args,
                                         const std::string& environmentService) {
  TXSetupCommandLine line;
  line.Service = environmentService;
  // The restart list starts with the program name, then holds the restart options unchanged and in
  // the order given.
  std::vector<std::string> restart{"velmora-setup"};
  for (size_t i = 0; i < args.size(); ++i) {
    std::string arg = args[i];
    std::string inlineValue;
    bool hasInline = false;
    // Only "--" options split at the first '='. For example, "--dir=/opt/v" gives arg "--dir" and
    // inline value "/opt/v". "--dir=" gives an empty value, which that option's own check rejects.
    if (arg.starts_with("--")) {
      if (const size_t eq = arg.find('='); eq != std::string::npos) {
        inlineValue = arg.substr(eq + 1);
        arg.resize(eq);
        hasInline = true;
      }
    }
    // Returns the inline value, or consumes the next argument by advancing i. A trailing "--log"
    // therefore raises "--log needs a value". A flag such as "--silent=x" keeps its inline value
    // unused.
    auto value = [&]() -> std::string {
      if (hasInline) return inlineValue;
      if (i + 1 >= args.size()) throw ESetupUsage(arg + " needs a value");
      return args[++i];
    };
    if (arg == "--help" || arg == "-h") {
      line.Help = true;
    } else if (arg == "--version") {
      line.Version = true;
    } else if (arg == "--silent") {
      line.Silent = true;
    } else if (arg == "--service") {
      line.Service = value();
      if (line.Service.empty()) throw ESetupUsage("--service needs a URL");
    } else if (arg == "--dir") {
      const std::string dir = value();
      if (dir.empty()) throw ESetupUsage("--dir needs a folder");
      std::error_code ec;
      // A relative folder is resolved against the current folder. lexically_normal then drops "."
      // and ".." without touching the disk, so "./a/../b" run in /home/u becomes /home/u/b.
      const std::filesystem::path absolute = std::filesystem::absolute(dir, ec);
      if (ec) throw ESetupUsage("--dir " + dir + ": " + ec.message());
      line.Dir = absolute.lexically_normal().string();
    } else if (arg == "--lg") {
      line.Lg = ReadLanguage(value());
    } else if (arg == "--log") {
      line.Log = value();
      if (line.Log.empty()) throw ESetupUsage("--log needs a file");
    } else if (IsRestartOption(args[i])) {
      restart.push_back(args[i]);
    } else {
      throw ESetupUsage("unknown option '" + args[i] + "' (see velmora-setup --help)");
    }
  }
  line.Restart = TNxParams(JoinArguments(restart));
  return line;
}

// Emits --service, --silent, --dir, then --log. Dir is already absolute from parsing. Log is made
// absolute against the current folder here, and is passed as given if that fails.
std::vector<std::string> RestartArguments(const TXSetupCommandLine& line) {
  std::vector<std::string> args;
  if (!line.Service.empty()) args.insert(args.end(), {"--service", line.Service});
  if (line.Silent) args.push_back("--silent");
  if (!line.Dir.empty()) args.insert(args.end(), {"--dir", line.Dir});
  if (!line.Log.empty()) {
    std::error_code ec;
    const std::filesystem::path log = std::filesystem::absolute(line.Log, ec);
    args.insert(args.end(), {"--log", ec ? line.Log : log.lexically_normal().string()});
  }
  return args;
}

std::string ServiceScriptUrl(const std::string& url) {
  const size_t scheme = url.find("://");
  if (scheme == std::string::npos) return url;
  const size_t path = url.find('/', scheme + 3);
  if (path == std::string::npos) return url + kServicePath;
  if (path == url.size() - 1) return url.substr(0, path) + kServicePath;
  return url;
}

std::string SetupUsage() {
  return "usage: velmora-setup [--silent] [--service URL] [--dir DIR] [--lg N] [--log FILE]\n"
         "       velmora-setup --help | --version\n"
         "Installs Velmora from the installer service. Without --silent it opens the\n"
         "installer's window (a display is needed).\n"
         "  --service URL  the installer service (default: the product's own; also the\n"
         "                 environment variable VELMORA_SETUP_SERVICE); a URL without a\n"
         "                 path gets the service script's path " +
         std::string(kServicePath) +
         "\n"
         "  --silent       no window: request, download and install, with progress on\n"
         "                 stderr; exit 0 installed, 1 the installation failed or a\n"
         "                 package could not be read, 3 the service or a download failed\n"
         "                 or the service sent a message, 4 a running copy of the product\n"
         "                 was not closed\n"
         "  --dir DIR      the install folder (default: the package's)\n"
         "  --lg N         the install language (9 English, 26 Croatian)\n"
         "  --log FILE     write the install run's log there\n"
         "  -mode:t|a, -lg:N, -d:PATH  written by the installer when it restarts itself\n";
}

}  // namespace velmora
