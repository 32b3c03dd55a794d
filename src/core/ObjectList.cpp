#include "core/ObjectList.h"

#include <algorithm>
#include <string>

namespace velmora {
namespace {
template <class V>
void CheckIndex(const V& items, int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= items.size()) {
    throw EListError("List index out of bounds (" + std::to_string(index) + ")");
  }
}

template <class V>
int32_t Find(const V& items, const TObject* obj) {
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i].get() == obj) return static_cast<int32_t>(i);
  }
  return -1;
}
}  // namespace

const ClassInfo& TObjectList::StaticClass() {
  static const ClassInfo info = DeclareClass<TObjectList, TObject>("TObjectList").Build();
  return info;
}

TObject* TObjectList::Items(int32_t index) const {
  CheckIndex(items_, index);
  return items_[static_cast<size_t>(index)].get();
}

int32_t TObjectList::IndexOf(const TObject* obj) const {
  return Find(items_, obj);
}

int32_t TObjectList::Add(std::unique_ptr<TObject> obj) {
  items_.push_back(std::move(obj));
  return Count() - 1;
}

void TObjectList::Insert(int32_t index, std::unique_ptr<TObject> obj) {
  if (index != Count()) CheckIndex(items_, index);
  items_.insert(items_.begin() + index, std::move(obj));
}

void TObjectList::Delete(int32_t index) {
  CheckIndex(items_, index);
  items_.erase(items_.begin() + index);
}

std::unique_ptr<TObject> TObjectList::Extract(int32_t index) {
  CheckIndex(items_, index);
  auto obj = std::move(items_[static_cast<size_t>(index)]);
  items_.erase(items_.begin() + index);
  return obj;
}

const ClassInfo& TXCustomObjectList::StaticClass() {
  static const ClassInfo info =
      DeclareClass<TXCustomObjectList, TObjectList>("TXCustomObjectList").Build();
  return info;
}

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

TObject* TXObjectList::Items(int32_t index) const {
  CheckIndex(items_, index);
  return items_[static_cast<size_t>(index)].get();
}

int32_t TXObjectList::IndexOf(const TObject* obj) const {
  return Find(items_, obj);
}

int32_t TXObjectList::FindPosition(const TObject& obj, bool& found) const {
  found = false;
  int32_t lo = 0;
  int32_t hi = Count() - 1;
  while (lo <= hi) {
    const int32_t mid = (lo + hi) / 2;
    const TObject& held = *items_[static_cast<size_t>(mid)];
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
    items_.push_back(std::move(obj));
    return Count() - 1;
  }
  bool found = false;
  const int32_t at = FindPosition(*obj, found);
  if (found) {
    if (Duplicates == TXDuplicates::dupIgnore) return at;
    if (Duplicates == TXDuplicates::dupError) throw EListError("Duplicate");
  }
  items_.insert(items_.begin() + at, std::move(obj));
  return at;
}

void TXObjectList::Delete(int32_t index) {
  CheckIndex(items_, index);
  items_.erase(items_.begin() + index);
}

std::unique_ptr<TObject> TXObjectList::Extract(int32_t index) {
  CheckIndex(items_, index);
  auto obj = std::move(items_[static_cast<size_t>(index)]);
  items_.erase(items_.begin() + index);
  return obj;
}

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

bool TXObjectList::IsEmpty() const {
  return std::all_of(items_.begin(), items_.end(), [](const auto& element) {
    const auto* f = dynamic_cast<const TXFilerableObject*>(element.get());
    return f && f->IsEmpty();
  });
}

}  // namespace velmora
