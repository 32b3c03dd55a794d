/*
 * Tests the managed object base and the persistent, collection and list classes built on it. It
 * covers the three reference counting modes, the error raised when a referenced object is freed,
 * and the Assign protocol with its state bits and change brackets. It also covers language
 * fallback and name lookup in string collections, range checks on item indices, and sorted
 * insertion under each duplicate policy. TProbe and TPoint record the state they see inside their
 * hooks, so the tests can check which bits are set while Setup or AssignFrom runs and that they
 * are cleared afterwards.
 */
#include <gtest/gtest.h>

#include "core/Collection.h"
#include "core/Component.h"
#include "core/ObjectList.h"
#include "core/Persistent.h"

namespace velmora {
namespace {

// Records its hooks and the state it saw in them.
class TProbe : public TXManagedObject {
 public:
  using TXManagedObject::TXManagedObject;
  TXObject* Setup() override {
    // Setup runs during construction, so the saved state shows the constructing bit.
    stateInSetup = State();
    return this;
  }
  ~TProbe() override { ++destroyed; }
  uint8_t stateInSetup = 0xFF;
  static inline int destroyed = 0;
};

TEST(ManagedObject, CountingModes) {
  TProbe::destroyed = 0;
  {
    // In Plain mode the count is 0 after New, and the unique_ptr owns the probe until it is
    // released.
    auto plain = New<TProbe>(RefMode::Plain);
    EXPECT_EQ(plain->stateInSetup, kStateConstructing);
    EXPECT_EQ(plain->State(), kStateAlive);
    EXPECT_EQ(plain->RefCount(), 0);  // survives construction, never handed out
    // From here the interface references own the probe, and their count decides when it dies.
    TProbe* p = plain.release();
    XRef<IXThreadable> intf(p);
    EXPECT_EQ(p->RefCount(), 1);
    XRef<IXThreadable> second = intf;
    EXPECT_EQ(p->RefCount(), 2);
  }
  // Both references left the scope, the count fell from 2 to 0, and that freed the probe.
  EXPECT_EQ(TProbe::destroyed, 1);  // the last reference freed it

  // NewCounted returns a reference that already holds one count, so Reset drops it to 0 and frees
  // the object.
  auto shared = NewCounted<TProbe>(RefMode::Atomic);
  EXPECT_EQ(shared->RefCount(), 1);
  shared.Reset();
  EXPECT_EQ(TProbe::destroyed, 2);

  // In the default mode, AddRef and Release answer -1 and free nothing, and only the unique_ptr's
  // reset destroys the probe.
  auto owned = New<TProbe>();  // mode 0: counting answers -1, the owner frees it
  EXPECT_EQ(owned->AddRef(), -1);
  EXPECT_EQ(owned->Release(), -1);
  owned.reset();
  EXPECT_EQ(TProbe::destroyed, 3);
}

TEST(ManagedObject, FreeingAReferencedObjectIsAnError) {
  TProbe::destroyed = 0;
  XRef<TProbe> ref = NewCounted<TProbe>(RefMode::Plain);
  try {
    // Free on an object whose count is 1 throws and leaves it alive, so destroyed stays 0.
    ref->Free();
    FAIL() << "no exception";
  } catch (const EInvalidOperation& e) {
    EXPECT_STREQ(e.what(), "Interface Destruction Error");
  }
  EXPECT_EQ(TProbe::destroyed, 0);
}

// A small persistent family: TPoint (X), TNamedPoint adds nothing but a name.
class TPoint : public TXLocalizedPersistent {
  VELMORA_CLASS(TPoint)
 public:
  int32_t X = 0;
  std::vector<uint8_t> statesSeen;
  bool AssignFrom(const TObject* source) override {
    // The first recorded state tells the test which assignment bit was set during this call.
    statesSeen.push_back(State());
    if (const auto* p = dynamic_cast<const TPoint*>(source)) X = p->X;
    // X is copied here, and the remaining fields are left to the base class.
    return TXLocalizedPersistent::AssignFrom(source);
  }
};
const ClassInfo& TPoint::StaticClass() {
  static const ClassInfo info = DeclareClass<TPoint, TXLocalizedPersistent>("TPoint").Build();
  return info;
}

class TRefusing : public TXPersistent {
 public:
  // Refusing every source makes Assign throw EConvertError.
  bool AssignFrom(const TObject*) override { return false; }
};

TEST(Assignment, ProtocolCopiesSharedFieldsAndSetsTheBits) {
  auto a = New<TPoint>(), b = New<TPoint>();
  a->X = 7;
  a->Name = "Source";
  a->LgID = 26;

  struct Case {
    const char* what;
    std::function<void()> run;
    int32_t x;
    const char* name;
    uint32_t lgid;
    uint8_t bitsSeen;
  };
  // Every case runs against the same b, so each setup step undoes what earlier cases left: the
  // content case first sets Name to "Target", and the interface case clears b and zeroes X.
  const Case cases[] = {
      {"no source changes nothing", [&] { b->Assign(nullptr); }, 0, "", 0, kStateAssigning},
      {"unrelated source copies nothing",
       [&] {
         auto other = New<TXComponent>();
         b->Assign(other.get());
       },
       0, "", 0, kStateAssigning},
      {"content keeps the name",
       [&] {
         b->Name = "Target";
         b->AssignContent(a.get());
       },
       7, "Target", 26, kStateAssigningContent},
      {"full assign copies the name", [&] { b->Assign(a.get()); }, 7, "Source", 26,
       kStateAssigning},
      {"interface source goes through the object",
       [&] {
         b->Clear();
         b->X = 0;
         // Through the interface only the name arrives, while X and LgID end at 0.
         b->AssignIntf(static_cast<IXNameable*>(a.get()));
       },
       0, "Source", 0, kStateAssigning},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    b->statesSeen.clear();
    c.run();
    EXPECT_EQ(b->X, c.x);
    EXPECT_EQ(b->Name, c.name);
    EXPECT_EQ(b->LgID, c.lgid);
    // The no-source case may never reach AssignFrom, so the bit is checked only when the hook ran.
    if (!b->statesSeen.empty()) {
      EXPECT_EQ(b->statesSeen[0], c.bitsSeen);
    }
    EXPECT_EQ(b->State(), kStateAlive);  // bits cleared afterwards
  }
}

TEST(Assignment, UnhandledSourceIsRefusedAndBitsAreCleared) {
  auto target = New<TRefusing>();
  auto source = New<TPoint>();
  // The refusal throws, yet the assigning bits are still cleared afterwards.
  EXPECT_THROW(target->Assign(source.get()), EConvertError);
  EXPECT_EQ(target->State(), kStateAlive);
}

class TNote : public TXChangeablePersistent {
 public:
  std::vector<std::string> log;
  void Changing() override { log.push_back("changing"); }
  void Changed() override { log.push_back("changed"); }
};

TEST(Assignment, ChangeBracketsNest) {
  auto n = New<TNote>();
  // Inside the bracket, Assign logs only "changing", and the "changed" waits for EndChange. After
  // the bracket a plain Assign logs both.
  n->BeginChange();
  n->Assign(nullptr);
  EXPECT_EQ(n->log, std::vector<std::string>{"changing"});
  n->EndChange();
  n->Assign(nullptr);
  EXPECT_EQ(n->log, (std::vector<std::string>{"changing", "changed", "changing", "changed"}));
}

TEST(Collections, LanguageFallbackOrder) {
  struct Case {
    const char* what;
    uint32_t own;
    std::vector<std::pair<uint32_t, const char*>> items;
    uint32_t asked;
    bool english;
    int32_t expected;
  };
  // expected is an index into items, or -1. Together the cases show the order: an exact LgID, then
  // the asked language's primary language, then the collection's own language unless it equals the
  // asked one, then neutral 0. LgID 9 ('en' here) comes last, only when allowed and only when the
  // own language is not 9.
  const Case cases[] = {
      {"exact", 9, {{26, "hr"}, {0x041A, "hr-HR"}}, 0x041A, true, 1},
      {"primary language", 9, {{9, "en"}, {26, "hr"}}, 0x041A, true, 1},
      {"own language", 26, {{9, "en"}, {26, "hr"}}, 7, false, 1},
      {"own language is not a fallback for itself", 7, {{0, "neutral"}}, 7, false, 0},
      {"neutral before English", 26, {{9, "en"}, {0, "neutral"}}, 7, true, 1},
      {"English when allowed", 26, {{9, "en"}}, 7, true, 0},
      {"no English when not allowed", 26, {{9, "en"}}, 7, false, -1},
      {"no English fallback when own is English", 9, {{12, "fr"}}, 7, true, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TXStringCollection texts;
    // The collection's own language is one of the fallback steps.
    texts.Language().LgID = c.own;
    for (const auto& [lgid, s] : c.items) {
      TXStringItem* item = texts.Add();
      item->LgID = lgid;
      item->s = s;
    }
    EXPECT_EQ(texts.IndexOfLgIDFallback(c.asked, c.english), c.expected);
  }
}

TEST(Collections, GetTextNamesAndAssignment) {
  TXStringCollection texts;
  for (auto [name, lgid, s] : {std::tuple{"Words", 9u, "Hello"}, std::tuple{"Words", 26u, "Bok"},
                               std::tuple{"Title", 9u, "Setup"}}) {
    TXStringItem* item = texts.Add();
    item->Name = name;
    item->LgID = lgid;
    item->s = s;
  }
  EXPECT_EQ(texts.GetText(26, false), "Bok");
  EXPECT_EQ(texts.GetText(7, false), "");
  // With English allowed, the first LgID 9 item answers for 7.
  EXPECT_EQ(texts.GetText(7, true), "Hello");  // English allowed
  EXPECT_EQ(texts.IndexOfName("words"), 0);
  EXPECT_EQ(texts.FindByName("TITLE")->s, "Setup");
  EXPECT_EQ(texts.IndexOfName("nothing"), -1);
  // This overload searches only the items named "Title". It has none in 26, so English fallback
  // finds index 2.
  EXPECT_EQ(texts.IndexOfLgIDFallback("Title", 26, true), 2);

  TXStringCollection copy;
  copy.Add()->s = "old";
  // Assign replaces the "old" item rather than appending, and each copy belongs to copy.
  copy.Assign(&texts);
  ASSERT_EQ(copy.Count(), 3);
  EXPECT_EQ(copy.Items(1)->Name, "Words");
  EXPECT_EQ(copy.Items(1)->LgID, 26u);
  EXPECT_EQ(copy.Items(1)->s, "Bok");
  EXPECT_EQ(copy.Items(1)->Collection(), &copy);
}

// A bad index is the caller's mistake; it must be reported, not run past the
// end of the item array.
TEST(Collections, IndexOutOfRangeIsReportedWithTheIndex) {
  TXStringCollection texts;
  texts.Add();
  // -1 and any index from Count (1 here) upward are out of range, and the message must contain
  // "(index)".
  for (int32_t index : {-1, 1, 7}) {
    SCOPED_TRACE(index);
    EXPECT_THROW(
        {
          try {
            texts.Delete(index);
          } catch (const EListError& e) {
            EXPECT_NE(std::string(e.what()).find("(" + std::to_string(index) + ")"),
                      std::string::npos)
                << e.what();
            // The rethrow lets EXPECT_THROW see the exception after the message check.
            throw;
          }
        },
        EListError);
    EXPECT_THROW(texts.GetItem(index), EListError);
  }
  // The failed Deletes removed nothing.
  EXPECT_EQ(texts.Count(), 1);
  texts.Delete(0);
  EXPECT_EQ(texts.Count(), 0);
}

class TKey : public TXFilerableObject {
 public:
  int key = 0;
  int tag = 0;
};

// tag tells apart keys that compare equal, so the order among equal keys can be seen.
std::unique_ptr<TObject> Key(int key, int tag = 0) {
  auto k = New<TKey>();
  k->key = key;
  k->tag = tag;
  return k;
}

std::vector<std::pair<int, int>> Contents(const TXObjectList& list) {
  std::vector<std::pair<int, int>> r;
  for (int32_t i = 0; i < list.Count(); ++i) {
    const auto* k = static_cast<const TKey*>(list.Items(i));
    r.emplace_back(k->key, k->tag);
  }
  return r;
}

TEST(ObjectList, SortedInsertionPolicies) {
  const auto make = [](TXDuplicates policy) {
    auto list = std::make_unique<TXObjectList>();
    list->Sorted = true;
    list->Duplicates = policy;
    list->Compare = [](const TObject& a, const TObject& b) {
      // Only the sign of the key difference matters for ordering, and Equal decides what counts as
      // a duplicate.
      return static_cast<const TKey&>(a).key - static_cast<const TKey&>(b).key;
    };
    list->Equal = [](const TObject& a, const TObject& b) {
      return static_cast<const TKey&>(a).key == static_cast<const TKey&>(b).key;
    };
    for (int k : {5, 1, 3, 9})
      list->Add(Key(k, 1));
    return list;
  };

  auto ignore = make(TXDuplicates::dupIgnore);
  EXPECT_EQ(Contents(*ignore), (std::vector<std::pair<int, int>>{{1, 1}, {3, 1}, {5, 1}, {9, 1}}));
  // dupIgnore drops the new 5 and answers the index of the 5 already held.
  EXPECT_EQ(ignore->Add(Key(5, 2)), 2);  // the held element's index
  EXPECT_EQ(ignore->Count(), 4);

  auto accept = make(TXDuplicates::dupAccept);
  EXPECT_EQ(accept->Add(Key(3, 2)), 1);
  // Each new equal goes before the first of its equals: 3/2 goes ahead of 3/1, then 3/3 ahead of
  // 3/2.
  EXPECT_EQ(accept->Add(Key(3, 3)), 1);  // before the first of its equals
  EXPECT_EQ(Contents(*accept),
            (std::vector<std::pair<int, int>>{{1, 1}, {3, 3}, {3, 2}, {3, 1}, {5, 1}, {9, 1}}));

  auto error = make(TXDuplicates::dupError);
  try {
    // dupError throws "Duplicate" and leaves the four elements in place.
    error->Add(Key(9, 2));
    FAIL() << "no exception";
  } catch (const EListError& e) {
    EXPECT_STREQ(e.what(), "Duplicate");
  }
  EXPECT_EQ(error->Count(), 4);

  EXPECT_THROW(ignore->Add(nullptr), EListError);

  // Without Sorted, the list keeps insertion order and duplicates.
  TXObjectList unsorted;
  for (int k : {5, 1, 5})
    unsorted.Add(Key(k));
  EXPECT_EQ(Contents(unsorted), (std::vector<std::pair<int, int>>{{5, 0}, {1, 0}, {5, 0}}));
}

TEST(ObjectList, AssignCopiesPersistentElementsAndEmptiness) {
  TXObjectList source;
  auto named = New<TXFilerableObject>();
  named->Name = "kept";
  source.Add(std::move(named));
  source.Add(New<TXObject>());  // not persistent: not copied
  TXObjectList target;
  target.Add(New<TXFilerableObject>());
  // IsEmpty answers true while target holds one element and false after Assign, so it does not
  // follow Count alone.
  EXPECT_TRUE(target.IsEmpty());
  target.Assign(source);
  ASSERT_EQ(target.Count(), 1);
  // The persistent element is copied into a new object, while the plain TXObject is skipped.
  EXPECT_NE(target.Items(0), source.Items(0));
  EXPECT_EQ(static_cast<TXFilerableObject*>(target.Items(0))->Name, "kept");
  EXPECT_FALSE(target.IsEmpty());
  EXPECT_EQ(target.Lg().LgID, 9u);

  TXCustomObjectList unique;
  auto obj = New<TXObject>();
  TXObject* raw = obj.get();
  EXPECT_EQ(unique.AddUnique(std::move(obj)), 0);
  // Adding the same object pointer again returns its existing index, 0, and adds nothing.
  EXPECT_EQ(unique.AddUnique(std::unique_ptr<TObject>(raw)), 0);
  EXPECT_EQ(unique.Count(), 1);
}

}  // namespace
}  // namespace velmora
