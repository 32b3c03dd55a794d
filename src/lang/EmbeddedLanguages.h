#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace velmora {

class TXAppWizard;

// A language file compiled into the program (library velmora_lang_tables).
struct TXEmbeddedLanguage {
  std::string_view Name;
  uint32_t LgID;
  std::span<const uint8_t> Data;  // the ".xlg" container
};

// The built-in tables: English (9) first, then Croatian (26).
std::span<const TXEmbeddedLanguage> EmbeddedLanguages();

// Offers every built-in table through the wizard, whose AppID and AppVer
// must be the installer's (111 and 510). Answers how many were added.
int AddEmbeddedLanguages(TXAppWizard& wizard);

// Loads the built-in table of that language into the process-wide table
// (replacing what it held), for programs and tests that need the texts
// without a wizard. False when there is none or it does not load.
bool UseEmbeddedLanguage(uint32_t lgid);

}  // namespace velmora
