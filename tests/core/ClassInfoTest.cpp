/*
 * Tests the reflection tables that DeclareClass builds for two small classes. Each class declares
 * its published properties with optional defaults, stored conditions and getter/setter pairs. The
 * tests check property order and kinds, name lookup that ignores case, typed Set and how it treats
 * a value of the wrong type, and the enum name table. They also cover the class registry and the
 * compare and copy helpers that walk the table. TBigBasket's table extends TBasket's, and each
 * StaticClass builds its ClassInfo once, through a function-local static, on first use.
 */
#include "core/ClassInfo.h"

#include <gtest/gtest.h>

#include "core/Object.h"

namespace velmora {

// The enumerators are 0, 1 and 2 in this order, which the Kind tests rely on when they set 2 and
// look up "FPEAR".
enum class TFruit { fApple, fPear, fPlum };
template <>
struct EnumTraits<TFruit> {
  static const EnumInfo& Info() {
    // The names must follow the enumerator order, because NameOf and ValueOf map between a name's
    // position and its value.
    static const EnumInfo info("TFruit", {"fApple", "fPear", "fPlum"});
    return info;
  }
};

namespace {

class TBasket : public TXObject {
  VELMORA_CLASS(TBasket)
 public:
  int32_t Count = 0;
  std::string Label;
  // Starts at fPear (1), which matches the Default(1) declared for Kind, though no test checks
  // Kind's default.
  TFruit Kind = TFruit::fPear;
  EnumSet<TFruit> Mix;
  bool Open = false;
  double Weight = 0;
  TXStrings Notes;
  // Declared as an Object property: it is read through ObjectOf and skipped when properties are
  // copied.
  std::unique_ptr<TXObject> Lid;
};

// Handles starts at 2 to match its declared Default(2), so a fresh object already holds that
// default.
class TBigBasket : public TBasket {
  VELMORA_CLASS(TBigBasket)
 public:
  uint8_t Handles = 2;
  int64_t Serial = 0;
  const std::string& GetTag() const { return tag_; }
  void SetTag(const std::string& tag) {
    tag_ = tag;
    ++tagWrites;
  }
  // Each SetTag call increments this, so the tests can prove that table writes and copies go
  // through the setter.
  int tagWrites = 0;

 private:
  std::string tag_;
};

const ClassInfo& TBasket::StaticClass() {
  // Default and StoredWhen attach to the property named just before them, so Default(1) belongs to
  // Kind, and Default(0) and the Count > 0 condition belong to Open.
  static const ClassInfo info = DeclareClass<TBasket, TXObject>("TBasket")
                                    .Property("Count", &TBasket::Count)
                                    .Property("Label", &TBasket::Label)
                                    .Property("Kind", &TBasket::Kind)
                                    .Default(1)
                                    .Property("Mix", &TBasket::Mix)
                                    .Property("Open", &TBasket::Open)
                                    .Default(0)
                                    .StoredWhen([](const TBasket& b) { return b.Count > 0; })
                                    .Property("Weight", &TBasket::Weight)
                                    .Property("Notes", &TBasket::Notes)
                                    .Property("Lid", &TBasket::Lid)
                                    .Build();
  return info;
}

const ClassInfo& TBigBasket::StaticClass() {
  // Naming TBasket as the base puts TBasket's eight properties first, so Handles lands at index 8.
  static const ClassInfo info = DeclareClass<TBigBasket, TBasket>("TBigBasket")
                                    .Property("Handles", &TBigBasket::Handles)
                                    .Default(2)
                                    .Property("Serial", &TBigBasket::Serial)
                                    .Property("Tag", &TBigBasket::GetTag, &TBigBasket::SetTag)
                                    .Build();
  return info;
}

TEST(ClassInfo, PropertiesComeBaseFirstWithKindsFromMemberTypes) {
  const ClassInfo& c = TBigBasket::StaticClass();
  std::vector<std::string> names;
  std::vector<PropertyKind> kinds;
  for (const PropertyInfo* p : c.Properties()) {
    names.push_back(p->Name());
    kinds.push_back(p->Kind());
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Count", "Label", "Kind", "Mix", "Open", "Weight",
                                             "Notes", "Lid", "Handles", "Serial", "Tag"}));
  using K = PropertyKind;
  EXPECT_EQ(kinds, (std::vector<K>{K::Int32, K::String, K::Enum, K::Set, K::Bool, K::Float,
                                   K::StringList, K::Object, K::UInt8, K::Int64, K::String}));
  EXPECT_TRUE(c.InheritsFrom(TObject::StaticClass()));
  EXPECT_FALSE(TBasket::StaticClass().InheritsFrom(c));
  // The lowercase name still finds Handles, the first property after the eight inherited ones.
  EXPECT_EQ(c.FindProperty("handles"), c.Properties()[8]);
  EXPECT_EQ(c.FindProperty("nothing"), nullptr);
}

