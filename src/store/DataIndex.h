#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/Collection.h"

namespace velmora {

class TStream;

// An object that the filer numbers (the block or record it was stored in) and
// filters (the text that a filter list is matched against).
class IXFilerable : public virtual IInterface {
 public:
  virtual int32_t GetIdx() const = 0;
  virtual void SetIdx(int32_t idx) = 0;
  virtual std::string GetXFilter() const = 0;
  virtual void SetXFilter(const std::string& filter) = 0;
};

// The record index and filter text that filerable objects and items add to
// their base.
template <class Base>
class TXFilerableFields : public Base, public virtual IXFilerable {
 public:
  int32_t Idx = -1;
  std::string XFilter;

  int32_t GetIdx() const override { return Idx; }
  void SetIdx(int32_t idx) override { Idx = idx; }
  std::string GetXFilter() const override { return XFilter; }
  void SetXFilter(const std::string& filter) override { XFilter = filter; }
  bool AssignFrom(const TObject* source) override {
    if (const auto* src = dynamic_cast<const IXFilerable*>(source)) {
      Idx = src->GetIdx();
      XFilter = src->GetXFilter();
    }
    return Base::AssignFrom(source);
  }
  void ClearData() override {
    Base::ClearData();
    Idx = -1;
    XFilter.clear();
  }
};

class TXFilerablePersistent : public TXFilerableFields<TXLocalizedPersistent> {
  VELMORA_CLASS(TXFilerablePersistent)
};

class TXFilerableItem : public TXFilerableFields<TXLocalizedCollectionItem> {
  VELMORA_CLASS(TXFilerableItem)
};

// One extra payload of a header block: `Idx` is its record index. The data it
// is bound to (a stream, a text item or a persistent object) is borrowed and
// not persisted.
class TXDataIndexItem : public TXFilerableItem {
  VELMORA_CLASS(TXDataIndexItem)
 public:
  enum class Binding : uint8_t { None, Stream, Text, Object };

  void BindStream(TStream* stream);
  void BindText(TXStringItem* text);
  void BindObject(TPersistent* obj);
  void Unbind();

  bool Bound() const { return binding_ != Binding::None; }
  Binding BoundAs() const { return binding_; }
  TStream* BoundStream() const { return stream_; }
  TXStringItem* BoundText() const { return text_; }
  TPersistent* BoundObject() const { return object_; }

 private:
  Binding binding_ = Binding::None;
  TStream* stream_ = nullptr;
  TXStringItem* text_ = nullptr;
  TPersistent* object_ = nullptr;
};

class TXDataIndexCollection : public TXLocalizedCollection<TXDataIndexItem> {
  VELMORA_CLASS(TXDataIndexCollection)
 public:
  using TXLocalizedCollection::TXLocalizedCollection;

  // The record index of the first entry: the number of fixed records of the block.
  int32_t BaseIndex = 0;

  // A new entry whose Idx is its position plus the base index.
  TXDataIndexItem* AddEntry(const std::string& name, const std::string& xfilter, uint32_t lgid);
  // Looks the name up ignoring case; none when missing.
  TXDataIndexItem* Find(std::string_view name) const;
  // The record index of an entry; 0 when the name is missing.
  int32_t IdxOf(std::string_view name) const;
};

// The extra payloads of one header block.
class TXDataIndex : public TXFilerablePersistent {
  VELMORA_CLASS(TXDataIndex)
 public:
  TXDataIndex();

  TXDataIndexCollection& DataIndex() const { return *index_; }
  TXDataIndexCollection* GetDataIndex() const { return index_.get(); }
  uint32_t GetLgID() const override { return LgID; }
  // Also the language of the collection's own localized object.
  void SetLgID(uint32_t lgid) override;
  bool Enabled = false;

  bool AssignFrom(const TObject* source) override;
  // Empties the collection, disables the index, LgID 0.
  void ClearData() override;

 private:
  std::unique_ptr<TXDataIndexCollection> index_;
};

// Decodes an object from `stream` and assigns it to `index`; false (error 44)
// when the payload does not decode.
bool ReadDataIndex(TXDataIndex& index, TStream& stream);

// Registers the filer's classes for creation by name.
void RegisterFilerClasses();

}  // namespace velmora
