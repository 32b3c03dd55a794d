/*
 * Prepares files for tests of xserve and xpack in folders beside HOME. ServeRoot fills the served
 * folder with an optional answer file and package. BuildDemoVariant edits the demo manifest,
 * copies the demo's files next to it and runs xpack build with the product and uninstaller source
 * folders. When the build fails, it hands back xpack's standard error.
 */
#include "tools/DemoService.h"

#include <cstdlib>
#include <vector>

#include "support/RunTool.h"
#include "support/TempHome.h"

namespace velmora::testing {

namespace fs = std::filesystem;

namespace {

fs::path BesideHome(const char* name) {
  // The parent of HOME is the per-test temporary root, so these folders are removed along with it.
  return fs::path(std::getenv("HOME")).parent_path() / name;
}

}  // namespace

fs::path ServeRoot(const std::string& answer, const fs::path& package) {
  const fs::path root = BesideHome("serve");
  fs::create_directories(root);
  if (!package.empty())
    fs::copy_file(package, root / "velmora-5.3.xpk", fs::copy_options::overwrite_existing);
  if (!answer.empty()) WriteFile(root / "answers" / "vm-5.3.txt", answer);
  return root;
}

fs::path BuildDemoVariant(const std::string& from, const std::string& to, std::string& error) {
  std::string manifest = ReadFile(DEMO_MANIFEST);
  const size_t at = manifest.find(from);
  if (at == std::string::npos) {
    error = "the demo manifest has no " + from;
    return {};
  }
  // Only the first occurrence of from is replaced.
  manifest.replace(at, from.size(), to);
  const fs::path demo = fs::path(DEMO_MANIFEST).parent_path();
  const fs::path work = BesideHome("build");
  fs::create_directories(work);
  fs::copy(demo / "files", work / "files", fs::copy_options::recursive);
  WriteFile(work / "velmora-5.3.xml", manifest);
  std::vector<std::string> build = {"build", (work / "velmora-5.3.xml").string(), "-o",
                                    (work / "velmora-5.3.xpk").string()};
  for (const char* sources : {PRODUCT_DIR, UNINSTALLER_DIR}) {
    build.push_back("--source-dir");
    build.push_back(sources);
  }
  const ToolResult built = RunTool(XPACK_BINARY, build);
  if (built.ExitCode != 0) {
    error = built.Err;
    return {};
  }
  return work / "velmora-5.3.xpk";
}

}  // namespace velmora::testing
