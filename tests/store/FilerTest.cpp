/*
 * Exercises the stream filer end to end with three test classes: TDoc (the root object), TEntry
 * (items of a collection) and TNote (elements of a list). TDocFiler puts a TDocGroup over the
 * document and its entries, and optionally a plain "Notes" group over the note list. TDocGroup
 * binds the document's blob and caption, and each entry's note, to data index entries. Model owns
 * one set of these objects and builds a prepared filer over them. Each test fills a Model and
 * saves it to bytes or a file, then either inspects the container's groups, blocks and records
 * through TXQStream or loads into a fresh Model and compares.
 */
#include "store/Filer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "core/ObjectList.h"
#include "store/ObjectText.h"
#include "store/StreamObject.h"
#include "support/TempHome.h"

namespace velmora {
namespace {

// Root object for the Doc group. Only Title is a declared property; Blob and Caption reach the
// container only through the data index entries that TDocGroup adds and binds.
class TDoc : public TXFilerablePersistent {
  VELMORA_CLASS(TDoc)
 public:
  std::string Title;
  TMemoryStream Blob;                                           // entry "Blob" (-2)
  std::unique_ptr<TXStringItem> Caption = New<TXStringItem>();  // entry "Caption" (-1)
};

const ClassInfo& TDoc::StaticClass() {
  static const ClassInfo info =
      DeclareClass<TDoc, TXFilerablePersistent>("TDoc").Property("Title", &TDoc::Title).Build();
  return info;
}

// Item type for the entry collection. Name comes from TXFilerableItem and is declared here as a
// property next to Value, while Note is filed only through the per-item data index.
class TEntry : public TXFilerableItem {
  VELMORA_CLASS(TEntry)
 public:
  int32_t Value = 0;
  std::unique_ptr<TXStringItem> Note = New<TXStringItem>();  // entry "Note" (-1)
};

const ClassInfo& TEntry::StaticClass() {
  static const ClassInfo info = DeclareClass<TEntry, TXFilerableItem>("TEntry")
                                    .Property("Name", &TEntry::Name)
                                    .Property("Value", &TEntry::Value)
                                    .Build();
  return info;
}

// Note object with a single property, filed as an element of the object-less "Notes" group.
class TNote : public TXFilerablePersistent {
  VELMORA_CLASS(TNote)
 public:
  std::string Text;
};

const ClassInfo& TNote::StaticClass() {
  static const ClassInfo info =
      DeclareClass<TNote, TXFilerablePersistent>("TNote").Property("Text", &TNote::Text).Build();
  return info;
}

// Stores a TDoc with its entries; the document's blob and caption and every
// entry's note travel as data index payloads.
class TDocGroup : public TXRStreamFilerGroup {
  VELMORA_CLASS(TDocGroup)
 public:
  TDocGroup() { Name = "Doc"; }
  // Valid only while the group's Object is a TDoc, as TDocFiler::Prepare arranges by passing the
  // root.
  TDoc& Doc() const { return static_cast<TDoc&>(*Object); }

  // On saving, adds the object block's index entries. In BlockLayout, Blob and Caption end up as
  // records 2 and 3 of that block.
  bool FillObjectIndex() override {
    Index().DataIndex().AddEntry("Blob", "", 0)->BindStream(&Doc().Blob);
    Index().DataIndex().AddEntry("Caption", "", 9)->BindText(Doc().Caption.get());
    return true;
  }
  bool BindObjectIndex() override {
    // The lowercase lookup still finds the "Blob" entry; the blob comparisons in RoundTrip and
    // FilterListAndUnboundEntries depend on this binding.
    if (auto* e = Index().DataIndex().Find("blob")) e->BindStream(&Doc().Blob);
    // With bindCaption false the Caption entry stays unbound, so its payload is never read into
    // the document.
    if (auto* e = Index().DataIndex().Find("Caption"); e && bindCaption)
      e->BindText(Doc().Caption.get());
    return true;
  }
  // Runs once for each item on saving, giving every item block its own "Note" entry.
  bool FillItemIndex(TObject& item) override {
    Index().DataIndex().AddEntry("Note", "", 0)->BindText(static_cast<TEntry&>(item).Note.get());
    return true;
  }
  // Counterpart on loading; an item block without a "Note" entry leaves the note empty rather than
  // failing.
  bool BindItemIndex(TObject& item) override {
    if (auto* e = Index().DataIndex().Find("Note"))
      e->BindText(static_cast<TEntry&>(item).Note.get());
    return true;
  }
  // Returning false marks the loaded item as failed. FailedItemLeavesTheCollection expects that
  // item to be removed again and the load to stop with ReadFailed.
  bool AfterLoadItem(TObject& item) override {
    return static_cast<TEntry&>(item).Value != rejectValue;
  }

