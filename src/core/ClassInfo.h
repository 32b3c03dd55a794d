#pragma once

#include <compare>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace velmora {

class TObject;
class ClassInfo;

// Kinds of published properties; the object text, the filer, SameItem and the
// copying helpers decide by kind what to do with a property.
enum class PropertyKind : uint8_t {
  Int32,
  UInt32,
  UInt8,
  Int64,
  Bool,
  Enum,
  Set,
  Float,
  DateTime,
  String,
  StringList,
  Object,
  Stream,
};

using TXStrings = std::vector<std::string>;

// A point in time as days since 1899-12-30, the fraction being the time of day.
struct TDateTime {
  double Value = 0;
  auto operator<=>(const TDateTime&) const = default;
};

// Identifiers of an enumeration by ordinal, so that values are stored by name.
class EnumInfo {
 public:
  EnumInfo(std::string_view typeName, std::initializer_list<std::string_view> names)
      : typeName_(typeName), names_(names) {}
  std::string_view TypeName() const { return typeName_; }
  size_t Count() const { return names_.size(); }
  std::string_view NameOf(int64_t ordinal) const;               // empty when out of range
  std::optional<int64_t> ValueOf(std::string_view name) const;  // ignores case

 private:
  std::string_view typeName_;
  std::vector<std::string_view> names_;
};

// Specialise with `static const EnumInfo& Info();` for every published enumeration.
template <class E>
struct EnumTraits;

const EnumInfo& BooleanEnumInfo();  // "False", "True"

// A set of enumeration values (ordinals below 64), stored as "[a,b]".
template <class E>
class EnumSet {
 public:
  constexpr EnumSet() = default;
  constexpr EnumSet(std::initializer_list<E> values) {
    for (E v : values)
      Include(v);
  }
  static constexpr EnumSet FromBits(uint64_t bits) {
    EnumSet s;
    s.bits_ = bits;
    return s;
  }
  constexpr bool Contains(E v) const { return (bits_ & Bit(v)) != 0; }
  constexpr void Include(E v) { bits_ |= Bit(v); }
  constexpr void Exclude(E v) { bits_ &= ~Bit(v); }
  constexpr bool Empty() const { return bits_ == 0; }
  constexpr uint64_t Bits() const { return bits_; }
  constexpr bool operator==(const EnumSet&) const = default;

 private:
  static constexpr uint64_t Bit(E v) { return uint64_t{1} << static_cast<unsigned>(v); }
  uint64_t bits_ = 0;
};

// The value of a property as the generic walkers see it: ordinals (integers,
// Booleans, enumerations, sets as bits) as int64, floats and date-times as
// double, texts, string lists, and the held object of an object property.
using PropertyValue =
    std::variant<std::monostate, int64_t, double, std::string, TXStrings, TObject*>;

class PropertyInfo {
 public:
  using Getter = std::function<PropertyValue(const TObject&)>;
  using Setter = std::function<void(TObject&, const PropertyValue&)>;
  using StoredCondition = std::function<bool(const TObject&)>;

  PropertyInfo(std::string name, PropertyKind kind, const EnumInfo* enumInfo, Getter get,
               Setter set);

  const std::string& Name() const { return name_; }
  PropertyKind Kind() const { return kind_; }
  // The identifiers of an enumeration, of a set's elements, or of a Boolean.
  const EnumInfo* Enum() const { return enum_; }
  bool IsOrdinal() const;
  std::optional<int64_t> DeclaredDefault() const { return default_; }
  bool IsReadOnly() const { return !set_; }

  bool IsStored(const TObject& obj) const { return !stored_ || stored_(obj); }
  PropertyValue Get(const TObject& obj) const { return get_(obj); }
  // Sets a value of the property's own representation; other values are ignored.
  void Set(TObject& obj, const PropertyValue& value) const;
  // The object held by an object or stream property (none for other kinds).
  TObject* ObjectOf(const TObject& obj) const;
  // True when the value is the property's default: an ordinal that declares a
  // default and holds it, an empty text, a float or 64-bit integer equal to 0.
  bool HoldsDefault(const TObject& obj) const;

