/*
 * Implements the language table. It holds a word list guarded by a shared mutex, a map from each
 * key to its first index that AppendWords keeps in step with the list, and the binary items.
 * LoadWords and AssignFrom fill the table and then notify the listeners, but only when it is the
 * process-wide instance from ProcessLg. The free LgText, LgTableID, LgCode and LgFormat functions
 * read that instance.
 */
#include "lang/LgTable.h"

#include <charconv>
#include <cstdio>
#include <mutex>

#include "core/Text.h"
#include "lang/LgListeners.h"

namespace velmora {

const ClassInfo& TXLg::StaticClass() {
  static const ClassInfo info = DeclareClass<TXLg, TXPersistent>("TXLg").Build();
  return info;
}

TXLg::TXLg() : items_(std::make_unique<TXBCollection>(this)) {}

TXLg::~TXLg() = default;

std::string TXLg::LgText(TXLgKey key) const {
  std::string text;
  {
    std::shared_lock lock(mutex_);
    const auto it = first_.find(key);
    if (it == first_.end()) return {};
    text = words_[it->second].Text;
  }
  // Each match is replaced by two characters and the scan resumes two past it, so the inserted
  // break is not searched again: "a#13#10b" becomes "a", CR, LF, "b".
  if (key < 0x80000000u) {
    for (size_t at = 0; (at = text.find("#13#10", at)) != std::string::npos; at += 2)
      text.replace(at, 6, "\r\n");
  }
  return text;
}

uint32_t TXLg::LgTableID() const {
  const std::string text = LgText(kLgTableLgID);
  const std::string_view digits = Trim(text);
  uint32_t id = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
  // A partial parse or an overflow gives 0: "12x" gives 0, while "9" gives 9, which LgCode then
  // formats as "0009".
  return ec == std::errc() && end == digits.data() + digits.size() ? id : 0;
}

std::string TXLg::LgCode() const {
  char code[16];
  std::snprintf(code, sizeof code, "%04x", LgTableID());
  return code;
}

void TXLg::LoadWords(TStream& stream, bool rewind) {
  if (rewind) stream.SetPosition(0);
  AppendWords(ReadWords(stream));
  if (NotifyFlag) NotifyIfProcessTable();
}

bool TXLg::AddBinaryItem(const std::string& dataClass, TStream& stream, const std::string& name) {
  TXBI* item = items_->Add();
  item->Name = name;
  // The item is added before loading because the data is loaded into the item's own stream; on
  // failure it is found again and deleted, so no empty item remains.
  if (item->Stream().LoadFromStream(dataClass, stream)) return true;
  items_->Delete(items_->IndexOf(item));
  return false;
}

std::vector<TXLgWord> TXLg::Words() const {
  std::shared_lock lock(mutex_);
  return words_;
}

int32_t TXLg::WordCount() const {
  std::shared_lock lock(mutex_);
  return static_cast<int32_t>(words_.size());
}

bool TXLg::IsProcessTable() const {
  return this == &ProcessLg();
}

void TXLg::ClearData() {
  TXPersistent::ClearData();
  {
    std::unique_lock lock(mutex_);
    words_.clear();
    first_.clear();
  }
  // ClearData runs from the after-construction step too, when the items exist.
  if (items_) items_->Clear();
}

bool TXLg::AssignFrom(const TObject* source) {
  const auto* src = dynamic_cast<const TXLg*>(source);
  if (!src || src == this) return TXPersistent::AssignFrom(source);
  // The source's words are copied under the source's lock before this table's lock is taken, so
  // the two locks are never held at the same time.
  std::vector<TXLgWord> words = src->Words();
  {
    std::unique_lock lock(mutex_);
    words_.clear();
    first_.clear();
  }
  AppendWords(std::move(words));
  items_->Assign(src->items_.get());
  NotifyFlag = src->NotifyFlag;
  NotifyIfProcessTable();
  return true;
}

void TXLg::AppendWords(std::vector<TXLgWord> words) {
  std::unique_lock lock(mutex_);
  words_.reserve(words_.size() + words.size());
  for (TXLgWord& w : words) {
    // try_emplace keeps the first index for a key: the pairs (1,"a") then (1,"b") map key 1 to
    // index 0, so LgText returns "a"; the later pair still stays in the list.
    first_.try_emplace(w.Key, words_.size());
    words_.push_back(std::move(w));
  }
}

void TXLg::NotifyIfProcessTable() {
  if (IsProcessTable()) NotifyLgListeners();
}

TXLg& ProcessLg() {
  static const std::unique_ptr<TXLg> table = New<TXLg>();
  return *table;
}

std::string LgText(TXLgKey key) {
  return ProcessLg().LgText(key);
}

uint32_t LgTableID() {
  return ProcessLg().LgTableID();
}

std::string LgCode() {
  return ProcessLg().LgCode();
}

std::string FormatLgPattern(std::string_view pattern,
                            std::initializer_list<std::string_view> args) {
  std::string out;
  out.reserve(pattern.size());
  auto next = args.begin();
  for (size_t i = 0; i < pattern.size(); ++i) {
    // A lone "%" at the end, or one before any other character, is copied as it is: "50%" and "%d"
    // stay unchanged, and "%%s" gives "%s".
    if (pattern[i] == '%' && i + 1 < pattern.size()) {
      if (pattern[i + 1] == 's') {
        if (next != args.end()) out.append(*next++);
        ++i;
        continue;
      }
      if (pattern[i + 1] == '%') {
        out += '%';
        ++i;
        continue;
      }
    }
    out += pattern[i];
  }
  return out;
}

std::string LgFormat(TXLgKey key, std::initializer_list<std::string_view> args) {
  return FormatLgPattern(ProcessLg().LgText(key), args);
}

}  // namespace velmora