  // Test switch read by BindObjectIndex; true binds the caption as usual.
  bool bindCaption = true;
  // The default matches none of the values 1 to 3 that Fill assigns, so no item is rejected unless
  // a test sets this.
  int32_t rejectValue = -999;
};

const ClassInfo& TDocGroup::StaticClass() {
  static const ClassInfo info = DeclareClass<TDocGroup, TXRStreamFilerGroup>("TDocGroup").Build();
  return info;
}

// A filer for a document, its entries and a list of notes.
class TDocFiler : public TXRStreamFiler {
  VELMORA_CLASS(TDocFiler)
 public:
  // Both pointers must be set before Prepare, which hands them to the groups; a null Notes leaves
  // the Notes group out.
  TXCollectionOf<TEntry>* Entries = nullptr;
  TXObjectListOf<TNote>* Notes = nullptr;

  // The base Prepare runs first, then the Doc group is added ahead of the optional Notes group.
  // DocGroup() depends on that order.
  void Prepare(TObject* root, int32_t mode, const TXFilerOptions& options) override {
    TXRStreamFiler::Prepare(root, mode, options);
    AddFilerGroup<TDocGroup>(Entries, root);
    if (Notes) AddFilerGroup<TXRStreamFilerGroup>(Notes, nullptr, "Notes");
  }
  // Only valid after Prepare has added the Doc group as group 0.
  TDocGroup& DocGroup() const { return static_cast<TDocGroup&>(*Groups()[0]); }
};

const ClassInfo& TDocFiler::StaticClass() {
  static const ClassInfo info = DeclareClass<TDocFiler, TXRStreamFiler>("TDocFiler").Build();
  return info;
}

// Owns everything a filer works on. The filers it builds keep raw pointers into it, so a Model
// must outlive its filers.
struct Model {
  std::unique_ptr<TDoc> doc = New<TDoc>();
  TXCollectionOf<TEntry> entries;
  TXObjectListOf<TNote> notes;

  // Builds a filer in mode 0 with default options. withNotes false gives a filer with only the Doc
  // group, which tests use when they change that group's name or options.
  std::unique_ptr<TDocFiler> Filer(bool withNotes = true) {
    auto f = New<TDocFiler>();
    f->Entries = &entries;
    f->Notes = withNotes ? &notes : nullptr;
    f->Prepare(doc.get(), 0, {});
    return f;
  }
};

// Binds the object block's entry "Extra" to `Bound` on saving and on loading.
class TBoundGroup : public TXRStreamFilerGroup {
  VELMORA_CLASS(TBoundGroup)
 public:
  // Must be set before saving or loading. On loading, the payload's class must be this object's
  // class or a descendant.
  TPersistent* Bound = nullptr;
  bool FillObjectIndex() override {
    Index().DataIndex().AddEntry("Extra", "", 0)->BindObject(Bound);
    return true;
  }
  bool BindObjectIndex() override {
    if (auto* e = Index().DataIndex().Find("Extra")) e->BindObject(Bound);
    return true;
  }
};

const ClassInfo& TBoundGroup::StaticClass() {
  static const ClassInfo info =
      DeclareClass<TBoundGroup, TXRStreamFilerGroup>("TBoundGroup").Build();
  return info;
}

class FilerTest : public ::testing::Test {
 protected:
  // Runs before every test so that all the test classes are registered for the loads.
  void SetUp() override {
    RegisterCoreClasses();
    RegisterFilerClasses();
    for (const ClassInfo* c : {&TDoc::StaticClass(), &TEntry::StaticClass(), &TNote::StaticClass()})
      RegisterClass(*c);
  }

  // The blob holds six bytes: three binary bytes followed by "zip". Filters "a", "b", "a" give e0
  // and e2 the filter "a", which FilterListAndUnboundEntries relies on, and values run 1 to 3.
  static void Fill(Model& m) {
    m.doc->Title = "Manual";
    m.doc->Blob.WriteBuffer("\x01\x02\x03zip", 6);
    m.doc->Caption->s = "Caption text";
    const char* filters[] = {"a", "b", "a"};
    for (int i = 0; i < 3; ++i) {
      TEntry* e = m.entries.Add();
      e->Name = "e" + std::to_string(i);
      e->Value = i + 1;
      e->XFilter = filters[i];
      e->Note->s = "note " + std::to_string(i);
    }
    auto n = New<TNote>();
    n->Text = "first note";
    m.notes.Add(std::move(n));
  }