 private:
  template <class T, class Base>
  friend class ClassBuilder;

  std::string name_;
  PropertyKind kind_;
  const EnumInfo* enum_;
  Getter get_;
  Setter set_;
  std::optional<int64_t> default_;
  StoredCondition stored_;
};

// A property with its own binary form ("Data", "CData" of stream objects).
struct BinaryPropertyInfo {
  std::string Name;
  std::function<bool(const TObject&)> HasData;
  std::function<std::vector<uint8_t>(const TObject&)> Write;
  std::function<void(TObject&, std::span<const uint8_t>)> Read;
};

// One per class that is named at run time: its name, its base, a factory and
// its published properties in declaration order.
class ClassInfo {
 public:
  using Factory = std::unique_ptr<TObject> (*)();

  ClassInfo(std::string name, const ClassInfo* parent, Factory factory,
            std::vector<PropertyInfo> properties, std::vector<BinaryPropertyInfo> binaries);
  ClassInfo(const ClassInfo&) = delete;
  ClassInfo& operator=(const ClassInfo&) = delete;

  const std::string& Name() const { return name_; }
  const ClassInfo* Parent() const { return parent_; }
  bool InheritsFrom(const ClassInfo& other) const;
  bool CanCreate() const { return factory_ != nullptr; }
  // A new, fully constructed instance; none for abstract classes.
  std::unique_ptr<TObject> Create() const;

  std::span<const PropertyInfo> OwnProperties() const { return own_; }
  // Base classes' properties first, then this class's, in declaration order.
  std::span<const PropertyInfo* const> Properties() const { return all_; }
  const PropertyInfo* FindProperty(std::string_view name) const;  // ignores case
  std::span<const BinaryPropertyInfo* const> BinaryProperties() const { return allBinaries_; }

 private:
  std::string name_;
  const ClassInfo* parent_;
  Factory factory_;
  std::vector<PropertyInfo> own_;
  std::vector<BinaryPropertyInfo> binaries_;
  std::vector<const PropertyInfo*> all_;
  std::vector<const BinaryPropertyInfo*> allBinaries_;
};

// Classes that can be created from a stored name. Registration is explicit, in
// each module's Register...Classes() start-up function.
void RegisterClass(const ClassInfo& info);
const ClassInfo* FindClass(std::string_view name);  // ignores case; none when unknown

// Every simple published property equal (objects are not compared).
bool SamePublishedProperties(const TObject& a, const TObject& b);
// Copies every simple published property that both classes publish by name.
void CopyPublishedProperties(TObject& dest, const TObject& src);

