/*
 * Defines the class information of the filer's data-index types, the binding of index entries to
 * borrowed stream, text or object targets, and the reading of a whole index from a stream. An
 * entry's record index is its position plus the collection's base index. TXDataIndex keeps its
 * collection's language in step with its own and keeps its base index across assignment.
 * ReadDataIndex decodes any object but accepts it only when it derives from TXDataIndex.
 */
#include "store/DataIndex.h"

#include "core/ErrorState.h"
#include "core/Text.h"
#include "store/ObjectText.h"

namespace velmora {

const ClassInfo& TXFilerablePersistent::StaticClass() {
  static const ClassInfo info =
      DeclareClass<TXFilerablePersistent, TXLocalizedPersistent>("TXFilerablePersistent").Build();
  return info;
}

const ClassInfo& TXFilerableItem::StaticClass() {
  static const ClassInfo info =
      DeclareClass<TXFilerableItem, TXLocalizedCollectionItem>("TXFilerableItem").Build();
  return info;
}

const ClassInfo& TXDataIndexItem::StaticClass() {
  // Name, LgID, Idx and XFilter are the stored properties of an entry; LgID declares 0 as its
  // default.
  static const ClassInfo info = DeclareClass<TXDataIndexItem, TXFilerableItem>("TXDataIndexItem")
                                    .Property("Name", &TXDataIndexItem::Name)
                                    .Property("LgID", &TXDataIndexItem::LgID)
                                    .Default(0)
                                    .Property("Idx", &TXDataIndexItem::Idx)
                                    .Property("XFilter", &TXDataIndexItem::XFilter)
                                    .Build();
  return info;
}

void TXDataIndexItem::Unbind() {
  // Every pointer is cleared, not just the one bound, so the Bound accessors answer null for any
  // kind that is not bound.
  binding_ = Binding::None;
  stream_ = nullptr;
  text_ = nullptr;
  object_ = nullptr;
}

void TXDataIndexItem::BindStream(TStream* stream) {
  // Binding one kind drops any earlier binding, so an entry is bound to at most one target.
  Unbind();
  stream_ = stream;
  // A null target leaves the entry unbound, so BindStream(nullptr) acts as Unbind.
  if (stream) binding_ = Binding::Stream;
}

void TXDataIndexItem::BindText(TXStringItem* text) {
  Unbind();
  text_ = text;
  if (text) binding_ = Binding::Text;
}

void TXDataIndexItem::BindObject(TPersistent* obj) {
  Unbind();
  object_ = obj;
  if (obj) binding_ = Binding::Object;
}

const ClassInfo& TXDataIndexCollection::StaticClass() {
  static const ClassInfo info =
      DeclareClass<TXDataIndexCollection, TXCustomCollection>("TXDataIndexCollection").Build();
  return info;
}

TXDataIndexItem* TXDataIndexCollection::AddEntry(const std::string& name,
                                                 const std::string& xfilter, uint32_t lgid) {
  TXDataIndexItem* item = Add();
  item->Name = name;
  item->XFilter = xfilter;
  item->LgID = lgid;
  // The Idx comes from the entry's place in the collection: with BaseIndex 2, the first entry
  // added gets Idx 2 and the third gets Idx 4.
  item->Idx = item->Index() + BaseIndex;
  return item;
}

TXDataIndexItem* TXDataIndexCollection::Find(std::string_view name) const {
  return FindByName(name);
}

int32_t TXDataIndexCollection::IdxOf(std::string_view name) const {
  const TXDataIndexItem* item = Find(name);
  return item ? item->Idx : 0;
}

const ClassInfo& TXDataIndex::StaticClass() {
  static const ClassInfo info = DeclareClass<TXDataIndex, TXFilerablePersistent>("TXDataIndex")
                                    .Property("LgID", &TXDataIndex::GetLgID, &TXDataIndex::SetLgID)
                                    .Default(0)
                                    .Property("DataIndex", &TXDataIndex::GetDataIndex)
                                    .Build();
  return info;
}

TXDataIndex::TXDataIndex() : index_(std::make_unique<TXDataIndexCollection>(this)) {}

void TXDataIndex::SetLgID(uint32_t lgid) {
  LgID = lgid;
  // The collection's localized object takes the same language, so the two never differ after a
  // set.
  index_->Language().LgID = lgid;
}

bool TXDataIndex::AssignFrom(const TObject* source) {
  if (const auto* src = dynamic_cast<const TXDataIndex*>(source)) {
    // The base index is saved and restored around the copy, so whatever Assign does to it, this
    // index keeps its own record numbering.
    const int32_t base = index_->BaseIndex;
    index_->Assign(src->index_.get());
    index_->BaseIndex = base;
  }
  return TXFilerablePersistent::AssignFrom(source);
}

void TXDataIndex::ClearData() {
  TXFilerablePersistent::ClearData();
  index_->Clear();
  Enabled = false;
  // Going through SetLgID resets the collection's language as well as this object's.
  SetLgID(0);
}

bool ReadDataIndex(TXDataIndex& index, TStream& stream) {
  const std::unique_ptr<TObject> obj = ReadObject(stream, false);
  // A payload that does not decode answers false without recording another error.
  if (!obj) return false;
  // Any decodable class could be in the payload, so it is accepted only when it inherits from
  // TXDataIndex.
  if (!obj->InheritsFrom(TXDataIndex::StaticClass())) {
    SetError(errc::ReadFailed, 0, "data index: the payload holds a " + obj->ClassName());
    return false;
  }
  try {
    // An exception from Assign is recorded as a read failure and answered with false rather than
    // escaping.
    index.Assign(obj.get());
  } catch (const std::exception& e) {
    SetError(errc::ReadFailed, 0, std::string("data index: ") + e.what());
    return false;
  }
  return true;
}

void RegisterFilerClasses() {
  RegisterObjectTextClasses();
  // Registered after the object-text classes: TXDataIndex and TXDataIndexItem only.
  for (const ClassInfo* c : {&TXDataIndex::StaticClass(), &TXDataIndexItem::StaticClass()})
    RegisterClass(*c);
}

}  // namespace velmora
