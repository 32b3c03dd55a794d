#pragma once

// The product's fixed configuration: the start-up module with the
// application wizard and the built-in language tables, and the product data
// that start-up writes into the install wizard engine. The only place where
// values of the Velmora product live.

#include <cstdint>
#include <memory>
#include <string>

#include "lang/AppWizard.h"
#include "wizard/InstallWizardEngine.h"

namespace velmora {

// The product's values.
inline constexpr const char* kProductDisplayName = "Velmora";
inline constexpr const char* kProductCode = "vm";
inline constexpr const char* kProductVersion = "5.3";
inline constexpr const char* kApplicationTitle = "Corvane Software Installer";
inline constexpr const char* kServicePath = "/cgi/vsetup/vmsetup.php";
inline constexpr uint32_t kWizardAppID = 111;
inline constexpr uint32_t kWizardAppVer = 510;
// System colour "button face" (0xFF marks a system colour, 15 its index).
inline constexpr uint32_t kButtonFaceColor = 0xFF00000F;
inline constexpr uint32_t kTitleColor = 0x333333;

// "https://" + the product's configured service host + the service path.
std::string ConfiguredServiceUrl();

// The start-up module: the process-wide application wizard (the single
// global one while it lives) with the built-in language tables registered.
class TSetupModule {
 public:
  TSetupModule();
  ~TSetupModule();
  TSetupModule(const TSetupModule&) = delete;
  TSetupModule& operator=(const TSetupModule&) = delete;

  TXAppWizard& AppWiz() { return *appWiz_; }
  // Registers the built-in tables (English first) and loads the first one.
  void LoadLanguages();
  // Switches the interface to `lgid` when a table for it is built in
  // (Croatian for 26 or 1050); false, keeping the current table, otherwise.
  bool SwitchToLanguage(uint32_t lgid);

 private:
  std::unique_ptr<TXAppWizard> appWiz_;
};

// The product data: writes the product's values into the engine and keeps
// its display name current in the interface language.
class TSetupData {
 public:
  TSetupData() = default;
  ~TSetupData() { DataModuleDestroy(); }
  TSetupData(const TSetupData&) = delete;
  TSetupData& operator=(const TSetupData&) = delete;

  // The product's images, given by the window when it has them.
  const IXImageCollection* Images = nullptr;

  // Stores the engine, writes the product's values and registers
  // InitializeLg as a language-change handler (which runs at once unless
  // language notifications are suspended).
  void InitializeEngine(TXInstallWizardEngine& engine);
  // The texts of the current language: DisplayName (the same in every one).
  void InitializeLg();
  // Unregisters the handler and forgets the engine; runs again harmlessly.
  void DataModuleDestroy();

  TXInstallWizardEngine* Engine() const { return engine_; }

 private:
  TXInstallWizardEngine* engine_ = nullptr;  // not owned
};

}  // namespace velmora
