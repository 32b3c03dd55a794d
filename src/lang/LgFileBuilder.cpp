/*
 * Compiles a words source into a language file. The whole source file is read and compiled, the
 * formatted words are stored in a new project's Words stream, and the project is saved in project
 * mode. Each failure returns nullopt and puts one line in `error`, starting with the file
 * concerned.
 */
#include "lang/LgFileBuilder.h"

#include <exception>
#include <filesystem>
#include <vector>

#include "core/ErrorState.h"
#include "lang/LgFiler.h"
#include "lang/Words.h"
#include "store/Stream.h"

namespace velmora {

std::optional<size_t> BuildLanguageFile(const std::string& wordsFile, const std::string& outFile,
                                        const TXLgFileInfo& info, std::string& error) {
  std::error_code ec;
  // The error_code overload does not throw; a missing path and a directory both give "no such
  // file".
  if (!std::filesystem::is_regular_file(wordsFile, ec)) {
    error = wordsFile + ": no such file";
    return std::nullopt;
  }
  std::string source;
  try {
    TFileStream file(wordsFile, TFileMode::fmOpenRead);
    // The file is read whole into one buffer; an empty file passes an empty source to the
    // compiler.
    source.resize(static_cast<size_t>(file.Size()));
    file.ReadBuffer(source.data(), static_cast<int64_t>(source.size()));
  } catch (const std::exception& e) {
    error = wordsFile + ": " + e.what();
    return std::nullopt;
  }
  std::vector<TXLgWord> words;
  std::string why;
  if (!CompileWordsSource(source, info.LgID, words, why)) {
    error = wordsFile + ": " + why;
    return std::nullopt;
  }

  // Must run before New and the save, which need the language classes registered.
  RegisterLangClasses();
  auto project = New<TXLgProject>();
  project->Name = info.Name;
  project->LgID = info.LgID;
  project->AppID = info.AppID;
  project->AppVer = info.AppVer;
  // The file stores the words reformatted from their compiled form, not the source text as read.
  const std::string text = FormatWords(words);
  project->Words().Write(text.data(), static_cast<int64_t>(text.size()));
  if (!TXFiler::SaveObjectToFile<TXLgFiler>(outFile, project.get(), false, nullptr, {},
                                            TXLgFiler::kModeProject)) {
    const std::string reason = LastErrorText();
    // The line reads "OUTFILE: error CODE", with " (REASON)" added only when the last error has
    // text.
    error = outFile + ": error " + std::to_string(LastErrorCode()) +
            (reason.empty() ? std::string() : " (" + reason + ")");
    return std::nullopt;
  }
  return words.size();
}

}  // namespace velmora
