// velmora-setup --silent as an administrator runs it: a real process against
// a service on 127.0.0.1, installing into the test's HOME.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "install/UninstallRegistration.h"
#include "platform/Registry.h"
#include "platform/Windows.h"
#include "service/TestServer.h"
#include "support/RunTool.h"
#include "support/TempHome.h"
#include "tools/DemoService.h"
#include "tools/XserveProcess.h"

namespace velmora {
namespace {
namespace fs = std::filesystem;
using testing::BuildDemoVariant;
using testing::ReadFile;
using testing::RunTool;
using testing::ServeRoot;
using testing::TestConnection;
using testing::TestRequest;
using testing::TestServer;
using testing::ToolResult;
using testing::WriteFile;
using testing::XserveProcess;

fs::path Home() {
  // HOME is read on every call rather than cached, so the result follows any change to HOME made
  // during the test.
  return std::getenv("HOME");
}

std::string ReadString(const std::string& key, const std::string& name) {
  TNxRegistry registry(KEY_READ);
  // An absent key or value gives "<missing>", which shows up readably in a failed comparison.
  if (!registry.OpenKeyReadOnly(key) || !registry.ValueExists(name)) return "<missing>";
  return registry.ReadString(name);
}

bool UninstallKeyExists() {
  TNxRegistry registry(KEY_READ);
  return registry.KeyExists(std::string(kUninstallKey) + "\\Velmora");
}

ToolResult RunSetup(const std::string& service, std::vector<std::string> extra = {}) {
  // The run is always silent and always names the service, and extra arguments come after these.
  std::vector<std::string> args = {"--silent", "--service", service};
  args.insert(args.end(), extra.begin(), extra.end());
  return RunTool(SETUP_BINARY, args);
}

const char* kAnswer =
    "<title><en>Velmora 5.3</en></title><subtitle><en>Velmora 5.3 is installed.</en></subtitle>"
    "<files>${BASE}/velmora-5.3.xpk</files>";

// The service envelope as the service sends it, in format 0.
std::string Envelope(const std::string& payload) {
  // Code 1 and format 0 go in cgi_status, and the payload is wrapped in cgi_data.
  return "<cgi_status><code>1</code><format>0</format></cgi_status>\r\n<cgi_data>" + payload +
         "</cgi_data>";
}

void Answer(TestConnection& c, int status, const std::string& body) {
  // The head announces the exact body length before the body is sent.
  c.Head(status, {"Content-Type: text/html", "Content-Length: " + std::to_string(body.size())});
  c.Send(body);
}

class SilentSetupTest : public ::testing::Test {
 protected:
  // Nothing of the product anywhere, and no download left behind.
  void ExpectNothingInstalled() {
    EXPECT_FALSE(fs::exists(Folder())) << Folder();
    EXPECT_FALSE(UninstallKeyExists());
    ExpectNoDownloadsLeft();
  }
  void ExpectNoDownloadsLeft() {
    // Leftover downloads are found by the "velmora-setup-" name prefix in TMPDIR.
    const char* tmp = std::getenv("TMPDIR");
    ASSERT_NE(tmp, nullptr);
    for (const auto& entry : fs::directory_iterator(tmp))
      EXPECT_EQ(entry.path().filename().string().rfind("velmora-setup-", 0), std::string::npos)
          << entry.path();
  }

