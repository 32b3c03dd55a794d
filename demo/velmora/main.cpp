// velmora: the demo product that the demo package installs. It shows its
// name and version, and where it runs from.
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>

namespace {

constexpr const char* kName = "Velmora";

// Returns the folder holding the running executable, or an empty string when /proc/self/exe cannot
// be read; the error code keeps read_symlink from throwing.
std::string Location() {
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : self.parent_path().string();
}

}  // namespace

int main(int argc, char** argv) {
  // Arguments are checked left to right and the first decisive one wins: "--version --bogus"
  // prints the version and exits 0, while "--bogus --version" exits 2.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--version") == 0) {
      std::cout << kName << ' ' << VELMORA_DEMO_VERSION << '\n';
      return 0;
    }
    if (std::strcmp(argv[i], "--help") == 0) {
      std::cout << "usage: velmora [--tray] [--version] [--help]\n"
                   "Shows the product's name and version; --tray starts it quietly.\n";
      return 0;
    }
    if (std::strcmp(argv[i], "--tray") != 0) {
      std::cerr << "velmora: unknown option '" << argv[i] << "' (see velmora --help)\n";
      return 2;
    }
  }
  // Reached only with no arguments or only "--tray" ones.
  std::cout << kName << ' ' << VELMORA_DEMO_VERSION << '\n';
  // An empty location skips this line.
  if (const std::string where = Location(); !where.empty())
    std::cout << "installed in " << where << '\n';
  return 0;
}
