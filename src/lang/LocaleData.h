#pragma once

#include <cstdint>
#include <string_view>

namespace velmora {

// One language as the platform's locale information would describe it.
struct TXLocaleInfo {
  uint32_t LgID;              // the full language identifier
  std::string_view Iso;       // ISO 639 language name
  std::string_view Country;   // ISO 3166 country name
  std::string_view Modifier;  // POSIX locale modifier that selects it ("latin"), or empty
  std::string_view English;   // the language's English name
  std::string_view Native;    // the language's name in that language
};

// The entry for an identifier: exact; else, for an identifier without a
// sublanguage or one not listed, the language's default entry. None for an
// unknown language.
const TXLocaleInfo* FindLocaleInfo(uint32_t lgid);

// The identifier of a POSIX locale name ("hr_HR.UTF-8", "sr_RS@latin",
// "de"): language, country and modifier; then language and country; then the
// language's default entry. None for "C", "POSIX", an empty name or an
// unknown language.
const TXLocaleInfo* FindPosixLocale(std::string_view name);

}  // namespace velmora
