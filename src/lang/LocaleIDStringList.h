#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "core/ClassInfo.h"
#include "core/Persistent.h"
#include "lang/Locale.h"

namespace velmora {

// A list of language identifiers, one per line in decimal, with a default
// identifier. Every change (lines or default) calls OnChange.
class TXLocaleIDStringList : public TPersistent {
  VELMORA_CLASS(TXLocaleIDStringList)
 public:
  int32_t Count() const { return static_cast<int32_t>(lines_.size()); }
  const TXStrings& Lines() const { return lines_; }
  void SetLines(TXStrings lines);
  void Add(std::string line);
  void AddLgID(uint32_t lgid) { Add(std::to_string(lgid)); }
  void Clear();

  // The identifier at the position; a line that is not a decimal number reads
  // as 9 (English). Raises EListError naming a position out of range.
  uint32_t LgIDAt(int32_t index) const;

  uint32_t DefaultLgID() const { return defaultLgID_; }
  void SetDefaultLgID(uint32_t lgid);

  std::function<void()> OnChange;

  // Another such list: its lines and its default identifier.
  void Assign(const TObject* source) override;

 private:
  void Changed() const;

  TXStrings lines_;
  uint32_t defaultLgID_ = kDefaultLgID;
};

}  // namespace velmora
