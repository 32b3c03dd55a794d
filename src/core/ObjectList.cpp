/*
 * Keeps owned objects in an index-checked vector and builds lists on it. TObjectList adds a check
 * of each element's class, and TXCustomObjectList adds insertion without duplicate pointers.
 * TXObjectList adds optional sorted insertion driven by its owner's Compare and Equal callbacks,
 * cloning of persistent elements and an emptiness test. Bad indices and refused elements raise
 * EListError.
 */
#include "core/ObjectList.h"

#include <algorithm>
#include <string>

namespace velmora {
// Valid indices are 0..Count()-1; for an empty list every index fails.
void TXOwnedObjects::CheckIndex(int32_t index) const {
  if (index < 0 || index >= Count()) {
    throw EListError("List index out of bounds (" + std::to_string(index) + ")");
  }
}

TObject* TXOwnedObjects::At(int32_t index) const {
  CheckIndex(index);
  return items_[static_cast<size_t>(index)].get();
}

int32_t TXOwnedObjects::IndexOf(const TObject* obj) const {
  for (size_t i = 0; i < items_.size(); ++i) {
    if (items_[i].get() == obj) return static_cast<int32_t>(i);
  }
  return -1;
}

void TXOwnedObjects::Insert(int32_t index, std::unique_ptr<TObject> obj) {
  // An index equal to Count() appends; any other index must already exist. With 3 items, 3 appends
  // and 4 raises.
  if (index != Count()) CheckIndex(index);
  items_.insert(items_.begin() + index, std::move(obj));
}

void TXOwnedObjects::Delete(int32_t index) {
  CheckIndex(index);
  items_.erase(items_.begin() + index);
}

std::unique_ptr<TObject> TXOwnedObjects::Extract(int32_t index) {
  CheckIndex(index);
  auto obj = std::move(items_[static_cast<size_t>(index)]);
  items_.erase(items_.begin() + index);
  return obj;
}

const ClassInfo& TObjectList::StaticClass() {
  static const ClassInfo info = DeclareClass<TObjectList, TObject>("TObjectList").Build();
  return info;
}

// A null element, or a list with no declared class, passes the check.
void TObjectList::CheckElement(const TObject* obj) const {
  const ClassInfo* declared = ElementClass();
  if (obj && declared && !obj->GetClass().InheritsFrom(*declared))
    throw EListError("Cannot add an object of class " + obj->GetClass().Name() + " to a list of " +
                     declared->Name());
}

int32_t TObjectList::Add(std::unique_ptr<TObject> obj) {
  CheckElement(obj.get());
  items_.Insert(Count(), std::move(obj));
  return Count() - 1;
}

void TObjectList::Insert(int32_t index, std::unique_ptr<TObject> obj) {
  CheckElement(obj.get());
  items_.Insert(index, std::move(obj));
}

const ClassInfo& TXCustomObjectList::StaticClass() {
  static const ClassInfo info =
      DeclareClass<TXCustomObjectList, TObjectList>("TXCustomObjectList").Build();
  return info;
}

// Matches by pointer identity. If the list already holds it, the caller's unique_ptr must not free
// it, so ownership is released.
int32_t TXCustomObjectList::AddUnique(std::unique_ptr<TObject> obj) {
  const int32_t at = IndexOf(obj.get());
  if (at >= 0) {
    obj.release();  // the list is its owner already
    return at;
  }
  return Add(std::move(obj));
}

const ClassInfo& TXObjectList::StaticClass() {
  static const ClassInfo info = DeclareClass<TXObjectList, TObject>("TXObjectList").Build();
  return info;
}

TXObjectList::TXObjectList() : lg_(New<TXLgObject>()) {}

// Binary search for the first held element that compares ≥ the new one (c ≥ 0 means held is not
// less). On a match that Equal confirms, setting lo = mid ends the loop at that index, unless
// duplicates are accepted. Without Compare every pair is 0, so the answer is index 0. Keys
// [1,3,3,5] plus 3 gives 1.
int32_t TXObjectList::FindPosition(const TObject& obj, bool& found) const {
  found = false;
  int32_t lo = 0;
  int32_t hi = Count() - 1;
  while (lo <= hi) {
    const int32_t mid = (lo + hi) / 2;
    const TObject& held = *items_.At(mid);
    const int c = Compare ? Compare(held, obj) : 0;
    if (c >= 0) {
      hi = mid - 1;
      if (c == 0 && Equal && Equal(held, obj)) {
        found = true;
        if (Duplicates != TXDuplicates::dupAccept) lo = mid;
      }
    } else {
      lo = mid + 1;
    }
  }
  return lo;
}

int32_t TXObjectList::Add(std::unique_ptr<TObject> obj) {
  if (!obj) throw EListError("Cannot add an empty element to the list");
  if (!Sorted) {
    items_.Insert(Count(), std::move(obj));
    return Count() - 1;
  }
  bool found = false;
  const int32_t at = FindPosition(*obj, found);
  if (found) {
    // Under dupIgnore and dupError the new object is never inserted, and its unique_ptr frees it
    // on return or throw.
    if (Duplicates == TXDuplicates::dupIgnore) return at;
    if (Duplicates == TXDuplicates::dupError) throw EListError("Duplicate");
  }
  items_.Insert(at, std::move(obj));
  return at;
}

// Clones go through Add, so the list's own sort and duplicate rules apply and a dupError list can
// raise mid-copy. A partial assign appends after the existing elements. Elements that are not
// TXPersistent, or whose class creates no TXPersistent, are skipped.
void TXObjectList::Assign(const TXObjectList& source, bool full) {
  if (&source == this) return;
  if (full) Clear();
  for (const auto& element : source.items_) {
    if (!dynamic_cast<const TXPersistent*>(element.get())) continue;
    std::unique_ptr<TObject> copy = element->GetClass().Create();
    auto* target = dynamic_cast<TXPersistent*>(copy.get());
    if (!target) continue;
    target->Assign(element.get());
    Add(std::move(copy));
  }
  lg_->Assign(source.lg_.get());
}

// An empty list answers true; any element that is not filerable makes it false.
bool TXObjectList::IsEmpty() const {
  return std::all_of(items_.begin(), items_.end(), [](const auto& element) {
    const auto* f = dynamic_cast<const TXFilerableObject*>(element.get());
    return f && f->IsEmpty();
  });
}

}  // namespace velmora
