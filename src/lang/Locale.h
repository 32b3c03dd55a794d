#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "core/ClassInfo.h"
#include "core/Collection.h"
#include "core/Object.h"

namespace velmora {

// The default language of the system: English.
inline constexpr uint32_t kDefaultLgID = 9;
// The user's language when the environment names none the installer knows:
// English (United States).
inline constexpr uint32_t kFallbackUserLgID = 0x0409;

// How a locale name is formed.
enum class TXLocaleFormat : uint8_t { lgfID, lgfIso, lgfIsoLgCountry, lgfEng, lgfNative };

template <>
struct EnumTraits<TXLocaleFormat> {
  static const EnumInfo& Info();
};

using TXLocaleItems = TXLocalizedCollection<TXLocalizedCollectionItem>;

// The user's own language and the names and codes of language identifiers.
// The user's language is read from the environment (LC_ALL, then
// LC_MESSAGES, then LANG, as POSIX orders them) through the C library; names
// come from the installer's own table of languages.
class TXCVLocale : public TXInitializableObject {
  VELMORA_CLASS(TXCVLocale)
 public:
  TXCVLocale();
  ~TXCVLocale() override;

  // Reads the user's language again.
  void Initialize() override;

  uint32_t UserLgID() const { return userLgID_; }
  uint32_t UserPrimary() const { return PrimaryOf(userLgID_); }
  // Four lower-case hexadecimal digits ("041a", "001a").
  std::string UserLgIDHex() const;
  std::string UserPrimaryHex() const;
  // "hr-HR" for the user's language.
  std::string UserIsoLgCountry() const { return IsoLgCountry(userLgID_); }

  // The locale item of that identifier, added on first use.
  TXLocalizedCollectionItem* FindOrAddLocaleItem(uint32_t lgid);
  TXLocaleItems& Items() const { return *items_; }

  static uint32_t PrimaryOf(uint32_t lgid) { return lgid & 0xFF; }
  // The primary language and the sublanguage (bits 8 to 15).
  static std::pair<uint32_t, uint32_t> SplitLgID(uint32_t lgid) {
    return {lgid & 0xFF, (lgid >> 8) & 0xFF};
  }
  // Empty for identifiers the installer does not know.
  static std::string IsoName(uint32_t lgid);
  static std::string IsoCountry(uint32_t lgid);
  // IsoName, "-", IsoCountry.
  static std::string IsoLgCountry(uint32_t lgid);
  static std::string EnglishName(uint32_t lgid);
  static std::string NativeName(uint32_t lgid);
  // The name in the given format. For 0: "0000", "00", "00-00", "Neutral",
  // "Neutral". A name the installer does not know is given as the identifier
  // in hexadecimal, so that no entry of a language box is blank.
  static std::string LocaleName(uint32_t lgid, TXLocaleFormat format);

 private:
  uint32_t userLgID_ = kFallbackUserLgID;
  std::unique_ptr<TXLocaleItems> items_;
};

// The process-wide locale object, created (and initialized) on first use.
TXCVLocale& CVLocale();

// The identifier of a POSIX locale name: "hr_HR.UTF-8" gives 0x041A, "hr"
// 0x041A, "C", "POSIX", an empty or unknown name kFallbackUserLgID.
uint32_t LgIDFromPosixLocale(std::string_view name);
// The POSIX locale of messages: the first of LC_ALL, LC_MESSAGES and LANG
// that is set and not empty.
std::string UserPosixLocale();

}  // namespace velmora
