#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/Persistent.h"
#include "lang/LgHeader.h"
#include "lang/LgKeys.h"
#include "lang/Words.h"

namespace velmora {

// A language table: words looked up by key, and binary items. The process
// has one (ProcessLg()); loading words into it re-texts the user interface
// through the listeners. Lookups may come from any thread (the install run
// formats its messages on its worker); changes happen on the main thread.
class TXLg : public TXPersistent {
  VELMORA_CLASS(TXLg)
 public:
  TXLg();
  ~TXLg() override;

  // The first value stored for the key; empty when there is none. For a key
  // below 0x80000000 every "#13#10" in it becomes a line break (CR LF).
  std::string LgText(TXLgKey key) const;
  // The table's language: key 1 read as a decimal number, 0 when missing or
  // not a number.
  uint32_t LgTableID() const;
  // LgTableID as four lower-case hexadecimal digits ("0009").
  std::string LgCode() const;

  // Appends the pairs of the words text in `stream` (from its start when
  // `rewind` is set); then, for the process-wide table with NotifyFlag set,
  // notifies the listeners.
  void LoadWords(TStream& stream, bool rewind);
  // Adds a binary item whose data is the whole stream; an item whose data
  // cannot be loaded is removed again. True when it was added.
  bool AddBinaryItem(const std::string& dataClass, TStream& stream, const std::string& name);

  std::vector<TXLgWord> Words() const;
  int32_t WordCount() const;
  TXBCollection& BinaryItems() const { return *items_; }
  bool IsProcessTable() const;

  // When set, loading words into the process-wide table notifies the listeners.
  bool NotifyFlag = true;

  // Empties the words and the binary items.
  void ClearData() override;
  // Copies words, binary items and NotifyFlag of another table; the
  // process-wide table then notifies.
  bool AssignFrom(const TObject* source) override;

 private:
  void AppendWords(std::vector<TXLgWord> words);
  void NotifyIfProcessTable();

  mutable std::shared_mutex mutex_;
  std::vector<TXLgWord> words_;
  std::unordered_map<TXLgKey, size_t> first_;  // key -> index of its first pair
  std::unique_ptr<TXBCollection> items_;
};

// The process-wide table, created on first use and freed at exit.
TXLg& ProcessLg();

// Lookups in the process-wide table.
std::string LgText(TXLgKey key);
uint32_t LgTableID();
std::string LgCode();

// Replaces each "%s" of `pattern`, in order, by the next argument ("%%" is one
// "%"); a pattern with more "%s" than arguments gets empty texts, surplus
// arguments are dropped. Arguments are never read as patterns, so a file name
// holding "%s" is shown as it is.
std::string FormatLgPattern(std::string_view pattern, std::initializer_list<std::string_view> args);
// FormatLgPattern of the process-wide table's text for the key.
std::string LgFormat(TXLgKey key, std::initializer_list<std::string_view> args);

}  // namespace velmora
