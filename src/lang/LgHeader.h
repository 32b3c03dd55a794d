#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/ObjectList.h"
#include "core/Persistent.h"
#include "store/StreamObject.h"

namespace velmora {

// A binary item of a language: a name and a stream object. Its data travels
// as the item block's "Data" payload, so the filer tells it not to repeat the
// bytes in the item's own text.
class TXBI : public TXStreamItem, public virtual IXDataStorable {
  VELMORA_CLASS(TXBI)
 public:
  void SetDataStoring(bool storing) override { SetStored(storing); }
};

class TXBCollection : public TXStreamCollection<TXBI> {
  VELMORA_CLASS(TXBCollection)
 public:
  using TXLocalizedCollection::TXLocalizedCollection;
};

// What identifies a language file: its display name, its language and the
// application it belongs to. Where the full table can be loaded from (the
// stream it was read from, or its file) is kept beside, not persisted.
class TXLgHeader : public TXNamedPersistent {
  VELMORA_CLASS(TXLgHeader)
 public:
  uint32_t LgID = 0;
  uint32_t AppID = 0;
  uint32_t AppVer = 0;
  std::string Revision;
  std::string Author;
  std::string Contact;
  std::string Comments;
  std::string Data;

  // The file the header was read from (empty when it came from a stream).
  std::string FileName;
  // The bytes of the stream the header was read from (empty when none).
  const std::vector<uint8_t>& SourceBytes() const { return source_; }
  bool HasSource() const { return !source_.empty(); }
  void SetSource(std::vector<uint8_t> bytes) { source_ = std::move(bytes); }

  bool AssignFrom(const TObject* source) override;
  void ClearData() override;

 private:
  std::vector<uint8_t> source_;
};

// A whole language: the header, the words text and the binary items.
class TXLgProject : public TXLgHeader {
  VELMORA_CLASS(TXLgProject)
 public:
  TXLgProject();

  TMemoryStream& Words() { return words_; }
  TXBCollection& BinaryItems() const { return *items_; }

  bool AssignFrom(const TObject* source) override;
  void ClearData() override;

 private:
  TMemoryStream words_;
  std::unique_ptr<TXBCollection> items_;
};

// Owns the headers of the known languages.
class TXLgHeaderList : public TXObjectListOf<TXLgHeader> {
  VELMORA_CLASS(TXLgHeaderList)
 public:
  // The first header of that language, or none.
  TXLgHeader* FindLgID(uint32_t lgid) const;
};

}  // namespace velmora
