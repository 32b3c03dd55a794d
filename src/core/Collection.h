#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/ObjectList.h"
#include "core/Persistent.h"

namespace velmora {

class TCollection;

// An element of an owned collection; knows its collection and index.
class TCollectionItem : public TPersistent {
  VELMORA_CLASS(TCollectionItem)
 public:
  TCollection* Collection() const { return collection_; }
  int32_t Index() const;
  virtual std::string GetDisplayName() const { return ClassName(); }
  virtual void SetDisplayName(const std::string&) {}

 private:
  friend class TCollection;
  TCollection* collection_ = nullptr;
};

// A collection that owns items of one class.
class TCollection : public TPersistent {
  VELMORA_CLASS(TCollection)
 public:
  explicit TCollection(const ClassInfo& itemClass, TObject* owner = nullptr);
  ~TCollection() override;

  const ClassInfo& ItemClass() const { return *itemClass_; }
  TObject* Owner() const { return owner_; }
  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  // Both raise EListError naming the index when it is out of range.
  TCollectionItem* GetItem(int32_t index) const;
  int32_t IndexOf(const TCollectionItem* item) const;

  // A new item of the item class at the end (or at `index`).
  TCollectionItem* Add();
  TCollectionItem* Insert(int32_t index);
  void Delete(int32_t index);
  void Clear();
  // A collection source: clear, then add an item per source item and assign it.
  void Assign(const TObject* source) override;

 protected:
  void SetItemClass(const ClassInfo& itemClass) { itemClass_ = &itemClass; }

 private:
  const ClassInfo* itemClass_;
  TObject* owner_;
  std::vector<std::unique_ptr<TCollectionItem>> items_;
};

// Collection item with a life state, a Stored flag, a display name and the
// assignment protocol of persistent objects.
class TXCollectionItem : public TCollectionItem {
  VELMORA_CLASS(TXCollectionItem)
 public:
  std::string Name;  // the display name
  uint8_t State() const { return state_; }
  bool Stored() const { return stored_; }

  std::string GetDisplayName() const override { return Name; }
  void SetDisplayName(const std::string& name) override { Name = name; }

  virtual void Setup() {}
  virtual bool AssignFrom(const TObject* source);
  virtual bool AssignFromIntf(IXAssignable* source);
  virtual void Clear() { ClearData(); }
  virtual void ClearData() { Name.clear(); }
  virtual bool IsEmpty() const { return true; }
  virtual void SetStored(bool stored) { stored_ = stored; }

  void Assign(const TObject* source) override;
  void AssignIntf(IXAssignable* source);
  void AfterConstruction() override;

 protected:
  bool AssigningContent() const { return (state_ & kStateAssigningContent) != 0; }
  void BeginContentAssign() { state_ |= kStateAssigningContent; }

