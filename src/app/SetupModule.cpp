/*
 * Holds the product's start-up module and product data. TSetupModule owns the application wizard,
 * stamps it with the wizard ID and version, registers the embedded language tables and switches
 * between them. TSetupData writes the product's fixed values into an install wizard engine. It
 * keeps a language listener registered until DataModuleDestroy.
 */
#include "app/SetupModule.h"

#include "install/InstallContext.h"
#include "lang/EmbeddedLanguages.h"
#include "lang/LgListeners.h"
#include "service/NetworkServices.h"

namespace velmora {

std::string ConfiguredServiceUrl() {
  TXServers servers;
  return "https://" + (servers.Count() > 0 ? servers.Items(0)->HostName : std::string()) +
         kServicePath;
}

TSetupModule::TSetupModule() : appWiz_(std::make_unique<TXAppWizard>()) {
  // The wizard stamps these on every language header it reads.
  appWiz_->AppID = kWizardAppID;
  appWiz_->AppVer = kWizardAppVer;
}

TSetupModule::~TSetupModule() = default;

void TSetupModule::LoadLanguages() {
  AddEmbeddedLanguages(*appWiz_);
  appWiz_->SwitchLanguage(0);
}

bool TSetupModule::SwitchToLanguage(uint32_t lgid) {
  const auto& visible = appWiz_->VisibleHeaders();
  for (size_t i = 0; i < visible.size(); ++i) {
    // Matches exactly or by the low byte. 1050 & 0xFF is 26, so 26 and 1050 both select a table
    // whose LgID is 26 or 1050. The first matching visible header wins, and its position is the
    // index SwitchLanguage takes.
    const uint32_t candidate = visible[i]->LgID;
    if (candidate == lgid || (candidate & 0xFF) == (lgid & 0xFF))
      return appWiz_->SwitchLanguage(static_cast<int32_t>(i));
  }
  return false;
}

void TSetupData::InitializeEngine(TXInstallWizardEngine& engine) {
  engine_ = &engine;
  engine.Images = Images;
  engine.WindowColor = kButtonFaceColor;
  engine.HeaderColor = kButtonFaceColor;
  engine.TitleColor = kTitleColor;
  engine.Version = kProductVersion;
  engine.AppCode = kProductCode;
  engine.ServiceUrl = ConfiguredServiceUrl();
  engine.AppTitle = kApplicationTitle;
  // Registration comes last, after engine_ is set and the values are written, because InitializeLg
  // writes through engine_.
  RegisterLgListener(this, &TSetupData::InitializeLg);
}

void TSetupData::InitializeLg() {
  if (engine_) engine_->DisplayName = kProductDisplayName;
}

void TSetupData::DataModuleDestroy() {
  UnregisterLgListener(this, &TSetupData::InitializeLg);
  // With engine_ null, a later InitializeLg changes nothing. The destructor calls this method
  // again.
  engine_ = nullptr;
}

}  // namespace velmora
