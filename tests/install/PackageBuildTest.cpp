/*
 * Builds install packages from an XML manifest and source files under HOME/src, then checks the
 * results. The package bytes must not depend on thread count, spill limit or look-ahead budget.
 * Files keep their time stamps and versions, and manifest mistakes raise EManifestError with path,
 * line and cause. Extra source folders are searched before the manifest's own, and a failed build
 * leaves nothing behind. Manifest wraps a body in the package element, and FileItem writes one
 * file item that names its source.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "core/ErrorState.h"
#include "install/FileVersion.h"
#include "install/InstallContext.h"
#include "install/PackageBuilder.h"
#include "install/PackageFiler.h"
#include "platform/Files.h"
#include "support/TempHome.h"

namespace velmora {
namespace {
namespace fs = std::filesystem;
using testing::ReadFile;
using testing::WriteFile;

class PackageBuildTest : public ::testing::Test {
 protected:
  // Every source and output goes into HOME/src. FailedBuildLeavesNoPackage counts this folder's
  // entries, so tests must not write anything else there.
  void SetUp() override {
    RegisterPackageClasses();
    ResetInstallContext();
    dir_ = fs::path(std::getenv("HOME")) / "src";
    fs::create_directories(dir_);
  }
  std::string PathOf(const std::string& name) const { return (dir_ / name).string(); }
  void Manifest(const std::string& body, const std::string& name = "m.xml") {
    WriteFile(dir_ / name,
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<package>\n" + body + "</package>\n");
  }

  fs::path dir_;
};

// Alternates 4096-byte stretches: even stretches hold only 'a' to 'd', odd stretches raw generator
// bytes. For example, bytes 0 to 4095 are letters and 4096 to 8191 are random. mt19937 is
// deterministic, so the same size and seed always give the same bytes.
std::string Mixed(size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i)
    bytes[i] = static_cast<char>((i / 4096) % 2 ? random() : 'a' + random() % 4);
  return bytes;
}

// The source attribute names the file on disk. The escaped &lt; and &gt; make FileName read
// <install> followed by the source name. extra adds further child elements inside the item.
std::string FileItem(const std::string& source, const std::string& extra = "") {
  return "<i type=\"TXUIFileItem\" source=\"" + source + "\"><p name=\"FileName\">&lt;install&gt;" +
         source + "</p>" + extra + "</i>\n";
}

// A package built on one thread and on several is the same file, byte for
// byte, through the in-memory and the spill path and the look-ahead budget;
// it loads back with every file's bytes, size and data class.
TEST_F(PackageBuildTest, PackageBytesDoNotDependOnTheThreads) {
  // An empty file, 300000 bytes and a short text, then 12 files growing from 1000 to 100000 bytes
  // in steps of 9000.
  std::vector<std::pair<std::string, std::string>> files = {
      {"empty.txt", ""}, {"big.bin", Mixed(300000, 1)}, {"readme.txt", "Velmora\n"}};
  for (int i = 0; i < 12; ++i)
    files.emplace_back("f" + std::to_string(i) + ".dat", Mixed(1000 + 9000 * i, 10 + i));
  // The folder item comes first, so file i is item i+1 once loaded back.
  std::string items = "<i type=\"TXUIFolderItem\"><p name=\"FolderName\">x</p></i>\n";
  for (const auto& [name, bytes] : files) {
    WriteFile(dir_ / name, bytes);
    items += FileItem(name);
  }
  Manifest("<p name=\"Title\">T</p>\n" + items);

  std::vector<std::string> built;
  for (unsigned threads : {1u, 2u, 5u}) {
    TXPackageManifest manifest = ReadPackageManifest(PathOf("m.xml"));
    TXBuildOptions options;
    options.Threads = threads;
    options.InMemoryLimit = 64 * 1024;  // big.bin and the larger f*.dat spill
    options.AheadBudget = 100 * 1024;
    int64_t last = 0;
    // done must never move backwards or pass total, whichever thread reports it.
    options.Progress = [&](int64_t done, int64_t total) {
      EXPECT_GE(done, last);
      EXPECT_LE(done, total);
      last = done;
    };
    const std::string out = PathOf("p" + std::to_string(threads) + ".xpk");
    BuildPackage(manifest, out, options);
    built.push_back(ReadFile(out));
  }
  // Equal bytes for 1, 2 and 5 threads show the output order does not depend on which worker
  // finishes first.
  EXPECT_EQ(built[0], built[1]);
  EXPECT_EQ(built[0], built[2]);

  auto script = New<TXInstall>();
  TFileStream in(PathOf("p1.xpk"), TFileMode::fmOpenRead);
  ASSERT_TRUE(LoadInstallPackage(in, *script)) << LastErrorText();
  ASSERT_EQ(script->Items().Count(), static_cast<int32_t>(files.size()) + 1);
  for (size_t i = 0; i < files.size(); ++i) {
    const auto* item = dynamic_cast<TXUIFileItem*>(script->Items().Items(int32_t(i) + 1));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->Data().DataStream().ToString(), files[i].second) << files[i].first;
    EXPECT_EQ(item->Data().Size, static_cast<int64_t>(files[i].second.size()));
    // DataClass is the source's extension with its dot, for example ".txt" for readme.txt.
    EXPECT_EQ(item->Data().DataClass, fs::path(files[i].first).extension().string());
    EXPECT_EQ(item->FileName, "<install>" + files[i].first);
  }
}

// Time stamp and version come from the manifest, else from the file itself.
TEST_F(PackageBuildTest, FilesCarryTheirTimeAndVersion) {
  WriteFile(dir_ / "own.bin", "own");
  WriteFile(dir_ / "given.bin", "given");
  WriteFile(dir_ / "plain.bin", "plain");
  ASSERT_TRUE(SetFileLastWriteTime(PathOf("own.bin"), TDateTime{45123.5}));
  // The version store may be unsupported by the file system, so own.bin's version is only checked
  // when this write succeeded.
  const bool xattr = WriteFileVersion(PathOf("own.bin"), "5.3.0.42");
  // Item 0 takes time and version from the file itself, item 1 from the manifest's Data object,
  // and item 2 has no version from either.
  Manifest(FileItem("own.bin") +
           FileItem("given.bin",
                    "<o name=\"Data\"><p name=\"Version\">1.2.3.4</p>"
                    "<p name=\"TimeStamp\">40000</p></o>") +
           FileItem("plain.bin"));
  TXPackageManifest manifest = ReadPackageManifest(PathOf("m.xml"));
  BuildPackage(manifest, PathOf("p.xpk"));
  auto script = New<TXInstall>();
  TFileStream in(PathOf("p.xpk"), TFileMode::fmOpenRead);
  ASSERT_TRUE(LoadInstallPackage(in, *script));
  const auto data = [&](int32_t i) -> TXStreamObject& {
    return static_cast<TXUIFileItem*>(script->Items().Items(i))->Data();
  };
  EXPECT_DOUBLE_EQ(data(0).TimeStamp.Value, 45123.5);
  if (xattr) {
    EXPECT_EQ(data(0).Version, "5.3.0.42");
  }
  EXPECT_EQ(data(1).Version, "1.2.3.4");
  EXPECT_DOUBLE_EQ(data(1).TimeStamp.Value, 40000);
  // Without any version the field stays empty. The data's FileName is the bare source name, not
  // the <install> target.
  EXPECT_EQ(data(2).Version, "");
  EXPECT_EQ(data(2).FileName, "plain.bin");
}

// A manifest with a mistake fails with the file, the line and the name at
// fault, instead of building a package that silently lacks a setting.
TEST_F(PackageBuildTest, ManifestMistakesAreNamed) {
  WriteFile(dir_ / "a.txt", "a");
  struct Case {
    std::string body;
    // A line of 0 means only "path:" is checked at the start of the message. An empty expected
    // text matches any message.
    std::string expected;  // in the message, after "m.xml:LINE: "
    int line;
  };
  const std::vector<Case> cases = {
      {"<p name=\"Titel\">T</p>\n", "TXInstall has no property Titel", 3},
      {"\n<p name=\"optAppDemo\">Yes</p>\n", "optAppDemo \"Yes\" is not one of False True", 4},
      {"<i type=\"TXUIFolderItem\"><p name=\"Condition\">[cdNever]</p></i>\n",
       "Condition \"[cdNever]\" is not a set", 3},
      {"<i type=\"TXUIFolderItem\"><p name=\"LogIdx\">300</p></i>\n",
       "LogIdx \"300\" is not a whole number from 0 to 255", 3},
      {"<i type=\"TXUIFoldr\"/>\n", "unknown item class TXUIFoldr", 3},
      {"<i type=\"TXUIFileItem\"/>\n", "TXUIFileItem needs a source file", 3},
      {"<i type=\"TXUIFolderItem\" source=\"a.txt\"/>\n", "TXUIFolderItem takes no source file", 3},
      {FileItem("missing.bin"), "source missing.bin not found", 3},
      {"<o name=\"AppItems\"><i name=\"\"><p name=\"UILogg\">x</p></i></o>\n",
       "TXUIAppItem has no property UILogg", 3},
      {"<o name=\"Title\"/>\n", "TXInstall has no object property Title", 3},
      {"<p name=\"Design\"/>\n", "Design is an object", 3},
      {"<x name=\"Title\"/>\n", "unknown element <x>", 3},
      {"<p name=\"Title\">T</p\n", "", 0},
  };
  for (const Case& c : cases) {
    Manifest(c.body);
    try {
      ReadPackageManifest(PathOf("m.xml"));
      ADD_FAILURE() << "accepted: " << c.body;
    } catch (const EManifestError& e) {
      const std::string what = e.what();
      const std::string where = PathOf("m.xml") + ":" + (c.line ? std::to_string(c.line) : "");
      // rfind from position 0 succeeds only when the message starts with path:line.
      EXPECT_EQ(what.rfind(where, 0), 0u) << what;
      EXPECT_NE(what.find(c.expected), std::string::npos) << what;
    }
  }
  // A manifest that does not exist raises the same exception type.
  EXPECT_THROW(ReadPackageManifest(PathOf("none.xml")), EManifestError);
}

TEST_F(PackageBuildTest, SourcesAreFoundInTheGivenFoldersFirst) {
  WriteFile(dir_ / "bin/tool", "from bin");
  WriteFile(dir_ / "tool", "beside the manifest");
  WriteFile(dir_ / "only-here", "here");
  Manifest(FileItem("tool") + FileItem("only-here"));
  // The second argument lists folders searched before the manifest's own. tool is taken from bin
  // although a copy sits beside the manifest, while only-here falls back to the manifest folder.
  // Sources keep the items' order.
  TXPackageManifest manifest = ReadPackageManifest(PathOf("m.xml"), {PathOf("bin")});
  ASSERT_EQ(manifest.Sources.size(), 2u);
  EXPECT_EQ(manifest.Sources[0].Path, PathOf("bin/tool"));
  EXPECT_EQ(manifest.Sources[1].Path, PathOf("only-here"));
}

TEST_F(PackageBuildTest, FailedBuildLeavesNoPackage) {
  WriteFile(dir_ / "a.txt", "a");
  Manifest(FileItem("a.txt"));
  TXPackageManifest manifest = ReadPackageManifest(PathOf("m.xml"));
  // The source is removed after the manifest was read, so the failure happens during the build,
  // and its message has to name the missing path.
  fs::remove(dir_ / "a.txt");
  try {
    BuildPackage(manifest, PathOf("p.xpk"));
    ADD_FAILURE() << "built without its source";
  } catch (const std::exception& e) {
    EXPECT_NE(std::string(e.what()).find(PathOf("a.txt")), std::string::npos) << e.what();
  }
  EXPECT_FALSE(fs::exists(dir_ / "p.xpk"));
  // Only m.xml may remain: neither the package nor any temporary output.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1)
      << "no temporary file left";
}

}  // namespace
}  // namespace velmora