 private:
  uint8_t state_ = kStateConstructing;
  bool stored_ = true;
};

class TXManagedCollectionItem : public TXCollectionItem, public virtual IXNameable {
  VELMORA_CLASS(TXManagedCollectionItem)
 public:
  int32_t AddRef() override { return -1; }
  int32_t Release() override { return -1; }
  std::string GetName() const override { return GetDisplayName(); }
  void SetName(const std::string& name) override { SetDisplayName(name); }
  void Assign(const TObject* source) override { TXCollectionItem::Assign(source); }
  void AssignIntf(IXAssignable* source) override { TXCollectionItem::AssignIntf(source); }
  void AssignContent(const TObject* source) override;
  void AssignContentIntf(IXAssignable* source) override;
};

class TXLocalizedCollectionItem : public TXLocalizedFields<TXManagedCollectionItem> {
  VELMORA_CLASS(TXLocalizedCollectionItem)
};

// Collection with lookup by display name.
class TXCustomCollection : public TCollection {
  VELMORA_CLASS(TXCustomCollection)
 public:
  using TCollection::TCollection;
  // First item whose display name equals `name` ignoring case, or -1.
  int32_t IndexOfName(std::string_view name) const;
  TCollectionItem* FindByName(std::string_view name) const;
};

// Collection of items of class T (or of a descendant class given at creation).
template <class T>
class TXCollectionOf : public TXCustomCollection {
 public:
  explicit TXCollectionOf(TObject* owner = nullptr, const ClassInfo& itemClass = T::StaticClass())
      : TXCustomCollection(itemClass.InheritsFrom(T::StaticClass()) ? itemClass : T::StaticClass(),
                           owner) {}
  T* Add() { return static_cast<T*>(TCollection::Add()); }
  T* Insert(int32_t index) { return static_cast<T*>(TCollection::Insert(index)); }
  T* Items(int32_t index) const { return static_cast<T*>(GetItem(index)); }
  T* FindByName(std::string_view name) const {
    return static_cast<T*>(TXCustomCollection::FindByName(name));
  }
};

// Where a language identifier is found among localized items.
int32_t IndexOfLgIDIn(const TCollection& items, uint32_t lgid);
int32_t IndexOfLgIDFallbackIn(const TCollection& items, uint32_t ownLgID, uint32_t lgid,
                              bool allowEnglish, const std::string* displayName = nullptr);

// Collection of localized items with a language of its own.
template <class T>
class TXLocalizedCollection : public TXCollectionOf<T> {
  static_assert(std::is_base_of_v<TXLocalizedCollectionItem, T>);

 public:
  explicit TXLocalizedCollection(TObject* owner = nullptr,
                                 const ClassInfo& itemClass = T::StaticClass())
      : TXCollectionOf<T>(owner, itemClass), language_(New<TXLocalizedPersistent>()) {}

  // The collection's own (default) language.
  TXLocalizedPersistent& Language() const { return *language_; }

  int32_t IndexOfLgID(uint32_t lgid) const { return IndexOfLgIDIn(*this, lgid); }
  // The item for `lgid`: exact, then its primary language, then the
  // collection's own language, then neutral (0), then English when allowed.
  int32_t IndexOfLgIDFallback(uint32_t lgid, bool allowEnglish) const {
    return IndexOfLgIDFallbackIn(*this, language_->LgID, lgid, allowEnglish);
  }
  // The same among the items whose display name is `name` (exact comparison).
  int32_t IndexOfLgIDFallback(const std::string& name, uint32_t lgid, bool allowEnglish) const {
    return IndexOfLgIDFallbackIn(*this, language_->LgID, lgid, allowEnglish, &name);
  }

 private:
  std::unique_ptr<TXLocalizedPersistent> language_;
};

// One text in one language; `s` is stored while the item's Stored flag is set.
class TXStringItem : public TXLocalizedCollectionItem {
  VELMORA_CLASS(TXStringItem)
 public:
  std::string s;
  bool AssignFrom(const TObject* source) override;
  void ClearData() override;
};

// One text per language.
class TXStringCollection : public TXLocalizedCollection<TXStringItem> {
  VELMORA_CLASS(TXStringCollection)
 public:
  using TXLocalizedCollection::TXLocalizedCollection;
  // The text for `lgid` (with the fallback search and English allowed when
  // `fallback` is set); empty when there is none.
  std::string GetText(uint32_t lgid, bool fallback) const;
};

// Collection assigned by copying items.
class TXPersistentCollection : public TCollection {
  VELMORA_CLASS(TXPersistentCollection)
 public:
  using TCollection::TCollection;
};

// The non-generic collection base of the install script's lists; it carries
// a language object.
class TXCollection : public TXPersistentCollection {
  VELMORA_CLASS(TXCollection)
 public:
  explicit TXCollection(const ClassInfo& itemClass, TObject* owner = nullptr);
  TXLgObject& Lg() const { return *lg_; }
  void Assign(const TObject* source) override;

 private:
  std::unique_ptr<TXLgObject> lg_;
};

void RegisterCoreClasses();

}  // namespace velmora