namespace detail {

template <class M>
struct PropertyTraits;

template <class M>
requires(std::is_integral_v<M> && !std::is_same_v<M, bool>) struct PropertyTraits<M> {
  static constexpr PropertyKind Kind() {
    if constexpr (sizeof(M) == 8) return PropertyKind::Int64;
    if constexpr (std::is_same_v<M, uint8_t>) return PropertyKind::UInt8;
    if constexpr (std::is_unsigned_v<M> && sizeof(M) == 4) return PropertyKind::UInt32;
    return PropertyKind::Int32;
  }
  static const EnumInfo* Enum() { return nullptr; }
  static PropertyValue Get(const M& v) { return static_cast<int64_t>(v); }
  static void Set(M& m, const PropertyValue& v) {
    if (auto* i = std::get_if<int64_t>(&v)) m = static_cast<M>(*i);
  }
};

template <>
struct PropertyTraits<bool> {
  static constexpr PropertyKind Kind() { return PropertyKind::Bool; }
  static const EnumInfo* Enum() { return &BooleanEnumInfo(); }
  static PropertyValue Get(const bool& v) { return int64_t{v ? 1 : 0}; }
  static void Set(bool& m, const PropertyValue& v) {
    if (auto* i = std::get_if<int64_t>(&v)) m = *i != 0;
  }
};

template <class M>
requires std::is_enum_v<M>
struct PropertyTraits<M> {
  static constexpr PropertyKind Kind() { return PropertyKind::Enum; }
  static const EnumInfo* Enum() { return &EnumTraits<M>::Info(); }
  static PropertyValue Get(const M& v) { return static_cast<int64_t>(v); }
  static void Set(M& m, const PropertyValue& v) {
    if (auto* i = std::get_if<int64_t>(&v)) m = static_cast<M>(*i);
  }
};

template <class E>
struct PropertyTraits<EnumSet<E>> {
  static constexpr PropertyKind Kind() { return PropertyKind::Set; }
  static const EnumInfo* Enum() { return &EnumTraits<E>::Info(); }
  static PropertyValue Get(const EnumSet<E>& v) { return static_cast<int64_t>(v.Bits()); }
  static void Set(EnumSet<E>& m, const PropertyValue& v) {
    if (auto* i = std::get_if<int64_t>(&v)) m = EnumSet<E>::FromBits(static_cast<uint64_t>(*i));
  }
};

template <>
struct PropertyTraits<double> {
  static constexpr PropertyKind Kind() { return PropertyKind::Float; }
  static const EnumInfo* Enum() { return nullptr; }
  static PropertyValue Get(const double& v) { return v; }
  static void Set(double& m, const PropertyValue& v) {
    if (auto* d = std::get_if<double>(&v)) m = *d;
  }
};

template <>
struct PropertyTraits<TDateTime> {
  static constexpr PropertyKind Kind() { return PropertyKind::DateTime; }
  static const EnumInfo* Enum() { return nullptr; }
  static PropertyValue Get(const TDateTime& v) { return v.Value; }
  static void Set(TDateTime& m, const PropertyValue& v) {
    if (auto* d = std::get_if<double>(&v)) m.Value = *d;
  }
};

template <>
struct PropertyTraits<std::string> {
  static constexpr PropertyKind Kind() { return PropertyKind::String; }
  static const EnumInfo* Enum() { return nullptr; }
  static PropertyValue Get(const std::string& v) { return v; }
  static void Set(std::string& m, const PropertyValue& v) {
    if (auto* s = std::get_if<std::string>(&v)) m = *s;
  }
};

template <>
struct PropertyTraits<TXStrings> {
  static constexpr PropertyKind Kind() { return PropertyKind::StringList; }
  static const EnumInfo* Enum() { return nullptr; }
  static PropertyValue Get(const TXStrings& v) { return v; }
  static void Set(TXStrings& m, const PropertyValue& v) {
    if (auto* s = std::get_if<TXStrings>(&v)) m = *s;
  }
};

// Object properties: an owned pointer, a plain pointer or an embedded object.
// They are read into the object they hold, never replaced.
template <class X>
struct ObjectTraits {
  static constexpr PropertyKind Kind() { return PropertyKind::Object; }
  static const EnumInfo* Enum() { return nullptr; }
  static void Set(X&, const PropertyValue&) {}
};

template <class X>
requires std::is_base_of_v<TObject, X>
struct PropertyTraits<std::unique_ptr<X>> : ObjectTraits<std::unique_ptr<X>> {
  static PropertyValue Get(const std::unique_ptr<X>& v) {
    return static_cast<TObject*>(const_cast<X*>(v.get()));
  }
};

template <class X>
requires std::is_base_of_v<TObject, X>
struct PropertyTraits<X*> : ObjectTraits<X*> {
  static PropertyValue Get(X* const& v) { return static_cast<TObject*>(v); }
};

template <class X>
requires std::is_base_of_v<TObject, X>
struct PropertyTraits<X> : ObjectTraits<X> {
  static PropertyValue Get(const X& v) { return static_cast<TObject*>(const_cast<X*>(&v)); }
};

}  // namespace detail

// Builds a class's ClassInfo; see DeclareClass.
template <class T, class Base>
class ClassBuilder {
 public:
  explicit ClassBuilder(std::string_view name) : name_(name) {}

