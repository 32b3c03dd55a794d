/*
 * Stores the identifier lines as text and parses a line only when LgIDAt asks for it. Each mutator
 * ends in Changed, which lets an owner such as the locale box rebuild its entries.
 */
#include "lang/LocaleIDStringList.h"

#include <charconv>

#include "core/ObjectList.h"
#include "core/Text.h"

namespace velmora {

const ClassInfo& TXLocaleIDStringList::StaticClass() {
  static const ClassInfo info =
      DeclareClass<TXLocaleIDStringList, TPersistent>("TXLocaleIDStringList").Build();
  return info;
}

void TXLocaleIDStringList::SetLines(TXStrings lines) {
  lines_ = std::move(lines);
  Changed();
}

void TXLocaleIDStringList::Add(std::string line) {
  lines_.push_back(std::move(line));
  Changed();
}

void TXLocaleIDStringList::Clear() {
  lines_.clear();
  Changed();
}

uint32_t TXLocaleIDStringList::LgIDAt(int32_t index) const {
  if (index < 0 || index >= Count())
    throw EListError("locale list: index " + std::to_string(index) + " is out of range");
  const std::string_view line = Trim(lines_[static_cast<size_t>(index)]);
  uint32_t lgid = 0;
  const auto [end, ec] = std::from_chars(line.data(), line.data() + line.size(), lgid);
  // A line parses only if, after trimming, it is wholly a decimal number that fits. "1050" gives
  // 1050, while "", "0x41A", "-1" or a value too large give kDefaultLgID.
  return ec == std::errc() && end == line.data() + line.size() ? lgid : kDefaultLgID;
}

void TXLocaleIDStringList::SetDefaultLgID(uint32_t lgid) {
  defaultLgID_ = lgid;
  Changed();
}

void TXLocaleIDStringList::Assign(const TObject* source) {
  const auto* src = dynamic_cast<const TXLocaleIDStringList*>(source);
  if (!src) return TPersistent::Assign(source);
  // Self-assignment returns before Changed, so it sends no notification; OnChange itself is never
  // copied.
  if (src == this) return;
  lines_ = src->lines_;
  defaultLgID_ = src->defaultLgID_;
  Changed();
}

void TXLocaleIDStringList::Changed() const {
  if (OnChange) OnChange();
}

}  // namespace velmora
