/*
 * Feeds the compiled-in language files either to a wizard, which reads and keeps their headers, or
 * directly into the process-wide table. Both paths register the language classes first, because
 * the filer needs them to read the containers.
 */
#include "lang/EmbeddedLanguages.h"

#include <algorithm>

#include "lang/AppWizard.h"
#include "lang/LgFileBuilder.h"
#include "lang/LgFiler.h"
#include "lang/LgTable.h"
#include "store/Stream.h"

namespace velmora {

int AddEmbeddedLanguages(TXAppWizard& wizard) {
  RegisterLangClasses();
  int added = 0;
  for (const TXEmbeddedLanguage& language : EmbeddedLanguages()) {
    TMemoryStream stream(language.Data);
    // Only accepted files are counted; one of another application or with a duplicate LgID adds
    // nothing.
    if (wizard.AddLanguageStream(stream)) ++added;
  }
  return added;
}

bool UseEmbeddedLanguage(uint32_t lgid) {
  const auto languages = EmbeddedLanguages();
  const auto it = std::find_if(languages.begin(), languages.end(),
                               [lgid](const TXEmbeddedLanguage& l) { return l.LgID == lgid; });
  if (it == languages.end()) return false;
  RegisterLangClasses();
  auto project = New<TXLgProject>();
  // The filer's expected identity is built from these values, so the embedded data must carry the
  // installer's identity to load.
  project->AppID = kInstallerAppID;
  project->AppVer = kInstallerAppVer;
  TMemoryStream stream(it->Data);
  if (!TXFiler::LoadObject<TXLgFiler>(stream, project.get(), false, nullptr, {},
                                      TXLgFiler::kModeProject))
    return false;
  // The table is replaced only after a successful load, so a failure leaves it untouched.
  ProcessLg().ClearData();
  ProcessLg().LoadWords(project->Words(), true);
  return true;
}

}  // namespace velmora
