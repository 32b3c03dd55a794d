/*
 * Maps numeric language identifiers to names through the locale data table and derives the user's
 * identifier from the environment. TXCVLocale sets that identifier in Initialize and keeps locale
 * items, finding or adding them by identifier. CVLocale returns the process-wide instance, created
 * on its first call. Identifiers the table does not hold fall back to four-digit hexadecimal text.
 */
#include "lang/Locale.h"

#include <cstdio>
#include <cstdlib>

#include "lang/LocaleData.h"

namespace velmora {
namespace {

std::string Hex4(uint32_t value, bool upper) {
  char text[16];
  // Prints at least four digits, zero-padded; wider values print in full, so 0x409 gives "0409"
  // and 0x10409 gives "10409".
  std::snprintf(text, sizeof text, upper ? "%04X" : "%04x", value);
  return text;
}

}  // namespace

const EnumInfo& EnumTraits<TXLocaleFormat>::Info() {
  static const EnumInfo info("TXLocaleFormat",
                             {"lgfID", "lgfIso", "lgfIsoLgCountry", "lgfEng", "lgfNative"});
  return info;
}

const ClassInfo& TXCVLocale::StaticClass() {
  static const ClassInfo info =
      DeclareClass<TXCVLocale, TXInitializableObject>("TXCVLocale").Build();
  return info;
}

TXCVLocale::TXCVLocale() : items_(std::make_unique<TXLocaleItems>(this)) {}

TXCVLocale::~TXCVLocale() = default;

void TXCVLocale::Initialize() {
  userLgID_ = LgIDFromPosixLocale(UserPosixLocale());
}

std::string TXCVLocale::UserLgIDHex() const {
  return Hex4(userLgID_, false);
}

std::string TXCVLocale::UserPrimaryHex() const {
  return Hex4(UserPrimary(), false);
}

TXLocalizedCollectionItem* TXCVLocale::FindOrAddLocaleItem(uint32_t lgid) {
  // An existing item with the same identifier is reused, so this method never adds a second item
  // for one identifier.
  if (const int32_t i = items_->IndexOfLgID(lgid); i >= 0) return items_->Items(i);
  TXLocalizedCollectionItem* item = items_->Add();
  item->SetLgID(lgid);
  return item;
}

std::string TXCVLocale::IsoName(uint32_t lgid) {
  const TXLocaleInfo* info = FindLocaleInfo(lgid);
  return info ? std::string(info->Iso) : std::string();
}

std::string TXCVLocale::IsoCountry(uint32_t lgid) {
  const TXLocaleInfo* info = FindLocaleInfo(lgid);
  return info ? std::string(info->Country) : std::string();
}

std::string TXCVLocale::IsoLgCountry(uint32_t lgid) {
  return IsoName(lgid) + "-" + IsoCountry(lgid);
}

std::string TXCVLocale::EnglishName(uint32_t lgid) {
  const TXLocaleInfo* info = FindLocaleInfo(lgid);
  return info ? std::string(info->English) : std::string();
}

std::string TXCVLocale::NativeName(uint32_t lgid) {
  const TXLocaleInfo* info = FindLocaleInfo(lgid);
  return info ? std::string(info->Native) : std::string();
}

std::string TXCVLocale::LocaleName(uint32_t lgid, TXLocaleFormat format) {
  // Identifier 0 is never looked up in the table; it gets a fixed neutral text for each format.
  if (lgid == 0) {
    switch (format) {
      case TXLocaleFormat::lgfIso:
        return "00";
      case TXLocaleFormat::lgfIsoLgCountry:
        return "00-00";
      case TXLocaleFormat::lgfEng:
      case TXLocaleFormat::lgfNative:
        return "Neutral";
      default:
        return "0000";
    }
  }
  // Names come only from identifiers the table knows. Otherwise, and always for lgfID, the result
  // is upper-case hex such as "0409", unlike the lower-case LgCode.
  if (format != TXLocaleFormat::lgfID && FindLocaleInfo(lgid)) {
    switch (format) {
      case TXLocaleFormat::lgfIso:
        return IsoName(lgid);
      case TXLocaleFormat::lgfIsoLgCountry:
        return IsoLgCountry(lgid);
      case TXLocaleFormat::lgfEng:
        return EnglishName(lgid);
      case TXLocaleFormat::lgfNative:
        return NativeName(lgid);
      default:
        break;
    }
  }
  return Hex4(lgid, true);
}

TXCVLocale& CVLocale() {
  static const std::unique_ptr<TXCVLocale> locale = New<TXCVLocale>();
  return *locale;
}

uint32_t LgIDFromPosixLocale(std::string_view name) {
  const TXLocaleInfo* info = FindPosixLocale(name);
  return info ? info->LgID : kFallbackUserLgID;
}

std::string UserPosixLocale() {
  // The first variable that is set and non-empty wins, checked in this order; when none is set,
  // the result is an empty name.
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value && *value) return value;
  }
  return {};
}

}  // namespace velmora
