/*
 * Holds the fixed table of languages the installer knows and answers two lookups on it, each a
 * linear scan in table order. One lookup is by identifier and falls back to the first entry of the
 * same primary language. The other is by POSIX locale name, which is split into language,
 * territory and modifier and matched most specific first. Table order therefore matters: the first
 * entry of each primary language, and the first entry of each language and country, are what the
 * fallbacks return.
 */
#include "lang/LocaleData.h"

#include <array>
#include <string>

#include "core/Text.h"

namespace velmora {
namespace {

// The languages the installer knows by name. The first entry of a language is
// its default (the one a bare language code or a primary identifier means).
constexpr std::array kLocales = {
    TXLocaleInfo{0x0401, "ar", "SA", "", "Arabic", "العربية"},
    TXLocaleInfo{0x0C01, "ar", "EG", "", "Arabic", "العربية"},
    TXLocaleInfo{0x3801, "ar", "AE", "", "Arabic", "العربية"},
    TXLocaleInfo{0x0402, "bg", "BG", "", "Bulgarian", "Български"},
    TXLocaleInfo{0x0403, "ca", "ES", "", "Catalan", "Català"},
    TXLocaleInfo{0x0404, "zh", "TW", "", "Chinese", "中文"},
    TXLocaleInfo{0x0804, "zh", "CN", "", "Chinese", "中文"},
    TXLocaleInfo{0x0C04, "zh", "HK", "", "Chinese", "中文"},
    TXLocaleInfo{0x1004, "zh", "SG", "", "Chinese", "中文"},
    TXLocaleInfo{0x0405, "cs", "CZ", "", "Czech", "Čeština"},
    TXLocaleInfo{0x0406, "da", "DK", "", "Danish", "Dansk"},
    TXLocaleInfo{0x0407, "de", "DE", "", "German", "Deutsch"},
    TXLocaleInfo{0x0807, "de", "CH", "", "German", "Deutsch"},
    TXLocaleInfo{0x0C07, "de", "AT", "", "German", "Deutsch"},
    TXLocaleInfo{0x1007, "de", "LU", "", "German", "Deutsch"},
    TXLocaleInfo{0x1407, "de", "LI", "", "German", "Deutsch"},
    TXLocaleInfo{0x0408, "el", "GR", "", "Greek", "Ελληνικά"},
    TXLocaleInfo{0x0409, "en", "US", "", "English", "English"},
    TXLocaleInfo{0x0809, "en", "GB", "", "English", "English"},
    TXLocaleInfo{0x0C09, "en", "AU", "", "English", "English"},
    TXLocaleInfo{0x1009, "en", "CA", "", "English", "English"},
    TXLocaleInfo{0x1409, "en", "NZ", "", "English", "English"},
    TXLocaleInfo{0x1809, "en", "IE", "", "English", "English"},
    TXLocaleInfo{0x1C09, "en", "ZA", "", "English", "English"},
    TXLocaleInfo{0x4009, "en", "IN", "", "English", "English"},
    TXLocaleInfo{0x040A, "es", "ES", "", "Spanish", "Español"},
    TXLocaleInfo{0x0C0A, "es", "ES", "", "Spanish", "Español"},
    TXLocaleInfo{0x080A, "es", "MX", "", "Spanish", "Español"},
    TXLocaleInfo{0x240A, "es", "CO", "", "Spanish", "Español"},
    TXLocaleInfo{0x2C0A, "es", "AR", "", "Spanish", "Español"},
    TXLocaleInfo{0x340A, "es", "CL", "", "Spanish", "Español"},
    TXLocaleInfo{0x540A, "es", "US", "", "Spanish", "Español"},
    TXLocaleInfo{0x040B, "fi", "FI", "", "Finnish", "Suomi"},
    TXLocaleInfo{0x040C, "fr", "FR", "", "French", "Français"},
    TXLocaleInfo{0x080C, "fr", "BE", "", "French", "Français"},
    TXLocaleInfo{0x0C0C, "fr", "CA", "", "French", "Français"},
    TXLocaleInfo{0x100C, "fr", "CH", "", "French", "Français"},
    TXLocaleInfo{0x140C, "fr", "LU", "", "French", "Français"},
    TXLocaleInfo{0x040D, "he", "IL", "", "Hebrew", "עברית"},
    TXLocaleInfo{0x040E, "hu", "HU", "", "Hungarian", "Magyar"},
    TXLocaleInfo{0x040F, "is", "IS", "", "Icelandic", "Íslenska"},
    TXLocaleInfo{0x0410, "it", "IT", "", "Italian", "Italiano"},
    TXLocaleInfo{0x0810, "it", "CH", "", "Italian", "Italiano"},
    TXLocaleInfo{0x0411, "ja", "JP", "", "Japanese", "日本語"},
    TXLocaleInfo{0x0412, "ko", "KR", "", "Korean", "한국어"},
    TXLocaleInfo{0x0413, "nl", "NL", "", "Dutch", "Nederlands"},
    TXLocaleInfo{0x0813, "nl", "BE", "", "Dutch", "Nederlands"},
    TXLocaleInfo{0x0414, "nb", "NO", "", "Norwegian (Bokmål)", "Norsk bokmål"},
    TXLocaleInfo{0x0814, "nn", "NO", "", "Norwegian (Nynorsk)", "Norsk nynorsk"},
    TXLocaleInfo{0x0415, "pl", "PL", "", "Polish", "Polski"},
    TXLocaleInfo{0x0416, "pt", "BR", "", "Portuguese", "Português"},
    TXLocaleInfo{0x0816, "pt", "PT", "", "Portuguese", "Português"},
    TXLocaleInfo{0x0418, "ro", "RO", "", "Romanian", "Română"},
    TXLocaleInfo{0x0419, "ru", "RU", "", "Russian", "Русский"},
    TXLocaleInfo{0x041A, "hr", "HR", "", "Croatian", "Hrvatski"},
    TXLocaleInfo{0x101A, "hr", "BA", "", "Croatian", "Hrvatski"},
    TXLocaleInfo{0x281A, "sr", "RS", "", "Serbian", "Српски"},
    TXLocaleInfo{0x241A, "sr", "RS", "latin", "Serbian", "Srpski"},
    TXLocaleInfo{0x2C1A, "sr", "ME", "", "Serbian", "Srpski"},
    TXLocaleInfo{0x141A, "bs", "BA", "", "Bosnian", "Bosanski"},
    TXLocaleInfo{0x041B, "sk", "SK", "", "Slovak", "Slovenčina"},
    TXLocaleInfo{0x041C, "sq", "AL", "", "Albanian", "Shqip"},
    TXLocaleInfo{0x041D, "sv", "SE", "", "Swedish", "Svenska"},
    TXLocaleInfo{0x081D, "sv", "FI", "", "Swedish", "Svenska"},
    TXLocaleInfo{0x041E, "th", "TH", "", "Thai", "ไทย"},
    TXLocaleInfo{0x041F, "tr", "TR", "", "Turkish", "Türkçe"},
    TXLocaleInfo{0x0420, "ur", "PK", "", "Urdu", "اردو"},
    TXLocaleInfo{0x0421, "id", "ID", "", "Indonesian", "Bahasa Indonesia"},
    TXLocaleInfo{0x0422, "uk", "UA", "", "Ukrainian", "Українська"},
    TXLocaleInfo{0x0423, "be", "BY", "", "Belarusian", "Беларуская"},
    TXLocaleInfo{0x0424, "sl", "SI", "", "Slovenian", "Slovenščina"},
    TXLocaleInfo{0x0425, "et", "EE", "", "Estonian", "Eesti"},
    TXLocaleInfo{0x0426, "lv", "LV", "", "Latvian", "Latviešu"},
    TXLocaleInfo{0x0427, "lt", "LT", "", "Lithuanian", "Lietuvių"},
    TXLocaleInfo{0x0429, "fa", "IR", "", "Persian", "فارسی"},
    TXLocaleInfo{0x042A, "vi", "VN", "", "Vietnamese", "Tiếng Việt"},
    TXLocaleInfo{0x042B, "hy", "AM", "", "Armenian", "Հայերեն"},
    TXLocaleInfo{0x042D, "eu", "ES", "", "Basque", "Euskara"},
    TXLocaleInfo{0x042F, "mk", "MK", "", "Macedonian", "Македонски"},
    TXLocaleInfo{0x0436, "af", "ZA", "", "Afrikaans", "Afrikaans"},
    TXLocaleInfo{0x0437, "ka", "GE", "", "Georgian", "ქართული"},
    TXLocaleInfo{0x0439, "hi", "IN", "", "Hindi", "हिन्दी"},
    TXLocaleInfo{0x043E, "ms", "MY", "", "Malay", "Bahasa Melayu"},
    TXLocaleInfo{0x043F, "kk", "KZ", "", "Kazakh", "Қазақ тілі"},
    TXLocaleInfo{0x0441, "sw", "KE", "", "Kiswahili", "Kiswahili"},
    TXLocaleInfo{0x0456, "gl", "ES", "", "Galician", "Galego"},
};

// Language codes that POSIX systems still use for languages with a newer code.
std::string_view CurrentIsoCode(std::string_view iso) {
  // Called on a lower-cased code, so only lower-case forms need matching; "no_NO" is thus looked
  // up as nb and finds 0x0414.
  if (iso == "no") return "nb";
  if (iso == "iw") return "he";
  if (iso == "in") return "id";
  return iso;
}

// The first table entry whose low byte equals primary: 0x09 gives 0x0409 (en-US) and 0x1A gives
// 0x041A (hr-HR). Gives nullptr when no entry has that byte.
const TXLocaleInfo* DefaultOfPrimary(uint32_t primary) {
  for (const TXLocaleInfo& info : kLocales) {
    if ((info.LgID & 0xFF) == primary) return &info;
  }
  return nullptr;
}

}  // namespace

const TXLocaleInfo* FindLocaleInfo(uint32_t lgid) {
  for (const TXLocaleInfo& info : kLocales) {
    if (info.LgID == lgid) return &info;
  }
  // An identifier not in the table falls back to its primary language: 0x2009 is unlisted and
  // gives 0x0409, while 0x0809 is listed and gives itself. 0 gives nullptr at once.
  return lgid == 0 ? nullptr : DefaultOfPrimary(lgid & 0xFF);
}

const TXLocaleInfo* FindPosixLocale(std::string_view name) {
  // language[_territory][.codeset][@modifier]
  std::string_view modifier;
  // The modifier is cut off first, since it follows the codeset: in "sr_RS.UTF-8@latin" it is
  // "latin", which leaves "sr_RS.UTF-8".
  if (const size_t at = name.find('@'); at != std::string_view::npos) {
    modifier = name.substr(at + 1);
    name = name.substr(0, at);
  }
  // find gives npos when there is no codeset, and substr then keeps the whole name.
  name = name.substr(0, name.find('.'));
  std::string_view country;
  if (const size_t us = name.find('_'); us != std::string_view::npos) {
    country = name.substr(us + 1);
    name = name.substr(0, us);
  }
  // Language and modifier are compared in lower case and the country in upper case, as the table
  // spells them. The view CurrentIsoCode returns may point into its argument, so it is copied into
  // iso within the same expression.
  const std::string iso(CurrentIsoCode(LowerCase(name)));
  const std::string territory = UpperCase(country);
  const std::string mod = LowerCase(modifier);
  // Tested after the codeset is cut and the case lowered, so "C.UTF-8" and "POSIX" give nullptr
  // too.
  if (iso.empty() || iso == "c" || iso == "posix") return nullptr;

  const TXLocaleInfo* sameCountry = nullptr;
  const TXLocaleInfo* sameLanguage = nullptr;
  // sameLanguage keeps the first entry of the language, and sameCountry the first entry of that
  // language and country. A match of the modifier as well returns at once. For "sr_RS@latin",
  // 0x281A becomes sameCountry and 0x241A is returned. For "sr_RS", the empty modifier of 0x281A
  // matches at once.
  for (const TXLocaleInfo& info : kLocales) {
    if (info.Iso != iso) continue;
    if (!sameLanguage) sameLanguage = &info;
    if (info.Country != territory) continue;
    if (info.Modifier == mod) return &info;
    if (!sameCountry) sameCountry = &info;
  }
  // For example, "sr_RS@cyrillic" gives 0x281A, "de_BE" gives 0x0407, "es_ES" gives 0x040A (the
  // first of two such entries) and "xx_XX" gives nullptr.
  return sameCountry ? sameCountry : sameLanguage;
}

}  // namespace velmora
