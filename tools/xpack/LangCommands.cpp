// lang: builds a language file from a words source.
#include <charconv>
#include <filesystem>
#include <iostream>
#include <optional>

#include "Commands.h"
#include "core/ErrorState.h"
#include "lang/LgFiler.h"
#include "lang/Words.h"
#include "store/Stream.h"

namespace velmora::xpack {
namespace {

constexpr std::string_view kLangUsage =
    "lang WORDS -o OUT.xlg --name NAME --lgid N [--app-id N] [--app-ver N]";

// The installer's own application identity, which its language files carry.
constexpr uint32_t kInstallerAppID = 111;
constexpr uint32_t kInstallerAppVer = 510;

std::optional<uint32_t> ParseNumber(const std::string& text) {
  uint32_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

int Usage(const std::string& why) {
  PrintError("lang: " + why + " (usage: xpack " + std::string(kLangUsage) + ")");
  return kExitUsage;
}

int Lang(const std::vector<std::string>& args) {
  std::string words, out, name;
  std::optional<uint32_t> lgid;
  uint32_t appID = kInstallerAppID;
  uint32_t appVer = kInstallerAppVer;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const bool takesValue =
        a == "-o" || a == "--name" || a == "--lgid" || a == "--app-id" || a == "--app-ver";
    if (!takesValue) {
      if (a.starts_with("-") || !words.empty()) return Usage("unexpected argument '" + a + "'");
      words = a;
      continue;
    }
    if (i + 1 == args.size()) return Usage(a + " needs a value");
    const std::string& value = args[++i];
    if (a == "-o") {
      out = value;
    } else if (a == "--name") {
      name = value;
    } else {
      const std::optional<uint32_t> number = ParseNumber(value);
      if (!number || (a == "--lgid" && *number == 0))
        return Usage(a + " '" + value + "' is not a language number");
      if (a == "--lgid") {
        lgid = number;
      } else if (a == "--app-id") {
        appID = *number;
      } else {
        appVer = *number;
      }
    }
  }
  if (words.empty()) return Usage("no words file given");
  if (out.empty()) return Usage("no output file given (-o)");
  if (name.empty()) return Usage("no language name given (--name)");
  if (!lgid) return Usage("no language number given (--lgid)");

  std::error_code ec;
  if (!std::filesystem::is_regular_file(words, ec)) {
    PrintError(words + ": no such file");
    return kExitFailed;
  }
  std::string source;
  try {
    TFileStream file(words, TFileMode::fmOpenRead);
    source.resize(static_cast<size_t>(file.Size()));
    file.ReadBuffer(source.data(), static_cast<int64_t>(source.size()));
  } catch (const std::exception& e) {
    PrintError(words + ": " + e.what());
    return kExitFailed;
  }
  std::vector<TXLgWord> pairs;
  std::string error;
  if (!CompileWordsSource(source, *lgid, pairs, error)) {
    PrintError(words + ": " + error);
    return kExitFailed;
  }

  RegisterLangClasses();
  auto project = New<TXLgProject>();
  project->Name = name;
  project->LgID = *lgid;
  project->AppID = appID;
  project->AppVer = appVer;
  const std::string text = FormatWords(pairs);
  project->Words().Write(text.data(), static_cast<int64_t>(text.size()));
  if (!TXFiler::SaveObjectToFile<TXLgFiler>(out, project.get(), false, nullptr, {},
                                            TXLgFiler::kModeProject)) {
    const std::string why = LastErrorText();
    PrintError(out + ": error " + std::to_string(LastErrorCode()) +
               (why.empty() ? std::string() : " (" + why + ")"));
    return kExitFailed;
  }
  std::cout << out << ": " << name << ", language " << *lgid << ", " << pairs.size() << " words\n";
  return kExitOk;
}

}  // namespace

std::vector<Command> LangCommands() {
  return {{"lang", kLangUsage, Lang}};
}

}  // namespace velmora::xpack
