/*
 * Holds the run-time type descriptions: enumeration names by ordinal, published properties reached
 * through getter and setter functions, and per-class tables that flatten the chain of base
 * classes. A process-wide registry maps class names, compared by TextLess, to their ClassInfo. Two
 * helpers compare or copy the simple properties, those neither object nor stream, of two objects
 * through these tables.
 */
#include "core/ClassInfo.h"

#include <map>
#include <mutex>

#include "core/Object.h"
#include "core/Text.h"

namespace velmora {

std::string_view EnumInfo::NameOf(int64_t ordinal) const {
  // Negative or too large ordinals give an empty view.
  if (ordinal < 0 || static_cast<uint64_t>(ordinal) >= names_.size()) return {};
  return names_[static_cast<size_t>(ordinal)];
}

std::optional<int64_t> EnumInfo::ValueOf(std::string_view name) const {
  for (size_t i = 0; i < names_.size(); ++i) {
    // Names are compared with SameText and the first match wins, so a repeated name resolves to
    // its lower ordinal.
    if (SameText(names_[i], name)) return static_cast<int64_t>(i);
  }
  return std::nullopt;
}

const EnumInfo& BooleanEnumInfo() {
  // A function-local static, built on first use.
  static const EnumInfo info("Boolean", {"False", "True"});
  return info;
}

PropertyInfo::PropertyInfo(std::string name, PropertyKind kind, const EnumInfo* enumInfo,
                           Getter get, Setter set)
    : name_(std::move(name)),
      kind_(kind),
      enum_(enumInfo),
      get_(std::move(get)),
      set_(std::move(set)) {}

bool PropertyInfo::IsOrdinal() const {
  switch (kind_) {
    case PropertyKind::Int32:
    case PropertyKind::UInt32:
    case PropertyKind::UInt8:
    case PropertyKind::Bool:
    case PropertyKind::Enum:
    case PropertyKind::Set:
      return true;
    default:
      return false;
  }
}

void PropertyInfo::Set(TObject& obj, const PropertyValue& value) const {
  // A read-only property, having no setter, ignores the call.
  if (set_) set_(obj, value);
}

TObject* PropertyInfo::ObjectOf(const TObject& obj) const {
  if (kind_ != PropertyKind::Object && kind_ != PropertyKind::Stream) return nullptr;
  const PropertyValue v = get_(obj);
  auto* p = std::get_if<TObject*>(&v);
  return p ? *p : nullptr;
}

bool PropertyInfo::HoldsDefault(const TObject& obj) const {
  const PropertyValue v = get_(obj);
  // An ordinal matches only when a default was declared; with none, even 0 does not count as the
  // default.
  if (IsOrdinal()) return default_ && std::get<int64_t>(v) == *default_;
  switch (kind_) {
    case PropertyKind::Int64:
      return std::get<int64_t>(v) == 0;
    case PropertyKind::Float:
    case PropertyKind::DateTime:
      return std::get<double>(v) == 0.0;
    case PropertyKind::String:
      return std::get<std::string>(v).empty();
    default:
      // String lists, objects and streams never count as default.
      return false;
  }
}

ClassInfo::ClassInfo(std::string name, const ClassInfo* parent, Factory factory,
                     std::vector<PropertyInfo> properties, std::vector<BinaryPropertyInfo> binaries)
    : name_(std::move(name)),
      parent_(parent),
      factory_(factory),
      own_(std::move(properties)),
      binaries_(std::move(binaries)) {
  if (parent_) {
    // Copying the parent's pointers first puts base properties ahead of this class's own; they
    // point into the parent's vectors, so the parent must outlive this class.
    all_.assign(parent_->all_.begin(), parent_->all_.end());
    allBinaries_.assign(parent_->allBinaries_.begin(), parent_->allBinaries_.end());
  }
  for (const PropertyInfo& p : own_)
    all_.push_back(&p);
  for (const BinaryPropertyInfo& b : binaries_)
    allBinaries_.push_back(&b);
}

bool ClassInfo::InheritsFrom(const ClassInfo& other) const {
  for (const ClassInfo* c = this; c; c = c->parent_) {
    // A class counts as inheriting from itself.
    if (c == &other) return true;
  }
  return false;
}

std::unique_ptr<TObject> ClassInfo::Create() const {
  return factory_ ? factory_() : nullptr;
}

const PropertyInfo* ClassInfo::FindProperty(std::string_view name) const {
  for (const PropertyInfo* p : all_) {
    // Base properties are searched first, so a derived property with a base property's name is not
    // found here.
    if (SameText(p->Name(), name)) return p;
  }
  return nullptr;
}

namespace {
struct Registry {
  std::mutex mutex;
  std::map<std::string, const ClassInfo*, TextLess> byName;
};

Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

bool IsSimple(const PropertyInfo& p) {
  return p.Kind() != PropertyKind::Object && p.Kind() != PropertyKind::Stream;
}
}  // namespace

void RegisterClass(const ClassInfo& info) {
  Registry& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  // A second class whose name is equal under TextLess replaces the first one's entry.
  r.byName[info.Name()] = &info;
}

const ClassInfo* FindClass(std::string_view name) {
  Registry& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  auto it = r.byName.find(name);
  return it == r.byName.end() ? nullptr : it->second;
}

bool SamePublishedProperties(const TObject& a, const TObject& b) {
  // Objects of different classes, even base and derived, are never equal.
  if (&a.GetClass() != &b.GetClass()) return false;
  for (const PropertyInfo* p : a.GetClass().Properties()) {
    if (IsSimple(*p) && p->Get(a) != p->Get(b)) return false;
  }
  return true;
}

void CopyPublishedProperties(TObject& dest, const TObject& src) {
  for (const PropertyInfo* sp : src.GetClass().Properties()) {
    if (!IsSimple(*sp)) continue;
    const PropertyInfo* dp = dest.GetClass().FindProperty(sp->Name());
    // Matching goes by name and kind, so dest may be an unrelated class; read-only targets are
    // skipped.
    if (dp && dp->Kind() == sp->Kind() && !dp->IsReadOnly()) dp->Set(dest, sp->Get(src));
  }
}

}  // namespace velmora
