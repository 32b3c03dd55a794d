#pragma once

#include <cstdint>
#include <string>

#include "lang/LgFiler.h"
#include "lang/LgListeners.h"
#include "lang/LgTable.h"
#include "store/Stream.h"

namespace velmora::testing {

// The bytes of a language file written by the language filer.
inline std::string MakeLanguageFile(const std::string& name, uint32_t lgid,
                                    const std::string& words, uint32_t appID = 111,
                                    uint32_t appVer = 510) {
  RegisterLangClasses();
  auto project = New<TXLgProject>();
  project->Name = name;
  project->LgID = lgid;
  project->AppID = appID;
  project->AppVer = appVer;
  project->Words().Write(words.data(), static_cast<int64_t>(words.size()));
  auto filer = New<TXLgFiler>();
  filer->Prepare(project.get(), TXLgFiler::kModeProject, {});
  std::string bytes;
  if (!filer->SaveToBytes(bytes)) throw std::runtime_error("cannot write the language file");
  return bytes;
}

inline TMemoryStream StreamOf(const std::string& bytes) {
  return TMemoryStream(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

// The process-wide table and listener state are shared by every test of a
// binary; each test starts from an empty table and no suspension.
inline void ResetProcessLanguage() {
  ProcessLg().ClearData();
  ProcessLg().NotifyFlag = true;
  ResumeLgNotify(false);
}

}  // namespace velmora::testing
