/*
 * Checks how the setup program reads its command line and starts up. ParseSetupCommandLine turns
 * the arguments into a TXSetupCommandLine. Double-dash options fill its fields, and single-dash
 * ones become the Restart parameters. RestartArguments and RestartWithNewSetup carry these options
 * to a newly written setup. A recording shell script stands in for that new setup and reads them
 * back. TXSetupStartup then writes the product values and the line's choices into the engine and
 * the install context.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/SetupCommandLine.h"
#include "app/SetupModule.h"
#include "app/Startup.h"
#include "install/InstallContext.h"
#include "lang/LgKeys.h"
#include "lang/LgTable.h"
#include "platform/SelfRestart.h"
#include "support/TempHome.h"

namespace velmora {
namespace {

TEST(SetupCommandLineTest, OptionsAndRestartOptions) {
  const TXSetupCommandLine line =
      ParseSetupCommandLine({"--silent", "--service=http://127.0.0.1:8080", "--lg", "26", "--log",
                             "/tmp/s.log", "-mode:a", "-lg=26", "-d:/opt/v dir/setup_bkp"},
                            "http://from-the-environment");
  EXPECT_TRUE(line.Silent);
  EXPECT_EQ(line.Service, "http://127.0.0.1:8080");
  EXPECT_EQ(line.Lg, 26u);
  EXPECT_EQ(line.Log, "/tmp/s.log");
  EXPECT_EQ(line.Restart.GetParam("mode"), "a");
  EXPECT_EQ(line.Restart.GetParam("lg"), "26");
  EXPECT_EQ(line.Restart.GetParam("d"), "/opt/v dir/setup_bkp");

  // With no --service among the arguments, the second argument becomes the service.
  EXPECT_EQ(ParseSetupCommandLine({}, "http://env").Service, "http://env");
  // A relative --dir is made absolute against the current directory: "rel/x" becomes
  // current_path()/"rel/x".
  EXPECT_EQ(ParseSetupCommandLine({"--dir", "rel/x"}).Dir,
            (std::filesystem::current_path() / "rel/x").string());
}

// A restart with a newer setup passes the options on: the new process, here
// a script that records its arguments, reads back the same service (also one
// from the environment, which a restarted process may not have), mode,
// folder, log and language.
TEST(SetupCommandLineTest, ARestartCarriesTheOptionsOver) {
  namespace fs = std::filesystem;
  // Spaces and quotes in the folder, service and log check that each argument crosses the shell
  // unchanged.
  const fs::path dir = fs::path(std::getenv("HOME")) / "Down loads";
  const fs::path exe = dir / "velmora-setup";
  testing::WriteFile(exe, "old setup");
  const std::string service = "http://127.0.0.1:8080/cgi/v setup.php?a=1&b=\"2\"";
  const TXSetupCommandLine line =
      ParseSetupCommandLine({"--silent", "--dir", (dir / "My \"Velmora\" 5.3").string(), "--log",
                             "logs/setup run.log", "--lg", "26"},
                            service);
  TNxInstallOptions options;
  options.InstallLgID = 26;
  options.PassOn = RestartArguments(line);
  // The script prints each argument on its own line into a file named after itself plus ".args";
  // the loop below reads that file back.
  std::istringstream setup("#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.args\"\n");
  const TNxRestartResult restart = RestartWithNewSetup(options, setup, exe.string());

  const fs::path recorded = exe.string() + ".args";
  // The restarted process runs on its own, so the test polls up to 100 times 50 ms, about five
  // seconds, until the file exists and is not empty.
  for (int i = 0; i < 100 && (!fs::exists(recorded) || testing::ReadFile(recorded).empty()); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::vector<std::string> args;
  std::istringstream lines(testing::ReadFile(recorded));
  for (std::string arg; std::getline(lines, arg);)
    args.push_back(arg);
  const TXSetupCommandLine again = ParseSetupCommandLine(args);
  EXPECT_EQ(again.Service, service);
  EXPECT_TRUE(again.Silent);
  EXPECT_EQ(again.Dir, line.Dir);
  // The log was given relative; the restart carries it as an absolute path.
  EXPECT_EQ(again.Log, (fs::current_path() / "logs/setup run.log").string());
  // The language comes back as the lg parameter "26" from options.InstallLgID, not as --lg. The
  // mode reads "t" although none was given, and d names the restart's backup.
  EXPECT_FALSE(again.Lg);
  EXPECT_EQ(again.Restart.GetParam("mode"), "t");
  EXPECT_EQ(again.Restart.GetParam("lg"), "26");
  EXPECT_EQ(again.Restart.GetParam("d"), restart.Backup);

  // Nothing is passed on that was not asked for.
  EXPECT_TRUE(RestartArguments(ParseSetupCommandLine({})).empty());
}

TEST(SetupCommandLineTest, RefusedCommandLinesNameTheOption) {
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"--frobnicate"}, "'--frobnicate'"},
      {{"-x:1"}, "'-x:1'"},
      {{"--lg", "hr"}, "'hr'"},
      {{"--lg", "9x"}, "'9x'"},
      {{"--dir"}, "--dir needs a value"},
      {{"--dir", ""}, "--dir needs a folder"},
      {{"--service="}, "--service needs a URL"},
  };
  // Each case must throw ESetupUsage whose message contains the expected text; a parse that
  // returns counts as a failure.
  for (const auto& [args, named] : cases) {
    try {
      ParseSetupCommandLine(args);
      ADD_FAILURE() << args.front() << " was taken";
    } catch (const ESetupUsage& e) {
      EXPECT_NE(std::string(e.what()).find(named), std::string::npos) << e.what();
    }
  }
}

TEST(SetupCommandLineTest, ServiceScriptUrl) {
  const std::string script = "/cgi/vsetup/vmsetup.php";
  // A bare host, with or without a trailing slash, gets the script path appended; a URL that
  // already has a path stays as given.
  EXPECT_EQ(ServiceScriptUrl("http://127.0.0.1:5000"), "http://127.0.0.1:5000" + script);
  EXPECT_EQ(ServiceScriptUrl("http://127.0.0.1:5000/"), "http://127.0.0.1:5000" + script);
  EXPECT_EQ(ServiceScriptUrl("https://h.example/other/x.php"), "https://h.example/other/x.php");
  EXPECT_EQ(ConfiguredServiceUrl().rfind("https://", 0), 0u);
  EXPECT_NE(ConfiguredServiceUrl().find(".velmora.example" + script), std::string::npos);
}

// Start-up writes the product's values and the command line's choices; the
// display name follows the language, and after the product data is gone a
// language change no longer reaches the engine.
TEST(SetupStartupTest, ProductValuesAndChoices) {
  TXSetupCommandLine line;
  // "-mode:a" leads to Typical being false below.
  line.Restart = TNxParams("velmora-setup -mode:a -lg:26");
  line.Service = "http://127.0.0.1:9/";
  {
    TXSetupStartup startup(line);
    TXInstallWizardEngine& engine = startup.Engine();
    EXPECT_EQ(engine.AppCode, "vm");
    EXPECT_EQ(engine.Version, "5.3");
    EXPECT_EQ(engine.DisplayName, "Velmora");
    EXPECT_EQ(engine.AppTitle, "Corvane Software Installer");
    EXPECT_EQ(engine.TitleColor, 0x333333u);
    EXPECT_EQ(engine.WindowColor, 0xFF00000Fu);
    // The given service gains the script path, as ServiceScriptUrl does.
    EXPECT_EQ(engine.ServiceUrl, "http://127.0.0.1:9/cgi/vsetup/vmsetup.php");
    EXPECT_FALSE(engine.Typical);
    EXPECT_EQ(InstallContext().InstallLgID, 26u);
    EXPECT_EQ(LgText(kLgTableLgID), "26") << "the interface follows the install language";
    EXPECT_EQ(startup.Module().AppWiz().VisibleHeaders().size(), 2u);

    // Clearing the name and then switching language shows that a language change writes the name
    // again.
    engine.DisplayName.clear();
    startup.Module().SwitchToLanguage(9);
    EXPECT_EQ(engine.DisplayName, "Velmora");
    // Once the data module is destroyed, a language change leaves DisplayName empty.
    startup.Data().DataModuleDestroy();
    engine.DisplayName.clear();
    startup.Module().SwitchToLanguage(26);
    EXPECT_EQ(engine.DisplayName, "");
  }
  // The silent run is Typical although Restart still says mode:a, and Lg 9 wins over the lg:26
  // parameter.
  line.Silent = true;
  line.Lg = 9;
  TXSetupStartup silent(line);
  EXPECT_TRUE(silent.Engine().Typical) << "a silent run takes the Typical road";
  EXPECT_EQ(InstallContext().InstallLgID, 9u);
  EXPECT_NE(silent.LogFile().find("/velmora/setup.log"), std::string::npos);
}

}  // namespace
}  // namespace velmora