TEST(ClassInfo, AccessorsDefaultsAndStoredConditions) {
  auto b = New<TBigBasket>();
  const ClassInfo& c = b->GetClass();
  c.FindProperty("Tag")->Set(*b, std::string("x"));
  EXPECT_EQ(b->GetTag(), "x");
  EXPECT_EQ(b->tagWrites, 1);
  // Enum properties take an int64_t value here, so 2 becomes fPlum.
  c.FindProperty("Kind")->Set(*b, int64_t{2});
  EXPECT_EQ(b->Kind, TFruit::fPlum);
  EXPECT_EQ(c.FindProperty("Kind")->Enum()->NameOf(2), "fPlum");
  EXPECT_EQ(c.FindProperty("Kind")->Enum()->ValueOf("FPEAR"), 1);
  // A std::string offered to an Int32 property is dropped, and Count keeps its 0.
  c.FindProperty("Count")->Set(*b, std::string("wrong kind"));  // ignored
  EXPECT_EQ(b->Count, 0);

  EXPECT_TRUE(c.FindProperty("Handles")->HoldsDefault(*b));
  // Count equals 0 but declares no default, so a property holds its default only when one was
  // declared.
  EXPECT_FALSE(c.FindProperty("Count")->HoldsDefault(*b));  // no declared default
  EXPECT_TRUE(c.FindProperty("Serial")->HoldsDefault(*b));
  // The StoredWhen condition sees Count 0 and answers false, and the same property is stored once
  // Count is 1.
  EXPECT_FALSE(c.FindProperty("Open")->IsStored(*b));
  b->Count = 1;
  EXPECT_TRUE(c.FindProperty("Open")->IsStored(*b));

  b->Lid = New<TXObject>();
  EXPECT_EQ(c.FindProperty("Lid")->ObjectOf(*b), b->Lid.get());
}

TEST(ClassInfo, RegistryFindsByNameIgnoringCaseAndCreates) {
  // The class must be registered before FindClass can see it, and the lookup ignores case.
  RegisterClass(TBigBasket::StaticClass());
  const ClassInfo* c = FindClass("tbigbasket");
  ASSERT_EQ(c, &TBigBasket::StaticClass());
  auto obj = c->Create();
  ASSERT_NE(dynamic_cast<TBigBasket*>(obj.get()), nullptr);
  EXPECT_EQ(FindClass("TNoSuchClass"), nullptr);
}

TEST(ClassInfo, SameAndCopyWalkTheTable) {
  auto a = New<TBigBasket>(), b = New<TBigBasket>();
  a->Count = 3;
  a->Mix = {TFruit::fApple, TFruit::fPlum};
  a->Notes = {"one", "two"};
  a->SetTag("t");
  a->Lid = New<TXObject>();
  EXPECT_FALSE(SamePublishedProperties(*a, *b));
  // The target comes first and the source second, so this copies a into b.
  CopyPublishedProperties(*b, *a);
  EXPECT_TRUE(SamePublishedProperties(*a, *b));
  EXPECT_EQ(b->tagWrites, 1);  // copied through the setter
  // Lid is neither copied nor compared: the two objects count as the same even though only a has a
  // Lid.
  EXPECT_EQ(b->Lid, nullptr);  // objects are not copied
}

}  // namespace
}  // namespace velmora