  // Uses EXPECT rather than ASSERT because gtest's ASSERT cannot be used in a function that
  // returns a value. On failure it logs the error code and text and returns whatever was written.
  static std::string Saved(Model& m) {
    std::string bytes;
    EXPECT_TRUE(m.Filer()->SaveToBytes(bytes)) << LastErrorCode() << " " << LastErrorText();
    return bytes;
  }

  // Lists the record kinds of one block in record order.
  static std::vector<int32_t> Kinds(const TXHeaderBlock& b) {
    std::vector<int32_t> kinds;
    for (const TXRResRec& r : b.Records)
      kinds.push_back(r.Kind);
    return kinds;
  }
};

TEST_F(FilerTest, BlockLayout) {
  Model m;
  Fill(m);
  std::string bytes = Saved(m);
  // Block 0 is the object block, so the three items sit in blocks 1 to 3, and the third item gets
  // 3.
  EXPECT_EQ(m.entries.Items(2)->Idx, 3);  // the item's block within the group

  TMemoryStream host(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  auto c = New<TXQStream>();
  ASSERT_TRUE(c->OpenStream(ofRead, host));
  EXPECT_TRUE(c->EndSeen());
  const TXStreamGroup* doc = c->FindGroup("Doc");
  ASSERT_TRUE(doc);
  // One object block plus one block per entry.
  ASSERT_EQ(doc->Blocks.size(), 4u);
  EXPECT_EQ(doc->Blocks[0]->Kind, 3);
  // The last two records are the Blob (-2) and Caption (-1) payloads, matching the kinds noted on
  // TDoc's members.
  EXPECT_EQ(Kinds(*doc->Blocks[0]), (std::vector<int32_t>{-3, -6, -2, -1}));
  for (size_t i = 1; i < 4; ++i) {
    EXPECT_EQ(doc->Blocks[i]->Kind, 4);
    // The trailing -1 record is each entry's Note payload.
    EXPECT_EQ(Kinds(*doc->Blocks[i]), (std::vector<int32_t>{-1, -4, -6, -1}));
  }
  std::string text;
  // Record 1 of block 0 is the -6 record; its text parses as a data index object.
  ASSERT_TRUE(c->ReadGroupRecordText("Doc", 0, false, nullptr, 1, text));
  auto index = ReadObjectText(text, false);
  ASSERT_TRUE(index);
  auto& entries = static_cast<TXDataIndex&>(*index).DataIndex();
  ASSERT_EQ(entries.Count(), 2);
  EXPECT_EQ(entries.IdxOf("Blob"), 2);
  EXPECT_EQ(entries.IdxOf("caption"), 3);
  EXPECT_EQ(entries.IdxOf("Missing"), 0);
  EXPECT_NE(text.find("<i name=\"Blob\"><p name=\"Name\">Blob</p><p name=\"Idx\">2</p></i>"),
            std::string::npos)
      << text;
  // Block 2 holds the second entry, and its record 0 is that entry's filter "b".
  ASSERT_TRUE(c->ReadGroupRecordText("Doc", 2, false, nullptr, 0, text));
  EXPECT_EQ(text, "b");
  // Record 3 of block 1 is the first entry's note payload.
  ASSERT_TRUE(c->ReadGroupRecordText("Doc", 1, false, nullptr, 3, text));
  EXPECT_EQ(text, "note 0");

  // A group without an object: one block with one empty record of kind 0,
  // then an element block per note with the element as -3.
  const TXStreamGroup* notes = c->FindGroup("Notes");
  ASSERT_TRUE(notes);
  ASSERT_EQ(notes->Blocks.size(), 2u);
  EXPECT_EQ(Kinds(*notes->Blocks[0]), (std::vector<int32_t>{0}));
  EXPECT_EQ(Kinds(*notes->Blocks[1]), (std::vector<int32_t>{-1, -3, -6}));
}

TEST_F(FilerTest, RoundTrip) {
  Model src;
  Fill(src);
  const std::string bytes = Saved(src);

  Model dst;
  auto filer = dst.Filer();
  ASSERT_TRUE(filer->LoadFromBytes(bytes)) << LastErrorCode() << " " << LastErrorText();
  EXPECT_EQ(dst.doc->Title, "Manual");
  EXPECT_EQ(dst.doc->Blob.ToString(), src.doc->Blob.ToString());
  EXPECT_EQ(dst.doc->Caption->s, "Caption text");
  ASSERT_EQ(dst.entries.Count(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(dst.entries.Items(i)->Name, "e" + std::to_string(i));
    EXPECT_EQ(dst.entries.Items(i)->Value, i + 1);
    // Loaded items take their block position as Idx, starting at 1 after the object block.
    EXPECT_EQ(dst.entries.Items(i)->Idx, i + 1);
    EXPECT_EQ(dst.entries.Items(i)->Note->s, "note " + std::to_string(i));
  }
  ASSERT_EQ(dst.notes.Count(), 1);
  EXPECT_EQ(dst.notes.Items(0)->Text, "first note");
  // The Notes group's block 0 is its empty object block, so the first note is at 1.
  EXPECT_EQ(dst.notes.Items(0)->Idx, 1);
}

TEST_F(FilerTest, LoadModes) {
  Model src;
  Fill(src);
  const std::string bytes = Saved(src);
  // Mode 0 replaces the existing items; mode 1 appends after them, so "old" stays first and the
  // count becomes 4.
  for (int32_t mode : {0, 1}) {
    Model dst;
    dst.entries.Add()->Name = "old";
    auto filer = dst.Filer();
    filer->LoadMode = mode;
    ASSERT_TRUE(filer->LoadFromBytes(bytes));
    EXPECT_EQ(dst.entries.Count(), mode == 0 ? 3 : 4);
    EXPECT_EQ(dst.entries.Items(0)->Name, mode == 0 ? "e0" : "old");
  }
  Model dst;
  auto filer = dst.Filer();
  // Mode 2 is refused with ReadFailed.
  filer->LoadMode = 2;
  EXPECT_FALSE(filer->LoadFromBytes(bytes));
  EXPECT_EQ(LastErrorCode(), errc::ReadFailed);
}

TEST_F(FilerTest, ObjectBlockOptions) {
  // Neither saved nor loaded: items start at block 0.
  Model src;
  Fill(src);
  auto saver = src.Filer(false);
  // Save option 4 leaves out the object block, so the document's Title is not written.
  saver->DocGroup().SaveOptions = {4};
  std::string bytes;
  ASSERT_TRUE(saver->SaveToBytes(bytes));

  Model dst;
  auto loader = dst.Filer(false);
  loader->DocGroup().SaveOptions = {4};
  loader->DocGroup().LoadOptions = {4};
  ASSERT_TRUE(loader->LoadFromBytes(bytes)) << LastErrorText();
  EXPECT_EQ(dst.entries.Count(), 3);
  EXPECT_EQ(dst.doc->Title, "");
  // Without an object block the first item block is block 0.
  EXPECT_EQ(dst.entries.Items(0)->Idx, 0);

  // Saved but not loaded: the object block is skipped.
  const std::string full = Saved(src);
  Model skip;
  auto filer = skip.Filer();
  filer->DocGroup().LoadOptions = {4};
  ASSERT_TRUE(filer->LoadFromBytes(full));
  EXPECT_EQ(skip.doc->Title, "");
  EXPECT_EQ(skip.entries.Count(), 3);
  // The skipped object block still occupies block 0, so items keep Idx 1 onward.
  EXPECT_EQ(skip.entries.Items(0)->Idx, 1);

  // Saved without indexes, loaded with them: nothing to bind, no failure.
  auto plain = src.Filer(false);
  // Save option 1 writes no index entries. The load then has nothing to bind, so Caption and the
  // notes stay empty while the Title property still loads.
  plain->DocGroup().SaveOptions = {1};
  ASSERT_TRUE(plain->SaveToBytes(bytes));
  Model back;
  ASSERT_TRUE(back.Filer(false)->LoadFromBytes(bytes)) << LastErrorText();
  EXPECT_EQ(back.doc->Title, "Manual");
  EXPECT_EQ(back.doc->Caption->s, "");
  EXPECT_EQ(back.entries.Items(1)->Note->s, "");
}

// A group name longer than a container stores is cut on writing; saving and
// loading find the group under the cut name.
TEST_F(FilerTest, LongGroupName) {
  // A 60-character name; the digits at its end make the cut visible.
  const std::string name = std::string(50, 'g') + "0123456789";
  Model src;
  Fill(src);
  auto saver = src.Filer(false);
  saver->DocGroup().Name = name;
  std::string bytes;
  ASSERT_TRUE(saver->SaveToBytes(bytes)) << LastErrorText();
  // Saving still numbers the item blocks from 1 under the cut name.
  EXPECT_EQ(src.entries.Items(2)->Idx, 3);

  Model dst;
  auto loader = dst.Filer(false);
  loader->DocGroup().Name = name;
  ASSERT_TRUE(loader->LoadFromBytes(bytes)) << LastErrorText();
  EXPECT_EQ(dst.doc->Title, "Manual");
  EXPECT_EQ(dst.doc->Caption->s, "Caption text");
  ASSERT_EQ(dst.entries.Count(), 3);
  EXPECT_EQ(dst.entries.Items(2)->Note->s, "note 2");
}

TEST_F(FilerTest, FilterListAndUnboundEntries) {
  Model src;
  Fill(src);
  const std::string bytes = Saved(src);
  Model dst;
  auto filer = dst.Filer();
  // Only items whose XFilter is "a" are loaded, namely e0 and e2.
  filer->DocGroup().Filter = {"a"};
  filer->DocGroup().bindCaption = false;
  ASSERT_TRUE(filer->LoadFromBytes(bytes)) << LastErrorText();
  // An unbound payload is skipped without setting any error.
  EXPECT_EQ(LastErrorCode(), 0);
  ASSERT_EQ(dst.entries.Count(), 2);
  EXPECT_EQ(dst.entries.Items(0)->Name, "e0");
  EXPECT_EQ(dst.entries.Items(1)->Name, "e2");
  // A filtered item keeps the Idx of its block, so e2 stays 3 even though it is second in the
  // collection.
  EXPECT_EQ(dst.entries.Items(1)->Idx, 3);
  EXPECT_EQ(dst.doc->Caption->s, "");  // not bound: not read
  EXPECT_EQ(dst.doc->Blob.ToString(), src.doc->Blob.ToString());
}

TEST_F(FilerTest, FailedItemLeavesTheCollection) {
  Model src;
  Fill(src);
  const std::string bytes = Saved(src);
  Model dst;
  auto filer = dst.Filer();
  // Append mode, so "kept" stays and the loaded items follow it.
  filer->LoadMode = 1;
  dst.entries.Add()->Name = "kept";
  // Value 2 belongs to e1, the second saved entry.
  filer->DocGroup().rejectValue = 2;
  EXPECT_FALSE(filer->LoadFromBytes(bytes));
  EXPECT_EQ(LastErrorCode(), errc::ReadFailed);
  ASSERT_EQ(dst.entries.Count(), 2);  // "kept", e0; e1 removed again, e2 never reached
  EXPECT_EQ(dst.entries.Items(1)->Name, "e0");
  // With the second argument true, the failure is thrown as EXError instead of returned.
  EXPECT_THROW(filer->LoadFromBytes(bytes, true), EXError);
}

TEST_F(FilerTest, DamagedContainers) {
  Model src;
  Fill(src);
  const std::string bytes = Saved(src);
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"not a container", "hello world, this is not a container at all"},
      {"cut short", bytes.substr(0, bytes.size() / 2)},
  };
  for (const auto& c : cases) {
    Model dst;
    EXPECT_FALSE(dst.Filer()->LoadFromBytes(c.bytes)) << c.what;
    EXPECT_NE(LastErrorCode(), 0) << c.what;
  }
  // A payload changed on disk fails its checksum.
  std::string flipped = bytes;
  // Flips one byte 40 bytes before the end, which lands in a payload.
  flipped[flipped.size() - 40] ^= 0x55;
  Model dst;
  EXPECT_FALSE(dst.Filer()->LoadFromBytes(flipped));
  EXPECT_NE(LastErrorCode(), 0);

  // A group the container does not hold.
  auto other = dst.Filer();
  other->DocGroup().Name = "Elsewhere";
  EXPECT_FALSE(other->LoadFromBytes(bytes));
  EXPECT_EQ(LastErrorCode(), errc::ReadFailed);
  EXPECT_NE(LastErrorText().find("Elsewhere"), std::string::npos);
}

TEST_F(FilerTest, IdentityAndEndChunk) {
  Model src;
  Fill(src);
  auto saver = src.Filer();
  // The saver stamps this identity into the container, and the loaders below compare theirs
  // against it.
  saver->Identity = {1, 7, 42, 3, 0, 0, "Docs"};
  std::string bytes;
  ASSERT_TRUE(saver->SaveToBytes(bytes));

  const struct {
    TXStreamIdentity identity;
    int32_t code;
  } cases[] = {
      {{1, 7, 42, 3, 0, 0, "Docs"}, 0},
      {{1, 7, 42, 3, 0, 0, ""}, 0},
      {{1, 0, 0, 0, 0, 0, ""}, 0},
      {{1, 7, 42, 4, 0, 0, "Docs"}, errc::BadHeader},
      {{1, 7, 42, 3, 0, 0, "Other"}, errc::BadHeader},
  };
  for (const auto& c : cases) {
    Model dst;
    auto filer = dst.Filer();
    filer->Identity = c.identity;
    EXPECT_EQ(filer->LoadFromBytes(bytes), c.code == 0) << c.identity.AppVer;
    EXPECT_EQ(LastErrorCode(), c.code) << c.identity.AppVer << c.identity.Name;
  }

  // Without its end chunk the container still loads, unless the end is required.
  const std::string noEnd = bytes.substr(0, bytes.size() - 16);
  Model lax;
  EXPECT_TRUE(lax.Filer()->LoadFromBytes(noEnd)) << LastErrorCode() << LastErrorText();
  Model strict;
  auto filer = strict.Filer();
  // RequireEnd turns the missing end into NoEndMarker.
  filer->RequireEnd = true;
  EXPECT_FALSE(filer->LoadFromBytes(noEnd));
  EXPECT_EQ(LastErrorCode(), errc::NoEndMarker);
}

TEST_F(FilerTest, Files) {
  testing::TempHome home;
  const std::string path = (home.Root() / "doc.xdoc").string();
  Model m;
  Fill(m);

  // A file that does not exist yet gives FileMissing, with the path as the whole error text.
  EXPECT_FALSE(m.Filer()->LoadFromFile(path));
  EXPECT_EQ(LastErrorCode(), errc::FileMissing);
  EXPECT_EQ(LastErrorText(), path);
  EXPECT_THROW(m.Filer()->LoadFromFile(path, true), EXError);

  // SaveObjectToFile builds and prepares its own TDocFiler over the given root.
  ASSERT_TRUE(TXFiler::SaveObjectToFile<TDocFiler>(path, m.doc.get())) << LastErrorText();
  Model back;
  auto loader = back.Filer(false);
  ASSERT_TRUE(loader->LoadFromFile(path)) << LastErrorText();
  EXPECT_EQ(back.doc->Title, "Manual");
  EXPECT_EQ(back.entries.Count(), 0);  // SaveObjectToFile's filer had no entries

  // Snapshot of a good save, compared against after the failing save.
  ASSERT_TRUE(m.Filer()->SaveToFile(path));
  const std::string before = testing::ReadFile(path);

  // A save that fails half-way leaves the previous file as it was.
  m.doc->Title = "Changed";
  auto failing = m.Filer();
  // Pointing the group's Items at the TDoc makes the save fail part-way.
  failing->DocGroup().Items = m.doc.get();  // neither collection nor list
  EXPECT_FALSE(failing->SaveToFile(path));
  EXPECT_EQ(LastErrorCode(), errc::WriteFailed);
  EXPECT_NE(LastErrorText().find(path), std::string::npos) << LastErrorText();
  EXPECT_EQ(testing::ReadFile(path), before);
  // No temporary file is left next to the target after the failed save.
  for (const auto& entry : std::filesystem::directory_iterator(home.Root()))
    EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();

  // A path whose directory does not exist gives CannotOpen.
  EXPECT_FALSE(m.Filer()->SaveToFile((home.Root() / "no" / "such" / "dir.x").string()));
  EXPECT_EQ(LastErrorCode(), errc::CannotOpen);
}

TEST_F(FilerTest, AddToFile) {
  testing::TempHome home;
  const std::string path = (home.Root() / "added.x").string();
  Model first;
  Fill(first);
  // The file does not exist yet, so AddToFile creates it with just the Doc group.
  ASSERT_TRUE(first.Filer(false)->AddToFile(path)) << LastErrorText();  // missing: a new file

  auto notesOnly = New<TXRStreamFiler>();
  TXObjectListOf<TNote> notes;
  auto n = New<TNote>();
  n->Text = "appended";
  notes.Add(std::move(n));
  // A filer with no root, carrying only a Notes group to add to the existing file.
  notesOnly->AddFilerGroup<TXRStreamFilerGroup>(&notes, nullptr, "Notes");
  ASSERT_TRUE(notesOnly->AddToFile(path)) << LastErrorText();

  Model back;
  // The loaded file holds both the original Doc group and the added Notes group.
  ASSERT_TRUE(back.Filer()->LoadFromFile(path)) << LastErrorText();
  EXPECT_EQ(back.doc->Title, "Manual");
  EXPECT_EQ(back.entries.Count(), 3);
  ASSERT_EQ(back.notes.Count(), 1);
  EXPECT_EQ(back.notes.Items(0)->Text, "appended");

  // A file that is not a container, or one of other content, is left as it
  // was; the error names the file.
  const std::string text = (home.Root() / "readme.txt").string();
  testing::WriteFile(text, "plain text, not a container");
  auto other = first.Filer();
  // This identity differs from the default one the file was saved with, so both files are refused.
  other->Identity = {1, 7, 42, 3, 0, 0, "Docs"};
  // AddToFile and AppendToFile are called through member pointers with the same arguments, and
  // each file must give BadHeader with its path in the text.
  for (auto add : {&TXFiler::AddToFile, &TXFiler::AppendToFile}) {
    for (const std::string& file : {text, path}) {
      EXPECT_FALSE(((*other).*add)(file, false, nullptr));
      EXPECT_EQ(LastErrorCode(), errc::BadHeader);
      EXPECT_NE(LastErrorText().find(file), std::string::npos) << LastErrorText();
    }
  }
  EXPECT_EQ(testing::ReadFile(text), "plain text, not a container");
}

TEST_F(FilerTest, StreamItems) {
  TXStreamCollection<TXStreamItem> src;
  TXStreamItem* item = src.Add();
  item->Name = "logo";
  item->Stream().DataStream().WriteBuffer("PNG bytes", 9);
  auto saver = New<TXRStreamFiler>();
  // Without a name, the group is called "Streams".
  auto* group = saver->AddFilerGroup<TXRStreamItemsFilerGroup>(&src, nullptr);
  EXPECT_EQ(group->Name, "Streams");
  std::string bytes;
  ASSERT_TRUE(saver->SaveToBytes(bytes)) << LastErrorText();

  TMemoryStream host(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  auto c = New<TXQStream>();
  ASSERT_TRUE(c->OpenStream(ofRead, host));
  // An object block followed by one item block for the single stream item.
  ASSERT_EQ(c->FindGroup("Streams")->Blocks.size(), 2u);
  EXPECT_EQ(c->FindGroup("Streams")->Blocks[1]->Kind, 2);
  EXPECT_EQ(Kinds(*c->FindGroup("Streams")->Blocks[1]), (std::vector<int32_t>{-1, -4, -6, -2}));

  TXStreamCollection<TXStreamItem> dst;
  auto loader = New<TXRStreamFiler>();
  loader->AddFilerGroup<TXRStreamItemsFilerGroup>(&dst, nullptr);
  ASSERT_TRUE(loader->LoadFromBytes(bytes)) << LastErrorText();
  ASSERT_EQ(dst.Count(), 1);
  EXPECT_EQ(dst.Items(0)->Name, "logo");
  EXPECT_EQ(dst.Items(0)->Stream().DataStream().ToString(), "PNG bytes");
}

// Loading creates the class a file names; a typed list takes only its own
// class, so an element of another one is refused (44) and nothing is added.
TEST_F(FilerTest, ElementsOfAnotherClassAreRefused) {
  TXObjectListOf<TXLgObject> saved;
  saved.Add(New<TXLgObject>());
  auto saver = New<TXRStreamFiler>();
  saver->AddFilerGroup<TXRStreamFilerGroup>(&saved, nullptr, "List");
  std::string bytes;
  ASSERT_TRUE(saver->SaveToBytes(bytes)) << LastErrorText();

  // The saved list holds a TXLgObject, but this list only accepts TXDataIndex.
  TXObjectListOf<TXDataIndex> indexes;
  auto loader = New<TXRStreamFiler>();
  loader->AddFilerGroup<TXRStreamFilerGroup>(&indexes, nullptr, "List");
  EXPECT_FALSE(loader->LoadFromBytes(bytes));
  EXPECT_EQ(LastErrorCode(), errc::ReadFailed);
  EXPECT_NE(LastErrorText().find("TXLgObject is not a TXDataIndex"), std::string::npos)
      << LastErrorText();
  EXPECT_EQ(indexes.Count(), 0);

  // The list itself refuses such an element, whoever adds it.
  TObjectList& plain = indexes;
  EXPECT_THROW(plain.Add(New<TXLgObject>()), EListError);
  EXPECT_EQ(indexes.Count(), 0);
}

// A payload bound to an object must hold that object's class or a descendant.
TEST_F(FilerTest, BoundObjectOfAnotherClassIsRefused) {
  auto saved = New<TXDataIndex>();
  saved->DataIndex().AddEntry("kept", "", 0);
  auto doc = New<TDoc>();
  // Each call builds a fresh filer whose group has the TDoc as its object and binds the "Extra"
  // payload to the given object.
  const auto filer = [&](TPersistent* bound) {
    auto f = New<TXRStreamFiler>();
    f->AddFilerGroup<TBoundGroup>(nullptr, doc.get(), "G")->Bound = bound;
    return f;
  };
  std::string bytes;
  ASSERT_TRUE(filer(saved.get())->SaveToBytes(bytes)) << LastErrorText();

  auto note = New<TNote>();
  // The payload holds a TXDataIndex, which a TNote cannot take.
  EXPECT_FALSE(filer(note.get())->LoadFromBytes(bytes));
  EXPECT_EQ(LastErrorCode(), errc::ReadFailed);
  EXPECT_NE(LastErrorText().find("holds a TXDataIndex, not a TNote"), std::string::npos)
      << LastErrorText();

  auto back = New<TXDataIndex>();
  // The same class as the saved object loads, and its index entry comes back.
  ASSERT_TRUE(filer(back.get())->LoadFromBytes(bytes)) << LastErrorText();
  ASSERT_EQ(back->DataIndex().Count(), 1);
  EXPECT_EQ(back->DataIndex().Items(0)->Name, "kept");
}

// Opening is error 4 for what cannot be opened as a file; saving writes
// through a symbolic link and leaves a read-only file alone.
TEST_F(FilerTest, FoldersLinksAndReadOnlyFiles) {
  testing::TempHome home;
  Model m;
  Fill(m);
  // A directory cannot be opened as a file, and the error data carries EISDIR.
  EXPECT_FALSE(m.Filer()->LoadFromFile(home.Root().string()));
  EXPECT_EQ(LastErrorCode(), errc::CannotOpen);
  EXPECT_EQ(LastErrorData().Extra, EISDIR);
  EXPECT_NE(LastErrorText().find(home.Root().string()), std::string::npos) << LastErrorText();

  const std::filesystem::path real = home.Root() / "data" / "doc.xdoc";
  const std::filesystem::path link = home.Root() / "doc-link.xdoc";
  testing::WriteFile(real, "old");
  // The link target is relative, resolved from the link's own directory.
  std::filesystem::create_symlink(std::filesystem::path("data") / "doc.xdoc", link);
  ASSERT_TRUE(m.Filer()->SaveToFile(link.string())) << LastErrorText();
  // Saving replaced the target's content, not the link itself.
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  Model back;
  ASSERT_TRUE(back.Filer()->LoadFromFile(real.string())) << LastErrorText();
  EXPECT_EQ(back.doc->Title, "Manual");
  // The data directory holds only the real file afterwards, so no temporary file remains.
  for (const auto& entry : std::filesystem::directory_iterator(real.parent_path()))
    EXPECT_EQ(entry.path(), real);

  const std::string before = testing::ReadFile(real);
  // Leaves the owner read permission only, so saving can no longer write the file.
  std::filesystem::permissions(real, std::filesystem::perms::owner_read,
                               std::filesystem::perm_options::replace);
  m.doc->Title = "Changed";
  // Saving both directly and through the link fails with EACCES and leaves the content unchanged.
  for (const std::filesystem::path& target : {real, link}) {
    EXPECT_FALSE(m.Filer()->SaveToFile(target.string()));
    EXPECT_EQ(LastErrorCode(), errc::CannotOpen);
    EXPECT_EQ(LastErrorData().Extra, EACCES);
    EXPECT_NE(LastErrorText().find(target.string()), std::string::npos) << LastErrorText();
    EXPECT_EQ(testing::ReadFile(real), before);
  }
  EXPECT_TRUE(std::filesystem::is_symlink(link));
}

}  // namespace
}  // namespace velmora
