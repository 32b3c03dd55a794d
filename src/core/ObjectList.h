#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include "core/Persistent.h"

namespace velmora {

// Raised by object lists ("Duplicate", index out of range).
class EListError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The owned elements of an object list; a bad index raises EListError naming it.
class TXOwnedObjects {
 public:
  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  TObject* At(int32_t index) const;
  int32_t IndexOf(const TObject* obj) const;
  // Inserts at `index`; Count() appends.
  void Insert(int32_t index, std::unique_ptr<TObject> obj);
  void Delete(int32_t index);
  std::unique_ptr<TObject> Extract(int32_t index);
  void Clear() { items_.clear(); }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

 private:
  void CheckIndex(int32_t index) const;

  std::vector<std::unique_ptr<TObject>> items_;
};

// A list that owns its objects.
class TObjectList : public TObject {
  VELMORA_CLASS(TObjectList)
 public:
  // The class every element must inherit from; none: any class.
  virtual const ClassInfo* ElementClass() const { return nullptr; }

  int32_t Count() const { return items_.Count(); }
  TObject* Items(int32_t index) const { return items_.At(index); }
  int32_t IndexOf(const TObject* obj) const { return items_.IndexOf(obj); }
  // Both raise EListError for an element that is not of ElementClass().
  int32_t Add(std::unique_ptr<TObject> obj);
  void Insert(int32_t index, std::unique_ptr<TObject> obj);
  void Delete(int32_t index) { items_.Delete(index); }
  // Takes an object out of the list without freeing it.
  std::unique_ptr<TObject> Extract(int32_t index) { return items_.Extract(index); }
  void Clear() { items_.Clear(); }

 private:
  void CheckElement(const TObject* obj) const;

  TXOwnedObjects items_;
};

class TXCustomObjectList : public TObjectList {
  VELMORA_CLASS(TXCustomObjectList)
 public:
  // Adds the object unless the list already holds it; answers its index.
  // When it is there already, the list keeps its single ownership.
  int32_t AddUnique(std::unique_ptr<TObject> obj);
};

// An owning list of objects of class T; elements of other classes are
// refused, so Items can hand out T.
template <class T>
class TXObjectListOf : public TXCustomObjectList {
 public:
  const ClassInfo* ElementClass() const override { return &T::StaticClass(); }
  T* Items(int32_t index) const { return static_cast<T*>(TObjectList::Items(index)); }
  int32_t Add(std::unique_ptr<T> obj) { return TObjectList::Add(std::move(obj)); }
};

// What a sorted list does with an element equal to one it holds.
enum class TXDuplicates : uint8_t { dupIgnore = 0, dupAccept = 1, dupError = 2 };

// The non-generic object list of the install script: optionally sorted by
// callbacks of its owner, with a language object.
class TXObjectList : public TObject {
  VELMORA_CLASS(TXObjectList)
 public:
  using Comparison = std::function<int(const TObject& held, const TObject& added)>;
  using Equality = std::function<bool(const TObject& held, const TObject& added)>;

  TXObjectList();

  bool Sorted = false;
  TXDuplicates Duplicates = TXDuplicates::dupIgnore;
  Comparison Compare;  // by default every pair compares 0
  Equality Equal;      // by default nothing is equal

  int32_t Count() const { return items_.Count(); }
  TObject* Items(int32_t index) const { return items_.At(index); }
  int32_t IndexOf(const TObject* obj) const { return items_.IndexOf(obj); }
  // Appends, or inserts at the sorted position. An equal element under
  // dupIgnore answers the held element's index and frees the new one; under
  // dupError raises "Duplicate" and inserts nothing.
  int32_t Add(std::unique_ptr<TObject> obj);
  // Puts the element at `index` (Count() appends) whatever the sort order;
  // for unsorted lists.
  void Insert(int32_t index, std::unique_ptr<TObject> obj) { items_.Insert(index, std::move(obj)); }
  void Delete(int32_t index) { items_.Delete(index); }
  std::unique_ptr<TObject> Extract(int32_t index) { return items_.Extract(index); }
  void Clear() { items_.Clear(); }
  // Copies every persistent element as a new instance of its class; a full
  // assign clears the list first.
  void Assign(const TXObjectList& source, bool full = true);
  // True when every element is an empty filerable object.
  bool IsEmpty() const;
  TXLgObject& Lg() const { return *lg_; }

 private:
  int32_t FindPosition(const TObject& obj, bool& found) const;

  TXOwnedObjects items_;
  std::unique_ptr<TXLgObject> lg_;
};

}  // namespace velmora
