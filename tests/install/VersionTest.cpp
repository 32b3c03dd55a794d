/*
 * Exercises four-part file versions and the old-version searches of an install script. The first
 * tests cover parsing text into a version, comparisons and range checks that weigh the build part
 * first, and the rule for whether a source file is newer than an installed one, optionally guarded
 * by a protected release. The fixture writes files under HOME that carry a version, and adds
 * folder or registry search items to a TXInstall. It then runs FindOldVersions and reads the
 * results from the shared install context, which SetUp clears so that tests never see each other's
 * folders.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "install/FileVersion.h"
#include "install/InstallContext.h"
#include "install/Scripts.h"
#include "platform/Files.h"
#include "platform/PathMacros.h"
#include "platform/Registry.h"
#include "support/TempHome.h"

namespace velmora {
namespace {
namespace fs = std::filesystem;

// Shorthand for the tables below. FromText returns a version for every literal, so no case can
// fail to parse.
TFileVersion V(const char* text) {
  return TFileVersion::FromText(text);
}

TEST(FileVersion, TextHasFourPartsWithZeroForWhatIsMissing) {
  struct Case {
    const char* text;
    TFileVersion version;
  };
  const std::vector<Case> cases = {
      {"5.3", {5, 3, 0, 0}},
      {"", {}},
      {"1.x.3.4", {1, 0, 3, 4}},
      {"1.2.3.4.5", {1, 2, 3, 4}},
      {"4294967295.0.0.1", {4294967295u, 0, 0, 1}},
      {"99999999999.1", {0, 1, 0, 0}},
      {"-1.2", {0, 2, 0, 0}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(V(c.text), c.version) << c.text;
  // Text output writes all four parts, and an all-zero version counts as empty.
  EXPECT_EQ(V("5.3").ToText(), "5.3.0.0");
  EXPECT_TRUE(V("0.0").IsEmpty());
}

// Build is compared first, then major, minor, release.
TEST(FileVersion, RangesCompareTheBuildFirst) {
  const TFileVersion low = V("5.0.0.100");
  const TFileVersion high = V("5.9.0.200");
  EXPECT_TRUE(IsVersionInRange(V("5.3.0.150"), low, high));
  EXPECT_TRUE(IsVersionInRange(V("4.0.0.150"), low, high));
  EXPECT_FALSE(IsVersionInRange(V("5.3.0.250"), low, high));
  EXPECT_TRUE(IsVersionInRange(low, low, high));
  EXPECT_TRUE(IsVersionInRange(high, low, high));
  EXPECT_EQ(CompareVersions(V("9.0.0.1"), V("1.0.0.2")), -1);
  EXPECT_EQ(CompareVersions(V("1.2.3.4"), V("1.2.3.4")), 0);
  EXPECT_EQ(CompareVersions(V("4294967295.0.0.0"), V("1.0.0.0")), 1);  // unsigned
}

TEST(FileVersion, NewerVersionRules) {
  struct Case {
    const char* existing;
    const char* protectedRelease;
    const char* source;
    bool newer;
  };
  // Each row gives the existing version, the protected release (empty means none) and the source.
  // The last field says whether the source counts as newer. Without a protected release an equal
  // version is not newer.
  const std::vector<Case> cases = {
      {"5.3.0.100", "", "5.3.0.100", false},  // same: kept
      {"5.3.0.100", "", "5.3.0.101", true},   // build higher
      {"5.3.0.100", "", "5.3.1.100", true},   // release higher, build equal
      {"5.3.1.100", "", "5.3.0.99", false},   // release not higher, build lower
      {"5.3.9.999", "", "5.4.0.1", true},     // minor higher
      {"5.3.9.999", "", "4.9.0.1", false},    // major lower
      {"5.3.0.100", "", "6.0.0.0", true},     // major higher
      // At or below the protected release the ordinary rules hold.
      {"5.3.0.100", "5.3.0.100", "5.3.0.101", true},
      // Above it, the release decides, then the whole version.
      {"5.3.2.100", "5.3.0.100", "5.3.1.999", false},
      {"5.3.2.100", "5.3.0.100", "5.3.3.1", true},
      {"5.3.2.100", "5.3.0.100", "5.3.2.100", true},
      {"5.3.2.100", "5.3.0.100", "5.3.2.99", false},
  };
  // The streamed text names the row, so a failing case can be found.
  for (const Case& c : cases) {
    EXPECT_EQ(IsNewerVersion(V(c.existing), V(c.protectedRelease), V(c.source)), c.newer)
        << c.existing << " / " << c.protectedRelease << " / " << c.source;
  }
}

class VersionSearchTest : public ::testing::Test {
 protected:
  // Path expanders and values are reset so that <home> in file names resolves against the current
  // HOME. The install context is cleared because FindOldVersions writes into it.
  void SetUp() override {
    RegisterPathExpanders();
    ResetPathValues();
    ResetInstallContext();
    home_ = fs::path(std::getenv("HOME"));
  }

  // Writes a one-byte file and stores the version through WriteFileVersion; a null version leaves
  // the file without one. A false return is reported as the filesystem lacking user extended
  // attributes.
  std::string MakeFile(const std::string& relative, const char* version) {
    const fs::path path = home_ / relative;
    testing::WriteFile(path, "x");
    if (version && !WriteFileVersion(path.string(), version)) ADD_FAILURE() << "no user xattrs";
    return path.string();
  }

  template <class T>
  T* AddSearch(TXInstall& script, TXUISearchOptions find, const std::string& fileName,
               const char* from = "5.0.0.0", const char* to = "5.9.0.0") {
    T* item = script.Add(New<T>());
    item->Find = find;
    item->FileName = fileName;
    item->FromVersion = from;
    item->ToVersion = to;
    return item;
  }

  fs::path home_;
};

TEST_F(VersionSearchTest, FolderSearchesSetTheOldAndReinstallFolders) {
  MakeFile("Programs/Velmora/velmora.exe", "5.2.0.0");
  MakeFile("Programs/Old/velmora.exe", "4.0.0.0");
  auto script = New<TXInstall>();
  // Out of range first, then the match; a second old search is not looked at.
  AddSearch<TXUIFolderSearchVersionItem>(*script, optfOld, "<home>Programs/Old/velmora.exe");
  AddSearch<TXUIFolderSearchVersionItem>(*script, optfOld, "<home>Programs/Velmora/velmora.exe");
  AddSearch<TXUIFolderSearchVersionItem>(*script, optfOld, "<home>Programs/Old/velmora.exe", "0.0",
                                         "9.9");
  // A range of 5.2 to 5.2 accepts only 5.2.0.0.
  AddSearch<TXUIFolderSearchVersionItem>(*script, optfReinstall,
                                         "<home>Programs/Velmora/velmora.exe", "5.2", "5.2");
  script->FindOldVersions();
  const TXInstallContext& c = InstallContext();
  // Result folders end with a trailing separator.
  EXPECT_EQ(c.OldFolder, (home_ / "Programs/Velmora/").string());
  EXPECT_EQ(c.OldVersion, "5.2.0.0");
  EXPECT_EQ(c.ReinstallFolder, (home_ / "Programs/Velmora/").string());

  // IsReinstall looks for the reinstall search's file name in the folder given.
  EXPECT_TRUE(script->IsReinstall((home_ / "Programs/Velmora").string()));
  EXPECT_FALSE(script->IsReinstall((home_ / "Programs/Old").string()));
  EXPECT_FALSE(script->IsReinstall((home_ / "Programs/Missing/").string()));
}

TEST_F(VersionSearchTest, BuildCheckAlsoBoundsTheBuild) {
  MakeFile("App/app.bin", "5.3.0.150");
  auto script = New<TXInstall>();
  auto* item = AddSearch<TXUIFolderSearchVersionItem>(*script, optfOld, "<home>App/app.bin",
                                                      "5.0.0.100", "5.9.0.140");
  item->Options = optcBuild;
  script->FindOldVersions();
  EXPECT_EQ(InstallContext().OldFolder, "");
  item->ToVersion = "5.9.0.150";
  script->FindOldVersions();
  EXPECT_EQ(InstallContext().OldFolder, (home_ / "App/").string());
}

// The uninstall command line names the uninstaller and then the log: the
// search takes the log's folder.
TEST_F(VersionSearchTest, RegistrySearchTakesTheFolderOfTheLogFile) {
  // The log and the uninstaller share a file name and a version, so only the expected folder tells
  // which path the search took.
  const std::string log = MakeFile("Programs/Uninstall Information/Velmora/velmora.bin", "5.1.0.0");
  MakeFile("Programs/Uninstaller/velmora.bin", "5.1.0.0");
  {
    TNxRegistry reg;
    reg.SetRootKey(HKEY_CURRENT_USER);
    ASSERT_TRUE(reg.OpenKey("Software\\Velmora\\Setup", true));
    // The value quotes the uninstaller path and then gives the log after /file:. The log path is
    // quoted too, because its folder name contains a space.
    reg.WriteString("UninstallString", "\"" + (home_ / "Programs/Uninstaller/uninst").string() +
                                           "\" /file:\"" + log + "\"");
    reg.WriteString("Plain", log);
  }
  auto script = New<TXInstall>();
  auto* old = AddSearch<TXUIRegSearchVersionItem>(*script, optfOld, "velmora.bin");
  old->RootID = HKEY_LOCAL_MACHINE;  // read under HKEY_CURRENT_USER for a single user
  old->KeyName = "Software\\Velmora\\Setup";
  old->ValueName = "UninstallString";
  // The reinstall search reads a value that holds only the log path, and it reaches the same
  // folder.
  auto* reinstall = AddSearch<TXUIRegSearchVersionItem>(*script, optfReinstall, "velmora.bin");
  reinstall->KeyName = "Software\\Velmora\\Setup";
  reinstall->ValueName = "Plain";
  // A search on a key that does not exist finds nothing and leaves the earlier reinstall result in
  // place.
  auto* missing = AddSearch<TXUIRegSearchVersionItem>(*script, optfReinstall, "velmora.bin");
  missing->KeyName = "Software\\Velmora\\Missing";
  missing->ValueName = "UninstallString";
  script->FindOldVersions();
  EXPECT_EQ(InstallContext().OldFolder,
            (home_ / "Programs/Uninstall Information/Velmora/").string());
  EXPECT_EQ(InstallContext().OldVersion, "5.1.0.0");
  EXPECT_EQ(InstallContext().ReinstallFolder, InstallContext().OldFolder);
}

}  // namespace
}  // namespace velmora
