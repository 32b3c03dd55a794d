/*
 * Builds the installer's window-free core in a fixed order and passes the command line's choices
 * on. The constructor registers the services, creates the module, the data and the engine, then
 * lays restart options, --silent, --lg and --service over the engine's defaults. BuildWizard needs
 * a constructed object, and the Configure overloads copy the stored log, folder and restart
 * arguments into a page's work. The destructor releases the engine before the data, the module and
 * the application engine.
 */
#include "app/Startup.h"

#include <cstdlib>
#include <filesystem>

#include "install/InstallContext.h"
#include "install/PackageFiler.h"
#include "install/UndoLog.h"
#include "platform/SelfRestart.h"
#include "service/NetworkServices.h"
#include "service/ParamsWriter.h"
#include "wizard/ViewGear.h"

namespace velmora {

namespace {

// An unset variable, or one not starting with '/', yields an empty string, which callers treat as
// absent.
std::string AbsoluteVariable(const char* name) {
  const char* value = std::getenv(name);
  if (!value || value[0] != '/') return {};
  return value;
}

// Registered once per process: the request parameters' values of this
// product (the language table's and the locale's, and the product version).
void RegisterProductNetworkServices() {
  // The local static's initializer runs once per process even when several TXSetupStartup objects
  // are made; the true only gives the static a value.
  static const bool registered = [] {
    RegisterNetworkServices(NetworkServiceManager(), [] {
      TXStandardParams params = DefaultStandardParams();
      params.VersionText = kProductVersion;
      return params;
    });
    return true;
  }();
  (void)registered;
}

}  // namespace

std::string DefaultSetupLogFile() {
  std::string state = AbsoluteVariable("XDG_STATE_HOME");
  // Example: with XDG_STATE_HOME unset and HOME=/home/u the result is
  // "/home/u/.local/state/velmora/setup.log"; a HOME of "/" gives an empty path, meaning no
  // default log.
  if (state.empty()) {
    const std::string home = AbsoluteVariable("HOME");
    if (home.empty() || home == "/") return {};
    state = home + "/.local/state";
  }
  return state + "/velmora/setup.log";
}

TXSetupStartup::TXSetupStartup(const TXSetupCommandLine& line)
    : appEngine_(TXAppEngine::Current() ? nullptr : std::make_unique<TXAppEngine>()) {
  RegisterProductNetworkServices();
  RegisterPathExpanders();
  RegisterPackageClasses();
  UseUndoLogs();

  module_ = std::make_unique<TSetupModule>();
  data_ = std::make_unique<TSetupData>();
  module_->LoadLanguages();
  engine_ = std::make_unique<TXInstallWizardEngine>();
  data_->InitializeEngine(*engine_);

  // The restart's options first, as the window reads them when it binds the
  // engine; then what a person or script asked for.
  TNxInstallOptions options;
  options.Typical = engine_->Typical;
  options.InstallLgID = static_cast<int32_t>(InstallContext().InstallLgID);
  ReadOptions(line.Restart, options);
  engine_->Typical = options.Typical || line.Silent;
  // A negative language from the options falls back to 9, and --lg overrides either.
  uint32_t lgid = options.InstallLgID < 0 ? 9u : static_cast<uint32_t>(options.InstallLgID);
  if (line.Lg) lgid = *line.Lg;
  engine_->SetInstallLanguage(lgid);
  module_->SwitchToLanguage(lgid);
  if (!line.Service.empty()) engine_->ServiceUrl = ServiceScriptUrl(line.Service);

  logFile_ = line.Log.empty() ? DefaultSetupLogFile() : line.Log;
  if (!logFile_.empty()) {
    std::error_code ec;
    // A failure to create the log's folder lands in ec and is ignored; the log path is kept.
    std::filesystem::create_directories(std::filesystem::path(logFile_).parent_path(), ec);
  }
  installFolder_ = line.Dir;
  restartArguments_ = RestartArguments(line);
}

TXSetupStartup::~TXSetupStartup() {
  engine_.reset();
  if (data_) data_->DataModuleDestroy();
  data_.reset();
  module_.reset();
  appEngine_.reset();
}

void TXSetupStartup::BuildWizard(IXObservable& viewObservable) {
  engine_->ViewObservable = &viewObservable;
  engine_->SetView(New<TRIdodiriDiewGear>(engine_.get()));
  engine_->View()->SetEngine(engine_.get());
}

void TXSetupStartup::Configure(TXDownloadWorkflow& workflow) const {
  workflow.SetLogFile(logFile_);
  workflow.SetInstallFolder(installFolder_);
  workflow.SetRestartArguments(restartArguments_);
}

void TXSetupStartup::Configure(TXInstallRun& run) const {
  run.SetLogFile(logFile_);
}

}  // namespace velmora
