/*
 * Gives each test a private root folder made with mkdtemp and points HOME, the XDG folders and
 * TMPDIR into it by changing the process environment. On destruction it restores each variable, or
 * unsets it if it was unset before, and then deletes the whole tree. WriteFile and ReadFile write
 * and read whole files in binary mode.
 */
#include "support/TempHome.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace velmora::testing {
namespace fs = std::filesystem;

namespace {
fs::path MakeRoot() {
  // VELMORA_TEST_TMP, when set, chooses where roots are made; otherwise the system temporary
  // folder is used.
  const char* base = std::getenv("VELMORA_TEST_TMP");
  std::string pattern =
      (base ? std::string(base) : fs::temp_directory_path().string()) + "/velmora-test-XXXXXX";
  // mkdtemp replaces the six X's in place, which is why pattern is a mutable string returned
  // afterwards.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create " + pattern);
  return pattern;
}
}  // namespace

TempHome::TempHome() : root_(MakeRoot()) {
  const std::vector<std::pair<std::string, fs::path>> vars = {
      {"HOME", root_ / "home"},
      {"XDG_DATA_HOME", root_ / "home/.local/share"},
      {"XDG_CONFIG_HOME", root_ / "home/.config"},
      {"XDG_CACHE_HOME", root_ / "home/.cache"},
      {"XDG_STATE_HOME", root_ / "home/.local/state"},
      {"XDG_RUNTIME_DIR", root_ / "run"},
      {"TMPDIR", root_ / "tmp"},
  };
  for (const auto& [name, value] : vars) {
    const char* old = std::getenv(name.c_str());
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    fs::create_directories(value);
    setenv(name.c_str(), value.c_str(), 1);
  }
  // The runtime folder is made owner-only (0700), as the XDG base directory rules require.
  fs::permissions(root_ / "run", fs::perms::owner_all, fs::perm_options::replace);
}

TempHome::~TempHome() {
  for (const auto& [name, value] : saved_) {
    if (value) {
      setenv(name.c_str(), value->c_str(), 1);
    } else {
      unsetenv(name.c_str());
    }
  }
  std::error_code ec;
  // Removal errors go into ec instead of being thrown, because the destructor must not throw.
  fs::remove_all(root_, ec);
}

void WriteFile(const fs::path& path, std::string_view content) {
  if (path.has_parent_path()) fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  // A missing file gives an empty string rather than an error.
  s << in.rdbuf();
  return s.str();
}

}  // namespace velmora::testing
