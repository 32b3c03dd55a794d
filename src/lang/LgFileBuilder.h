#pragma once

// Building a language file (".xlg") from a words source: what `xpack lang`
// and the build's language compiler (lang/xlgc.cpp) both do.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace velmora {

// The installer's own application identity, which its language files carry
// and its language tables require.
inline constexpr uint32_t kInstallerAppID = 111;
inline constexpr uint32_t kInstallerAppVer = 510;

struct TXLgFileInfo {
  std::string Name;
  uint32_t LgID = 0;
  uint32_t AppID = kInstallerAppID;
  uint32_t AppVer = kInstallerAppVer;
};

// Compiles the words source `wordsFile` (see CompileWordsSource) and writes a
// language project with its words to `outFile`. Answers how many words it
// holds, or none with one line in `error` that names the file concerned.
std::optional<size_t> BuildLanguageFile(const std::string& wordsFile, const std::string& outFile,
                                        const TXLgFileInfo& info, std::string& error);

}  // namespace velmora
