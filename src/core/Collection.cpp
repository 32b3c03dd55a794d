/*
 * Implements an ordered collection that owns its items, plus lookup of items by display name and
 * by language identifier. The collection's item class is chosen at runtime through class metadata:
 * Insert creates an instance, links it back to the collection and stores it in a vector of
 * unique_ptr, so Delete and Clear destroy the items. The TX item classes send assignment through a
 * shared protocol driven by the item's state byte. The localized lookups try a fixed sequence of
 * language identifiers until one of them matches.
 */
#include "core/Collection.h"

#include <algorithm>

#include "core/AssignProtocol.h"
#include "core/Text.h"

namespace velmora {

// The metadata is built once, on the first call, as a function-local static.
const ClassInfo& TCollectionItem::StaticClass() {
  static const ClassInfo info =
      DeclareClass<TCollectionItem, TPersistent>("TCollectionItem").Build();
  return info;
}

// A detached item answers -1; otherwise the position comes from a linear search of the owning
// collection.
int32_t TCollectionItem::Index() const {
  return collection_ ? collection_->IndexOf(this) : -1;
}

const ClassInfo& TCollection::StaticClass() {
  static const ClassInfo info = DeclareClass<TCollection, TPersistent>("TCollection").Build();
  return info;
}

TCollection::TCollection(const ClassInfo& itemClass, TObject* owner)
    : itemClass_(&itemClass), owner_(owner) {}

TCollection::~TCollection() = default;

namespace {
// Valid indexes run from 0 to count-1, so every index fails on an empty collection.
void CheckIndex(int32_t index, int32_t count) {
  if (index < 0 || index >= count) {
    throw EListError("List index out of bounds (" + std::to_string(index) + ")");
  }
}
}  // namespace

TCollectionItem* TCollection::GetItem(int32_t index) const {
  CheckIndex(index, Count());
  return items_[static_cast<size_t>(index)].get();
}

// Compares pointers only, so null or an item of another collection gives -1.
int32_t TCollection::IndexOf(const TCollectionItem* item) const {
  for (size_t i = 0; i < items_.size(); ++i) {
    if (items_[i].get() == item) return static_cast<int32_t>(i);
  }
  return -1;
}

TCollectionItem* TCollection::Add() {
  return Insert(Count());
}

// If the class does not derive from TCollectionItem, the throw happens while obj still owns the
// instance, so it is destroyed; release comes only after the cast succeeds.
TCollectionItem* TCollection::Insert(int32_t index) {
  std::unique_ptr<TObject> obj = itemClass_->Create();
  auto* item = dynamic_cast<TCollectionItem*>(obj.get());
  if (!item) throw EConvertError("cannot create a collection item of class " + itemClass_->Name());
  obj.release();
  item->collection_ = this;
  // Unlike Delete, an out-of-range index is clamped: with 3 items, Insert(-2) inserts at 0 and
  // Insert(10) appends at 3.
  const auto at = std::clamp<int32_t>(index, 0, Count());
  items_.insert(items_.begin() + at, std::unique_ptr<TCollectionItem>(item));
  return item;
}

void TCollection::Delete(int32_t index) {
  CheckIndex(index, Count());
  items_.erase(items_.begin() + index);
}

void TCollection::Clear() {
  items_.clear();
}

// Non-collection sources go to the base class. Self-assignment must return early, because Clear
// would destroy the source items before they are copied. Copies take this collection's item class,
// not the source's.
void TCollection::Assign(const TObject* source) {
  const auto* src = dynamic_cast<const TCollection*>(source);
  if (!src) {
    TPersistent::Assign(source);
    return;
  }
  if (src == this) return;
  Clear();
  for (const auto& item : src->items_)
    Add()->Assign(item.get());
}

const ClassInfo& TXCollectionItem::StaticClass() {
  static const ClassInfo info =
      DeclareClass<TXCollectionItem, TCollectionItem>("TXCollectionItem").Build();
  return info;
}

// During a content assign, this reports success and leaves the name alone. Otherwise it takes the
// name from a collection item or an IXNameable source. Any other source is still reported as
// handled.
bool TXCollectionItem::AssignFrom(const TObject* source) {
  if (AssigningContent()) return true;
  if (const auto* item = dynamic_cast<const TCollectionItem*>(source)) {
    SetDisplayName(item->GetDisplayName());
  } else if (const auto* nameable = dynamic_cast<const IXNameable*>(source)) {
    SetDisplayName(nameable->GetName());
  }
  return true;
}

// Returns false only for a source that is not nameable.
bool TXCollectionItem::AssignFromIntf(IXAssignable* source) {
  const auto* nameable = dynamic_cast<const IXNameable*>(source);
  if (!nameable) return false;
  if (!AssigningContent()) SetDisplayName(nameable->GetName());
  return true;
}

void TXCollectionItem::Assign(const TObject* source) {
  detail::RunAssign(*this, state_, source);
}

void TXCollectionItem::AssignIntf(IXAssignable* source) {
  detail::RunAssignIntf(*this, state_, source);
}

// The state becomes alive only after Setup, SetStored(true) and Clear all succeed. An exception
// marks the item as destroying and propagates.
void TXCollectionItem::AfterConstruction() {
  try {
    Setup();
    SetStored(true);
    Clear();
  } catch (...) {
    state_ = kStateDestroying;
    throw;
  }
  state_ = kStateAlive;
}

const ClassInfo& TXManagedCollectionItem::StaticClass() {
  static const ClassInfo info =
      DeclareClass<TXManagedCollectionItem, TXCollectionItem>("TXManagedCollectionItem").Build();
  return info;
}

// Sets the content flag before assigning, so AssignFrom and AssignFromIntf skip the display name.
void TXManagedCollectionItem::AssignContent(const TObject* source) {
  BeginContentAssign();
  Assign(source);
}

void TXManagedCollectionItem::AssignContentIntf(IXAssignable* source) {
  BeginContentAssign();
  AssignIntf(source);
}

const ClassInfo& TXLocalizedCollectionItem::StaticClass() {
  static const ClassInfo info =
      DeclareClass<TXLocalizedCollectionItem, TXManagedCollectionItem>("TXLocalizedCollectionItem")
          .Build();
  return info;
}

const ClassInfo& TXCustomCollection::StaticClass() {
  static const ClassInfo info =
      DeclareClass<TXCustomCollection, TCollection>("TXCustomCollection").Build();
  return info;
}

// The first case-insensitive match wins; FindByName turns -1 into null.
int32_t TXCustomCollection::IndexOfName(std::string_view name) const {
  for (int32_t i = 0; i < Count(); ++i) {
    if (SameText(GetItem(i)->GetDisplayName(), name)) return i;
  }
  return -1;
}

TCollectionItem* TXCustomCollection::FindByName(std::string_view name) const {
  const int32_t i = IndexOfName(name);
  return i < 0 ? nullptr : GetItem(i);
}

namespace {
// An item without IXLocalizable counts as identifier 0, so it matches only the neutral step.
uint32_t LgIDOf(const TCollectionItem* item) {
  const auto* loc = dynamic_cast<const IXLocalizable*>(item);
  return loc ? loc->GetLgID() : 0;
}

// When a name is given, it filters first with an exact, case-sensitive comparison; the first item
// with the identifier wins.
int32_t FirstWith(const TCollection& items, uint32_t lgid, const std::string* displayName) {
  for (int32_t i = 0; i < items.Count(); ++i) {
    const TCollectionItem* item = items.GetItem(i);
    if (displayName && item->GetDisplayName() != *displayName) continue;
    if (LgIDOf(item) == lgid) return i;
  }
  return -1;
}
}  // namespace

int32_t IndexOfLgIDIn(const TCollection& items, uint32_t lgid) {
  return FirstWith(items, lgid, nullptr);
}

// With lgid 0x1234 and ownLgID 0x56, the search tries 0x1234, then 0x34 (the low byte), then 0x56,
// then 0, then 9 when allowed. The own-language step is skipped when it equals lgid, and the
// English step when own is already 9, since those were tried before.
int32_t IndexOfLgIDFallbackIn(const TCollection& items, uint32_t ownLgID, uint32_t lgid,
                              bool allowEnglish, const std::string* displayName) {
  constexpr uint32_t kEnglish = 9;
  int32_t i = FirstWith(items, lgid, displayName);
  if (i < 0) i = FirstWith(items, lgid & 0xFF, displayName);
  if (i < 0 && lgid != ownLgID) i = FirstWith(items, ownLgID, displayName);
  if (i < 0) i = FirstWith(items, 0, displayName);
  if (i < 0 && allowEnglish && ownLgID != kEnglish) i = FirstWith(items, kEnglish, displayName);
  return i;
}

const ClassInfo& TXStringItem::StaticClass() {
  static const ClassInfo info =
      DeclareClass<TXStringItem, TXLocalizedCollectionItem>("TXStringItem")
          .Property("Name", &TXStringItem::Name)
          .Property("LgID", &TXStringItem::LgID)
          .Property("s", &TXStringItem::s)
          .StoredWhen(&TXStringItem::Stored)
          .Build();
  return info;
}

// The text is copied only from another string item; the name comes from the base class.
bool TXStringItem::AssignFrom(const TObject* source) {
  if (const auto* src = dynamic_cast<const TXStringItem*>(source)) s = src->s;
  return TXLocalizedCollectionItem::AssignFrom(source);
}

void TXStringItem::ClearData() {
  TXLocalizedCollectionItem::ClearData();
  s.clear();
}

const ClassInfo& TXStringCollection::StaticClass() {
  static const ClassInfo info =
      DeclareClass<TXStringCollection, TXCustomCollection>("TXStringCollection").Build();
  return info;
}

// With fallback, English is always allowed; with no match, the result is an empty string.
std::string TXStringCollection::GetText(uint32_t lgid, bool fallback) const {
  const int32_t i = fallback ? IndexOfLgIDFallback(lgid, true) : IndexOfLgID(lgid);
  return i < 0 ? std::string() : Items(i)->s;
}

const ClassInfo& TXPersistentCollection::StaticClass() {
  static const ClassInfo info =
      DeclareClass<TXPersistentCollection, TCollection>("TXPersistentCollection").Build();
  return info;
}

const ClassInfo& TXCollection::StaticClass() {
  static const ClassInfo info =
      DeclareClass<TXCollection, TXPersistentCollection>("TXCollection").Build();
  return info;
}

TXCollection::TXCollection(const ClassInfo& itemClass, TObject* owner)
    : TXPersistentCollection(itemClass, owner), lg_(New<TXLgObject>()) {}

// Items are copied first; the language object is copied only from a TXCollection source.
void TXCollection::Assign(const TObject* source) {
  TXPersistentCollection::Assign(source);
  if (const auto* src = dynamic_cast<const TXCollection*>(source)) lg_->Assign(src->lg_.get());
}

void RegisterCoreClasses() {
  for (const ClassInfo* c : {&TXStringItem::StaticClass(), &TXLgObject::StaticClass(),
                             &TXFilerableObject::StaticClass()}) {
    RegisterClass(*c);
  }
}

}  // namespace velmora