  // A published member; the kind follows from the member's type.
  template <class M, class C>
  ClassBuilder& Property(std::string_view name, M C::*member) {
    static_assert(std::is_base_of_v<C, T>);
    using Traits = detail::PropertyTraits<M>;
    props_.emplace_back(
        std::string(name), Traits::Kind(), Traits::Enum(),
        [member](const TObject& o) { return Traits::Get(static_cast<const T&>(o).*member); },
        [member](TObject& o, const PropertyValue& v) {
          Traits::Set(static_cast<T&>(o).*member, v);
        });
    return *this;
  }

  // A published property with a getter and an optional setter.
  template <class G, class C1, class S = const std::decay_t<G>&, class C2 = T>
  ClassBuilder& Property(std::string_view name, G (C1::*getter)() const,
                         void (C2::*setter)(S) = nullptr) {
    using M = std::decay_t<G>;
    using Traits = detail::PropertyTraits<M>;
    PropertyInfo::Setter set;
    if (setter) {
      set = [setter](TObject& o, const PropertyValue& v) {
        M value{};
        Traits::Set(value, v);
        if (Accepts<M>(v)) (static_cast<T&>(o).*setter)(value);
      };
    }
    props_.emplace_back(
        std::string(name), Traits::Kind(), Traits::Enum(),
        [getter](const TObject& o) { return Traits::Get((static_cast<const T&>(o).*getter)()); },
        std::move(set));
    return *this;
  }

  // The declared default of the last property (ordinals only).
  ClassBuilder& Default(int64_t value) {
    props_.back().default_ = value;
    return *this;
  }

  // The stored condition of the last property.
  template <class Pred>
  ClassBuilder& StoredWhen(Pred pred) {
    props_.back().stored_ = [pred](const TObject& o) {
      return std::invoke(pred, static_cast<const T&>(o));
    };
    return *this;
  }

  // A custom binary property.
  template <class Has, class Write, class Read>
  ClassBuilder& Binary(std::string_view name, Has has, Write write, Read read) {
    binaries_.push_back(BinaryPropertyInfo{
        std::string(name),
        [has](const TObject& o) { return std::invoke(has, static_cast<const T&>(o)); },
        [write](const TObject& o) { return std::invoke(write, static_cast<const T&>(o)); },
        [read](TObject& o, std::span<const uint8_t> bytes) {
          std::invoke(read, static_cast<T&>(o), bytes);
        }});
    return *this;
  }

  ClassInfo Build() {
    const ClassInfo* parent = nullptr;
    if constexpr (!std::is_void_v<Base>) {
      static_assert(std::is_base_of_v<Base, T>);
      parent = &Base::StaticClass();
    }
    ClassInfo::Factory factory = nullptr;
    if constexpr (std::is_default_constructible_v<T> && !std::is_abstract_v<T>) {
      factory = []() -> std::unique_ptr<TObject> {
        auto obj = std::make_unique<T>();
        obj->AfterConstruction();
        return obj;
      };
    }
    return ClassInfo(std::move(name_), parent, factory, std::move(props_), std::move(binaries_));
  }

 private:
  template <class M>
  static bool Accepts(const PropertyValue& v) {
    PropertyValue probe = detail::PropertyTraits<M>::Get(M{});
    return probe.index() == v.index();
  }

  std::string name_;
  std::vector<PropertyInfo> props_;
  std::vector<BinaryPropertyInfo> binaries_;
};

// Starts the declaration of class T with base Base (void for a root):
//   DeclareClass<TXUIFolderItem, TXUICustomItem>("TXUIFolderItem")
//       .Property("FolderName", &TXUIFolderItem::FolderName).Build();
template <class T, class Base = void>
ClassBuilder<T, Base> DeclareClass(std::string_view name) {
  return ClassBuilder<T, Base>(name);
}

}  // namespace velmora

// Declares the class's ClassInfo accessors; the definition of StaticClass()
// lives in the class's source file and lists its published properties.
#define VELMORA_CLASS(Class)                              \
 public:                                                  \
  static const ::velmora::ClassInfo& StaticClass();       \
  const ::velmora::ClassInfo& GetClass() const override { \
    return StaticClass();                                 \
  }
