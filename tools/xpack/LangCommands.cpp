// lang: builds a language file from a words source.
#include <charconv>
#include <iostream>
#include <optional>

#include "Commands.h"
#include "lang/LgFileBuilder.h"

namespace velmora::xpack {
namespace {

constexpr std::string_view kLangUsage =
    "lang WORDS -o OUT.xlg --name NAME --lgid N [--app-id N] [--app-ver N]";

// Only a whole unsigned decimal that fits in 32 bits is accepted; "12x", "-1", "+3", an empty
// string and overflow all give nullopt.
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

// Options may come in any order. The single argument that is not an option is the words file, and
// a second one is rejected.
int Lang(const std::vector<std::string>& args) {
  std::string words, out, name;
  std::optional<uint32_t> lgid;
  uint32_t appID = kInstallerAppID;
  uint32_t appVer = kInstallerAppVer;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Repeating an option replaces its earlier value.
    const bool takesValue =
        a == "-o" || a == "--name" || a == "--lgid" || a == "--app-id" || a == "--app-ver";
    if (!takesValue) {
      if (a.starts_with("-") || !words.empty()) return Usage("unexpected argument '" + a + "'");
      words = a;
      continue;
    }
    // When an option is the last argument there is nothing left to take as its value.
    if (i + 1 == args.size()) return Usage(a + " needs a value");
    const std::string& value = args[++i];
    if (a == "-o") {
      out = value;
    } else if (a == "--name") {
      name = value;
    } else {
      const std::optional<uint32_t> number = ParseNumber(value);
      // Zero is rejected only for --lgid; --app-id and --app-ver both accept 0.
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
  // The required inputs are checked after the loop, so the message names the first missing one in
  // this order.
  if (words.empty()) return Usage("no words file given");
  if (out.empty()) return Usage("no output file given (-o)");
  if (name.empty()) return Usage("no language name given (--name)");
  if (!lgid) return Usage("no language number given (--lgid)");

  std::string error;
  const std::optional<size_t> count =
      BuildLanguageFile(words, out, {name, *lgid, appID, appVer}, error);
  // BuildLanguageFile reports failure as nullopt and fills error; on success it returns the word
  // count that is printed.
  if (!count) {
    PrintError(error);
    return kExitFailed;
  }
  std::cout << out << ": " << name << ", language " << *lgid << ", " << *count << " words\n";
  return kExitOk;
}

}  // namespace

std::vector<Command> LangCommands() {
  return {{"lang", kLangUsage, Lang}};
}

}  // namespace velmora::xpack