  // The package's default folder in the current HOME.
  static fs::path Folder() { return Home() / "Programs" / "Velmora 5.3"; }
};

class SilentSetupFormatTest : public SilentSetupTest, public ::testing::WithParamInterface<int> {};

TEST_P(SilentSetupFormatTest, TypicalInstallOverHttpThenUninstall) {
  // The service format comes from the test parameter, 0 or 1.
  XserveProcess service(
      {"--root", ServeRoot(kAnswer).string(), "--format", std::to_string(GetParam())});
  const fs::path folder = Folder();
  const fs::path log = Home() / "setup.log";
  const ToolResult run = RunSetup(service.Url(), {"--log", log.string()});
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  // Progress is reported on stderr, and both the 10 % and 100 % lines must appear.
  EXPECT_NE(run.Err.find("velmora-setup: 10 %"), std::string::npos) << run.Err;
  EXPECT_NE(run.Err.find("velmora-setup: 100 %"), std::string::npos) << run.Err;
  EXPECT_NE(run.Err.find("installed Velmora 5.3 in " + folder.string()), std::string::npos)
      << run.Err;

  for (const char* name : {"velmora", "velmora-uninstall", "README.txt", "samples/welcome.vmd"})
    EXPECT_TRUE(fs::is_regular_file(folder / name)) << name;
  EXPECT_EQ(RunTool((folder / "velmora").string(), {"--version"}).Out, "Velmora 5.3\n");
  EXPECT_TRUE(fs::is_regular_file(Home() / "Desktop" / "Velmora 5.3.desktop"));
  EXPECT_TRUE(fs::is_regular_file(fs::path(std::getenv("XDG_DATA_HOME")) / "applications" /
                                  "Velmora 5.3" / "Velmora 5.3.desktop"));
  // The stored install path ends with "/".
  EXPECT_EQ(ReadString("Software\\Velmora\\5.3", "InstallPath"), folder.string() + "/");
  EXPECT_NE(ReadFile(log).find("install run completed"), std::string::npos);
  ExpectNoDownloadsLeft();

  // The registration works: its command removes everything again.
  const std::string command =
      ReadString(std::string(kUninstallKey) + "\\Velmora", "UninstallString");
  // The registered command must begin with the quoted uninstaller path, and the log name taken
  // from it is passed back as "/file:".
  ASSERT_EQ(command.rfind("\"" + (folder / "velmora-uninstall").string() + "\"", 0), 0) << command;
  const ToolResult removed = RunTool((folder / "velmora-uninstall").string(),
                                     {"--silent", "/file:" + LogOfUninstallCommand(command)});
  EXPECT_EQ(removed.ExitCode, 0) << removed.Err;
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_FALSE(UninstallKeyExists());
}

INSTANTIATE_TEST_SUITE_P(BothFormats, SilentSetupFormatTest, ::testing::Values(0, 1));

// The request is exactly the form "app=vm&ver=5.3", posted to the service
// script even when the service is given by its base address.
TEST_F(SilentSetupTest, SetupRequestOnTheWire) {
  const std::string package = ReadFile(DEMO_PACKAGE);
  std::string base;
  // The POST is answered with an envelope that names the package under base, and any other request
  // gets the package bytes. base is captured by reference because the URL is known only after the
  // server starts.
  TestServer server([&](const TestRequest& r, TestConnection& c) {
    if (r.Method == "POST")
      Answer(c, 200, Envelope("<files>" + base + "velmora-5.3.xpk</files>"));
    else
      Answer(c, 200, package);
  });
  base = server.Url("/");
  // The service is given by its base address, yet the POST must still reach the script path.
  const ToolResult run = RunSetup(server.Url("/"));
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  const std::vector<TestRequest> requests = server.Requests();
  // Exactly two requests: the form POST and the package download.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].Method, "POST");
  EXPECT_EQ(requests[0].Target, "/cgi/vsetup/vmsetup.php");
  EXPECT_EQ(requests[0].Header("Content-Type").rfind("application/x-www-form-urlencoded", 0), 0u);
  EXPECT_EQ(requests[0].Body, "app=vm&ver=5.3");
  EXPECT_EQ(requests[1].Target, "/velmora-5.3.xpk");
  EXPECT_TRUE(fs::is_regular_file(Folder() / "velmora"));
}

// The service or a download fails: exit 3, a message that names the cause,
// and nothing installed.
TEST_F(SilentSetupTest, ServiceAndDownloadFailuresInstallNothing) {
  struct Case {
    const char* Name;
    std::string Answer;  // xserve's answer file; empty: none (code 3)
    int PackageStatus;   // 0: xserve serves the files; else the test server answers
    bool CutPackage;
    std::string Cause;
  };
  const std::vector<Case> cases = {
      {"service message", "<msg><en>Velmora 5.3 is not available today.</en></msg>", 0, false,
       "Velmora 5.3 is not available today."},
      {"missing package", "<files>${BASE}/velmora-5.4.xpk</files>", 0, false, "velmora-5.4.xpk"},
      {"unknown product", "", 0, false, "code 3"},
      {"status 500", "", 500, false, "500"},
      {"cut connection", "", 200, true, "velmora-5.3.xpk"},
  };
  const std::string package = ReadFile(DEMO_PACKAGE);
  // The cut package is tried four times; without waiting between the tries.
  ASSERT_EQ(setenv("VELMORA_TEST_RETRY_PAUSE_MS", "0", 1), 0);
  struct Unset {
    ~Unset() { unsetenv("VELMORA_TEST_RETRY_PAUSE_MS"); }
  } unset;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // Each case gets its own home, so ExpectNothingInstalled looks only at that case's folder.
    testing::TempHome home;
    TestServer files([&](const TestRequest&, TestConnection& conn) {
      if (c.CutPackage) {
        // The head promises the full length, but only half the body is sent before the connection
        // is reset.
        conn.Head(200, {"Content-Length: " + std::to_string(package.size())});
        conn.Send(package.substr(0, package.size() / 2));
        conn.Reset();
        return;
      }
      // The setup is sent to this server only when PackageStatus is nonzero.
      Answer(conn, c.PackageStatus, "<h1>server error</h1>");
    });
    const std::string answer =
        c.PackageStatus ? "<files>" + files.Url("/velmora-5.3.xpk") + "</files>" : c.Answer;
    XserveProcess service({"--root", ServeRoot(answer).string()});
    const ToolResult run = RunSetup(service.Url());
    EXPECT_EQ(run.ExitCode, 3) << run.Err;
    EXPECT_NE(run.Err.find(c.Cause), std::string::npos) << run.Err;
    ExpectNothingInstalled();
  }
}

// A running copy that does not close: exit 4 and nothing changed.
TEST_F(SilentSetupTest, RunningCopyThatStaysOpenChangesNothing) {
  // The demo package with the product's mutex, built as the release team does.
  const std::string anchor = "<p name=\"MutexTitle\">Velmora</p>";
  std::string error;
  // The anchor is replaced by itself plus a Mutex property, and the function returns an empty path
  // with error set on failure.
  const fs::path package =
      BuildDemoVariant(anchor, anchor + "<p name=\"Mutex\">VelmoraRunning</p>", error);
  ASSERT_FALSE(package.empty()) << error;

  XserveProcess service({"--root", ServeRoot(kAnswer, package).string()});
  // Holding this named mutex for the whole run makes the setup see a running copy that never
  // closes.
  TNxNamedMutex running("VelmoraRunning");
  const ToolResult run = RunSetup(service.Url());
  EXPECT_EQ(run.ExitCode, 4) << run.Err;
  EXPECT_NE(run.Err.find("FAILED Velmora is running and was not closed"), std::string::npos)
      << run.Err;
  ExpectNothingInstalled();
}

// An install that aborts says so, with its log, and leaves nothing behind.
TEST_F(SilentSetupTest, AbortedInstallReportsTheFailureAndItsLog) {
  XserveProcess service({"--root", ServeRoot(kAnswer).string()});
  // A regular file at the parent's place makes creating the install folder fail, so the install
  // aborts.
  WriteFile(Home() / "blocker", "a file where the install folder's parent should be");
  const fs::path log = Home() / "setup.log";
  const ToolResult run = RunSetup(
      service.Url(), {"--dir", (Home() / "blocker" / "Velmora").string(), "--log", log.string()});
  EXPECT_EQ(run.ExitCode, 1) << run.Err;
  EXPECT_NE(run.Err.find("error: FAILED "), std::string::npos) << run.Err;
  // The failure message must name the log path.
  EXPECT_NE(run.Err.find("(log: " + log.string() + ")"), std::string::npos) << run.Err;
  EXPECT_NE(ReadFile(log).find("install run aborted"), std::string::npos);
  EXPECT_FALSE(UninstallKeyExists());
  ExpectNoDownloadsLeft();
}

TEST_F(SilentSetupTest, CommandLine) {
  struct Case {
    std::vector<std::string> Args;
    int Exit;
    std::string Out, Err;
  };
  // With no display variables set, a run without --silent must fail with "needs a display".
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  unsetenv("QT_QPA_PLATFORM");
  const std::vector<Case> cases = {
      {{"--help"}, 0, "--silent", ""},
      {{"--version"}, 0, "velmora-setup 5.3", ""},
      {{}, 2, "", "needs a display"},
      {{"--silent", "--frobnicate"}, 2, "", "'--frobnicate'"},
      {{"--silent", "--lg", "hr"}, 2, "", "'hr'"},
      {{"--silent", "--service"}, 2, "", "--service needs a value"},
  };
  for (const Case& c : cases) {
    const ToolResult run = RunTool(SETUP_BINARY, c.Args);
    EXPECT_EQ(run.ExitCode, c.Exit) << run.Err;
    EXPECT_NE(run.Out.find(c.Out), std::string::npos) << run.Out;
    EXPECT_NE(run.Err.find(c.Err), std::string::npos) << run.Err;
  }
  // The test setting for retry pauses is checked too when it is set.
  ASSERT_EQ(setenv("VELMORA_TEST_RETRY_PAUSE_MS", "soon", 1), 0);
  const ToolResult run = RunTool(SETUP_BINARY, {"--silent"});
  unsetenv("VELMORA_TEST_RETRY_PAUSE_MS");
  EXPECT_EQ(run.ExitCode, 2);
  EXPECT_NE(
      run.Err.find("VELMORA_TEST_RETRY_PAUSE_MS must be a number of milliseconds, not 'soon'"),
      std::string::npos)
      << run.Err;
}

}  // namespace
}  // namespace velmora
