/*
 * Tests the XML object text that WriteObjectText produces and that ReadObjectText and
 * TXObjectComponent read back. A document is an objects root holding one o element, which holds an
 * ObjClassName p element and an o named Obj whose p, o and i children carry published properties,
 * nested objects and list items. The fixture registers the test classes before each test. TSample
 * covers every property kind, TQuiet checks exact output and the leaving out of defaults, and
 * TPlain and TUnlisted cover classes that cannot be created. Reading is lenient about values and
 * unknown names, but fails with errc::ReadFailed on malformed, unknown or too deep documents;
 * writing a cycle fails with errc::WriteFailed.
 */
#include "store/ObjectText.h"

#include <gtest/gtest.h>

#include "core/ErrorState.h"
#include "core/ObjectList.h"
#include "store/Stream.h"

namespace velmora {

enum class TTone { tnSoft, tnLoud, tnMute };
template <>
struct EnumTraits<TTone> {
  // The name table is built once, on the first call, and lists the names in TTone's order; these
  // are the texts the tests expect, e.g. tnMute is written as "tnMute" and a set as
  // "[tnSoft,tnMute]".
  static const EnumInfo& Info() {
    static const EnumInfo info("TTone", {"tnSoft", "tnLoud", "tnMute"});
    return info;
  }
};

namespace {

// A nested object and an element of object lists; it may hold a list of its
// own kind, so documents can nest as deep as they like.
class TPiece : public TXPersistent {
  VELMORA_CLASS(TPiece)
 public:
  std::string Label;
  int32_t Size = 0;
  // Each piece owns a list of its own kind, which is how DecodingFailuresAreError44 nests 500
  // levels; an empty list is still written, as <o name="Pieces"/>.
  std::unique_ptr<TXObjectListOf<TPiece>> Pieces = std::make_unique<TXObjectListOf<TPiece>>();
  // A non-owning pointer property; pointing a piece at itself makes WriteObjectText fail with
  // errc::WriteFailed.
  TPiece* Loop = nullptr;  // to build a cycle
};

// Properties are written in the order declared here, as the Child element in ValueTexts shows:
// Label, Size, Pieces. Size's Default(0) is the same mechanism that keeps TQuiet's Tone out of an
// all-default document.
const ClassInfo& TPiece::StaticClass() {
  static const ClassInfo info = DeclareClass<TPiece, TXPersistent>("TPiece")
                                    .Property("Label", &TPiece::Label)
                                    .Property("Size", &TPiece::Size)
                                    .Default(0)
                                    .Property("Pieces", &TPiece::Pieces)
                                    .Property("Loop", &TPiece::Loop)
                                    .Build();
  return info;
}

// One published property of every kind, a nested object, a collection, an
// object list and a custom binary property.
class TSample : public TXPersistent {
  VELMORA_CLASS(TSample)
 public:
  int32_t Count = 0;  // no declared default: always written
  // Unsigned 32 bits: 4000000000 round trips, and the text "-1" is read as 4294967295.
  uint32_t Lg = 0;
  // 256 does not fit in 8 bits, so LenientValues expects that text to reset Small to its default.
  uint8_t Small = 0;
  int64_t Big = 0;
  bool Flag = false;
  TTone Tone = TTone::tnSoft;
  EnumSet<TTone> Tones;
  double Ratio = 0;
  TDateTime When;
  std::string Title;
  TXStrings Lines;
  std::string Secret;  // stored only while Count is not 13
  std::unique_ptr<TPiece> Child = New<TPiece>();
  std::unique_ptr<TXStringCollection> Texts = std::make_unique<TXStringCollection>();
  std::unique_ptr<TXObjectListOf<TPiece>> Pieces = std::make_unique<TXObjectListOf<TPiece>>();
  // Not a published field; the Binary entry in StaticClass writes it as hex lines when it is not
  // empty and assigns it from the bytes read.
  std::vector<uint8_t> Blob;
};

// Each Default(0) applies to the property declared just before it. StoredWhen ties Secret to Count
// != 13. Binary takes a name, a has-data test, a getter and a setter; being declared last, Blob is
// the last element inside Obj, as BinaryAsHexLines checks.
const ClassInfo& TSample::StaticClass() {
  static const ClassInfo info =
      DeclareClass<TSample, TXPersistent>("TSample")
          .Property("Count", &TSample::Count)
          .Property("Lg", &TSample::Lg)
          .Default(0)
          .Property("Small", &TSample::Small)
          .Default(0)
          .Property("Big", &TSample::Big)
          .Property("Flag", &TSample::Flag)
          .Default(0)
          .Property("Tone", &TSample::Tone)
          .Default(0)
          .Property("Tones", &TSample::Tones)
          .Default(0)
          .Property("Ratio", &TSample::Ratio)
          .Property("When", &TSample::When)
          .Property("Title", &TSample::Title)
          .Property("Lines", &TSample::Lines)
          .Property("Secret", &TSample::Secret)
          .StoredWhen([](const TSample& s) { return s.Count != 13; })
          .Property("Child", &TSample::Child)
          .Property("Texts", &TSample::Texts)
          .Property("Pieces", &TSample::Pieces)
          .Binary(
              "Blob", [](const TSample& s) { return !s.Blob.empty(); },
              [](const TSample& s) { return s.Blob; },
              [](TSample& s, std::span<const uint8_t> b) { s.Blob.assign(b.begin(), b.end()); })
          .Build();
  return info;
}

// Only properties that hold their defaults.
class TQuiet : public TXPersistent {
  VELMORA_CLASS(TQuiet)
 public:
  std::string Title;
  bool Flag = false;
  TTone Tone = TTone::tnSoft;
  int64_t Big = 0;
  double Ratio = 0;
};

// The declared order Tone, Title, Flag, Big, Ratio is the order ExactDocumentForm expects. Title,
// Big and Ratio have no Default yet are left out when empty or zero, as
// AllDefaultsWriteAnEmptyElement shows.
const ClassInfo& TQuiet::StaticClass() {
  static const ClassInfo info = DeclareClass<TQuiet, TXPersistent>("TQuiet")
                                    .Property("Tone", &TQuiet::Tone)
                                    .Default(0)
                                    .Property("Title", &TQuiet::Title)
                                    .Property("Flag", &TQuiet::Flag)
                                    .Default(0)
                                    .Property("Big", &TQuiet::Big)
                                    .Property("Ratio", &TQuiet::Ratio)
                                    .Build();
  return info;
}

// Registered, but not persistent.
class TPlain : public TXObject {
  VELMORA_CLASS(TPlain)
};
// Derives from TXObject, not TXPersistent, so naming it as ObjClassName fails the read even though
// it is registered.
const ClassInfo& TPlain::StaticClass() {
  static const ClassInfo info = DeclareClass<TPlain, TXObject>("TPlain").Build();
  return info;
}

// Not registered: cannot be created from a document.
class TUnlisted : public TXPersistent {
  VELMORA_CLASS(TUnlisted)
};
// Never passed to RegisterClass in SetUp, so a document naming it is treated like an unknown
// class.
const ClassInfo& TUnlisted::StaticClass() {
  static const ClassInfo info = DeclareClass<TUnlisted, TXPersistent>("TUnlisted").Build();
  return info;
}

// SetUp registers the core and object-text classes and the test classes before each test; a read
// finds a class by its registered name.
class ObjectTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterCoreClasses();
    RegisterObjectTextClasses();
    RegisterClass(TPiece::StaticClass());
    RegisterClass(TSample::StaticClass());
    RegisterClass(TQuiet::StaticClass());
    RegisterClass(TPlain::StaticClass());
  }

  // The third argument false selects the XML form (true is the legacy form, see
  // WritingACycleIsError45), and the fourth false reports failure through the error state instead
  // of throwing EXError.
  static std::string Encode(const TObject& obj) {
    std::string out;
    EXPECT_TRUE(WriteObjectText(obj, out, false, false)) << LastErrorText();
    return out;
  }

  // Each value stresses its text form: Lg above the signed 32-bit range, Big beyond 32 bits, a
  // Title with markup characters, CR, LF, tab and edge spaces, an empty line among Lines, one text
  // item with LgID and one without, a piece nesting another, and 40 blob bytes i*7 modulo 256.
  static std::unique_ptr<TSample> FullSample() {
    auto s = New<TSample>();
    s->Count = -7;
    s->Lg = 4000000000u;
    s->Small = 200;
    s->Big = -9000000000000LL;
    s->Flag = true;
    s->Tone = TTone::tnMute;
    s->Tones = {TTone::tnSoft, TTone::tnMute};
    s->Ratio = 0.1;
    s->When.Value = 45000.75;
    s->Title = " <a & \"b\">\r\n\tc  ";
    s->Lines = {"one", "", "three & four"};
    s->Secret = "hidden";
    s->Child->Label = "child";
    s->Child->Size = 3;
    auto* t = s->Texts->Add();
    t->Name = "Hello";
    t->LgID = 26;
    t->s = "Bok";
    s->Texts->Add()->Name = "Empty";
    auto piece = New<TPiece>();
    piece->Label = "first";
    auto inner = New<TPiece>();
    inner->Size = 5;
    piece->Pieces->Add(std::move(inner));
    s->Pieces->Add(std::move(piece));
    for (int i = 0; i < 40; ++i)
      s->Blob.push_back(static_cast<uint8_t>(i * 7));
    return s;
  }
};

// Besides SamePublishedProperties, the explicit checks cover values whose text form could lose
// data; the last check shows that encoding what was decoded gives the same text.
TEST_F(ObjectTextTest, EveryKindRoundTrips) {
  const auto src = FullSample();
  const std::string text = Encode(*src);

  auto obj = ReadObjectText(text, false);
  ASSERT_TRUE(obj) << LastErrorCode() << " " << LastErrorText();
  auto* back = dynamic_cast<TSample*>(obj.get());
  ASSERT_TRUE(back);
  EXPECT_TRUE(SamePublishedProperties(*src, *back));
  EXPECT_EQ(back->Lg, 4000000000u);
  EXPECT_EQ(back->Title, src->Title);
  EXPECT_EQ(back->Lines, src->Lines);
  EXPECT_EQ(back->Tones, src->Tones);
  EXPECT_DOUBLE_EQ(back->Ratio, 0.1);
  EXPECT_EQ(back->Child->Label, "child");
  EXPECT_EQ(back->Child->Size, 3);
  ASSERT_EQ(back->Texts->Count(), 2);
  EXPECT_EQ(back->Texts->Items(0)->Name, "Hello");
  EXPECT_EQ(back->Texts->Items(0)->LgID, 26u);
  EXPECT_EQ(back->Texts->Items(0)->s, "Bok");
  EXPECT_EQ(back->Texts->Items(1)->Name, "Empty");
  ASSERT_EQ(back->Pieces->Count(), 1);
  EXPECT_EQ(back->Pieces->Items(0)->Label, "first");
  ASSERT_EQ(back->Pieces->Items(0)->Pieces->Count(), 1);
  EXPECT_EQ(back->Pieces->Items(0)->Pieces->Items(0)->Size, 5);
  EXPECT_EQ(back->Blob, src->Blob);
  // Writing what was read gives the same document.
  EXPECT_EQ(Encode(*back), text);
}

TEST_F(ObjectTextTest, ExactDocumentForm) {
  auto q = New<TQuiet>();
  q->Tone = TTone::tnLoud;
  q->Title = "a<b";
  q->Big = -2;
  // 1e20 is written as 1E20: upper-case exponent, no plus sign and no fraction digits.
  q->Ratio = 1e20;
  // The XML declaration and the closing root each end with CR LF, the outer o has an empty name,
  // and Flag, still false, is absent.
  EXPECT_EQ(Encode(*q),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
            "<objects><o name=\"\"><p name=\"ObjClassName\">TQuiet</p><o name=\"Obj\">"
            "<p name=\"Tone\">tnLoud</p><p name=\"Title\">a&lt;b</p><p name=\"Big\">-2</p>"
            "<p name=\"Ratio\">1E20</p></o></o></objects>\r\n");
}

TEST_F(ObjectTextTest, AllDefaultsWriteAnEmptyElement) {
  const std::string text = Encode(*New<TQuiet>());
  // With nothing to write, Obj is a self-closing element rather than an open and close pair.
  EXPECT_NE(text.find("<o name=\"Obj\"/></o></objects>"), std::string::npos) << text;
  EXPECT_EQ(text.find("<p name=\"Tone\""), std::string::npos);
}

TEST_F(ObjectTextTest, ValueTexts) {
  auto s = FullSample();
  s->Count = 13;  // Secret's stored condition fails
  const std::string text = Encode(*s);
  // Lines is written as its strings joined by CR LF, so the empty middle line shows as two CR LF
  // pairs. A collection item is named by its Name, while an object-list item carries its class in
  // type.
  for (const char* expected :
       {"<p name=\"Count\">13</p>", "<p name=\"Lg\">4000000000</p>", "<p name=\"Small\">200</p>",
        "<p name=\"Big\">-9000000000000</p>", "<p name=\"Flag\">True</p>",
        "<p name=\"Tone\">tnMute</p>", "<p name=\"Tones\">[tnSoft,tnMute]</p>",
        "<p name=\"Ratio\">0.1</p>", "<p name=\"When\">45000.75</p>",
        "<p name=\"Lines\">one\r\n\r\nthree &amp; four</p>",
        "<o name=\"Child\"><p name=\"Label\">child</p><p name=\"Size\">3</p><o name=\"Pieces\"/>",
        "<i name=\"Hello\"><p name=\"Name\">Hello</p><p name=\"LgID\">26</p>",
        "<i type=\"TPiece\"><p name=\"Label\">first</p>"}) {
    EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
  }
  // The name appears nowhere, so Secret is left out whole, not written empty.
  EXPECT_EQ(text.find("Secret"), std::string::npos);
}

TEST_F(ObjectTextTest, BinaryAsHexLines) {
  auto s = New<TSample>();
  for (int i = 0; i < 40; ++i)
    s->Blob.push_back(static_cast<uint8_t>(0xA0 + i));
  const std::string text = Encode(*s);
  std::string hex;
  for (int i = 0; i < 40; ++i) {
    if (i == 32) hex += "\r\n";
    char buf[3];
    std::snprintf(buf, sizeof buf, "%02X", 0xA0 + i);
    hex += buf;
  }
  // Bytes are written as upper-case hex, 32 bytes (64 characters) to a line with CR LF between
  // lines; 40 bytes give one full line, CR LF and 8 bytes (16 characters).
  ASSERT_EQ(hex.size(), 64u + 2u + 16u);
  EXPECT_NE(text.find("<p name=\"Blob\">" + hex + "</p></o>"), std::string::npos) << text;

  auto back = ReadObjectText(text, false);
  ASSERT_TRUE(back);
  EXPECT_EQ(static_cast<TSample&>(*back).Blob, s->Blob);

  std::vector<uint8_t> bytes;
  // The reader takes lower case and skips the space, CR, LF and backspace characters here; only
  // pairs of hex digits make bytes.
  EXPECT_TRUE(HexLinesToBytes("0a 1B\r\n\b2c", bytes));
  EXPECT_EQ(bytes, (std::vector<uint8_t>{0x0A, 0x1B, 0x2C}));
  // An odd number of digits, or a character that is not hex, fails the whole read.
  EXPECT_FALSE(HexLinesToBytes("0A1", bytes));
  EXPECT_FALSE(HexLinesToBytes("0G", bytes));
  // Exactly 32 bytes fill one line, so no trailing CR LF is added.
  EXPECT_EQ(BytesToHexLines(std::vector<uint8_t>(32, 0xFF)), std::string(64, 'F'));
}

// Decoding into a supplied object replaces Texts' items: the three old items give way to the
// single one in the document.
TEST_F(ObjectTextTest, ReadingACollectionReplacesItsItems) {
  auto target = New<TSample>();
  for (int i = 0; i < 3; ++i)
    target->Texts->Add()->Name = "old" + std::to_string(i);
  auto src = New<TSample>();
  src->Texts->Add()->Name = "new";

  TXObjectComponent wrapper;
  wrapper.Supply(target.get());
  ASSERT_TRUE(wrapper.DecodeIntoText(Encode(*src), nullptr, false));
  ASSERT_EQ(target->Texts->Count(), 1);
  EXPECT_EQ(target->Texts->Items(0)->Name, "new");
  EXPECT_EQ(wrapper.TakeObj(), nullptr);  // a supplied object stays the caller's
}

TEST_F(ObjectTextTest, LenientValues) {
  struct Case {
    const char* property;
    const char* text;
    const char* expected;  // the value as written back; "": the default; null: left as it was
  };
  // Spaces around an integer are trimmed, but trailing junk or overflow give 0. The text -1 in the
  // unsigned Lg wraps to 4294967295. Small's 256 and Big's abc reset to the default. An unknown
  // enum name, a bad set member, a set without brackets and a comma decimal leave the old value.
  // Any line break is written back as CR LF.
  const Case cases[] = {
      {"Count", "12x", "0"},
      {"Count", " 42 ", "42"},
      {"Count", "99999999999", "0"},
      {"Lg", "-1", "4294967295"},
      {"Small", "256", ""},
      {"Big", "abc", ""},
      {"Flag", "true", "True"},
      {"Tone", "tnNone", nullptr},
      {"Tones", "[tnLoud, tnMute]", "[tnLoud,tnMute]"},
      {"Tones", "[tnLoud,bad]", nullptr},
      {"Tones", "tnLoud", nullptr},
      {"Ratio", "2.5E-7", "2.5E-7"},
      {"Ratio", "1,5", nullptr},
      {"Lines", "a\nb\rc", "a\r\nb\r\nc"},
  };
  // The starting values differ from the defaults, so a reset and an untouched value both show in
  // the re-encoded text; e.g. Count starts at 1, so "12x" giving "0" proves a reset, not a skip.
  for (const Case& c : cases) {
    auto target = New<TSample>();
    target->Count = 1;
    target->Ratio = 9;
    target->Tone = TTone::tnLoud;
    target->Tones = {TTone::tnSoft};
    target->Small = 1;
    target->Big = 1;
    const std::string before = Encode(*target);
    // This document has no ObjClassName, yet it still decodes into the supplied target.
    const std::string doc =
        std::string("<?xml version=\"1.0\"?><objects><o><o name=\"Obj\"><p name=\"") + c.property +
        "\">" + c.text + "</p></o></o></objects>";
    TXObjectComponent wrapper;
    wrapper.Supply(target.get());
    ASSERT_TRUE(wrapper.DecodeIntoText(doc, nullptr, false)) << c.property << " " << c.text;
    const std::string after = Encode(*target);
    if (!c.expected) {
      EXPECT_EQ(after, before) << c.property << " " << c.text;
      continue;
    }
    const std::string written = std::string("<p name=\"") + c.property + "\">";
    if (!*c.expected) {
      EXPECT_EQ(after.find(written), std::string::npos) << c.property << " " << c.text;
      continue;
    }
    EXPECT_NE(after.find(written + c.expected + "</p>"), std::string::npos)
        << c.property << " " << c.text << "\n"
        << after;
  }
}

// Unknown property names, elements other than p, o and i, an o where a value is expected and a p
// where an object is expected are each ignored without failing. List items of an unknown or
// unregistered class are dropped, and the valid item b is kept.
TEST_F(ObjectTextTest, UnknownNamesAndClassesAreSkipped) {
  auto target = New<TSample>();
  TXObjectComponent wrapper;
  wrapper.Supply(target.get());
  ASSERT_TRUE(wrapper.DecodeIntoText(
      "<objects><o><o name=\"Obj\"><p name=\"Nope\">1</p><x name=\"Count\">5</x>"
      "<o name=\"Title\"><p name=\"Label\">z</p></o>"
      "<p name=\"Child\">text for an object</p><p name=\"Title\">kept</p>"
      "<o name=\"Pieces\"><i type=\"TNobody\"><p name=\"Label\">a</p></i>"
      "<i type=\"TUnlisted\"/><i type=\"TPiece\"><p name=\"Label\">b</p></i></o>"
      "</o></o></objects>",
      nullptr, false));
  EXPECT_EQ(target->Count, 0);
  EXPECT_EQ(target->Title, "kept");
  ASSERT_EQ(target->Pieces->Count(), 1);
  EXPECT_EQ(target->Pieces->Items(0)->Label, "b");
}

// An element whose class the list does not take is left out with error 44;
// the rest of the document is read.
TEST_F(ObjectTextTest, ElementsOfAnotherClassAreLeftOut) {
  auto target = New<TSample>();
  TXObjectComponent wrapper;
  wrapper.Supply(target.get());
  ASSERT_TRUE(
      wrapper.DecodeIntoText("<objects><o><o name=\"Obj\"><o name=\"Pieces\">"
                             "<i type=\"TPiece\"><p name=\"Label\">a</p></i>"
                             "<i type=\"TSample\"><p name=\"Title\">intruder</p></i>"
                             "<i type=\"TPiece\"><p name=\"Label\">b</p></i></o>"
                             "<p name=\"Title\">after</p></o></o></objects>",
                             nullptr, false));
  // The error is recorded even though DecodeIntoText returned true.
  EXPECT_EQ(LastErrorCode(), errc::ReadFailed);
  EXPECT_NE(LastErrorText().find("TSample is not a TPiece"), std::string::npos) << LastErrorText();
  ASSERT_EQ(target->Pieces->Count(), 2);
  EXPECT_EQ(target->Pieces->Items(0)->Label, "a");
  EXPECT_EQ(target->Pieces->Items(1)->Label, "b");
  EXPECT_EQ(target->Title, "after");
}

// Without an objects root, or with the root but no o child, decoding succeeds and changes nothing.
TEST_F(ObjectTextTest, DocumentsWithoutTheRootLeaveTheObjectUntouched) {
  for (const char* doc : {"<other><o><o name=\"Obj\"><p name=\"Count\">5</p></o></o></other>",
                          "<objects><p name=\"Count\">5</p></objects>"}) {
    auto target = New<TSample>();
    TXObjectComponent wrapper;
    wrapper.Supply(target.get());
    EXPECT_TRUE(wrapper.DecodeIntoText(doc, nullptr, false)) << doc;
    EXPECT_EQ(target->Count, 0);
  }
}

// Each payload must give null with errc::ReadFailed and some error text: no text, a cut-off
// document, binary bytes, an unknown, unregistered or non-persistent class, the textual object
// form, and 500 nested pieces, deeper than the reader accepts.
TEST_F(ObjectTextTest, DecodingFailuresAreError44) {
  const std::string deep = [] {
    std::string d = "<objects><o><p name=\"ObjClassName\">TPiece</p><o name=\"Obj\">";
    for (int i = 0; i < 500; ++i)
      d += "<o name=\"Pieces\"><i type=\"TPiece\">";
    for (int i = 0; i < 500; ++i)
      d += "</i></o>";
    return d + "</o></o></objects>";
  }();
  const struct {
    const char* what;
    std::string payload;
  } cases[] = {
      {"empty", ""},
      {"malformed", "<objects><o><p name=\"ObjClassName\">TSample</p><o name=\"Obj\">"},
      {"garbage", std::string("\x00\xff<\x01", 4)},
      {"unknown class", "<objects><o><p name=\"ObjClassName\">TNobody</p></o></objects>"},
      {"unregistered class", "<objects><o><p name=\"ObjClassName\">TUnlisted</p></o></objects>"},
      {"not persistent", "<objects><o><p name=\"ObjClassName\">TPlain</p></o></objects>"},
      {"textual form", "object TXObjectComponent\r\n  ObjClassName = 'TSample'\r\nend\r\n"},
      {"too deep", deep},
  };
  for (const auto& c : cases) {
    // Cleared first, so each case's code and text come from its own read.
    ClearError();
    EXPECT_EQ(ReadObjectText(c.payload, false), nullptr) << c.what;
    EXPECT_EQ(LastErrorCode(), errc::ReadFailed) << c.what;
    EXPECT_FALSE(LastErrorText().empty()) << c.what;
  }
  // With the last argument true a failure throws EXError instead; a root holding no object fails
  // too, and the exception text is the code "44".
  EXPECT_THROW(ReadObjectText("<objects/>", true), EXError);
  try {
    ReadObjectText("<broken", true);
    FAIL();
  } catch (const EXError& e) {
    EXPECT_STREQ(e.what(), "44");
  }
}

// Finds the class name in both the XML and the textual form; a document without one gives an empty
// string.
TEST_F(ObjectTextTest, PayloadClassName) {
  EXPECT_EQ(PayloadClassName(Encode(*New<TQuiet>())), "TQuiet");
  EXPECT_EQ(PayloadClassName("object TXObjectComponent\r\n  ObjClassName = 'TSample'\r\n"
                             "  Obj.Count = 1\r\nend\r\n"),
            "TSample");
  EXPECT_EQ(PayloadClassName("<objects/>"), "");
}

// The cycle is detected, and out is emptied on failure. Asking for the legacy form with the third
// argument fails even for a plain TQuiet.
TEST_F(ObjectTextTest, WritingACycleIsError45) {
  auto piece = New<TPiece>();
  piece->Loop = piece.get();
  std::string out = "stale";
  EXPECT_FALSE(WriteObjectText(*piece, out, false, false));
  EXPECT_EQ(LastErrorCode(), errc::WriteFailed);
  EXPECT_TRUE(out.empty());
  EXPECT_FALSE(WriteObjectText(*New<TQuiet>(), out, true, false));  // legacy form
  EXPECT_EQ(LastErrorCode(), errc::WriteFailed);
  EXPECT_THROW(WriteObjectText(*piece, out, false, true), EXError);
}

// A class name that is not registered is kept but gives no class. Setting an object takes the name
// from it, setting another class drops the object, and clearing the object clears the name.
TEST_F(ObjectTextTest, WrapperProperties) {
  TXObjectComponent wrapper;
  wrapper.SetObjClassName("TSample");
  EXPECT_EQ(wrapper.GetObjClass(), &TSample::StaticClass());
  wrapper.SetObjClassName("TNobody");
  EXPECT_EQ(wrapper.GetObjClass(), nullptr);
  EXPECT_EQ(wrapper.GetObjClassName(), "TNobody");
  auto q = New<TQuiet>();
  wrapper.SetObj(q.get());
  EXPECT_EQ(wrapper.GetObjClassName(), "TQuiet");
  wrapper.SetObjClass(&TSample::StaticClass());
  EXPECT_EQ(wrapper.GetObj(), nullptr);
  wrapper.SetObj(nullptr);
  EXPECT_EQ(wrapper.GetObjClassName(), "");

  // The wrapper's Tag is written only when it is not 0; its Name never.
  wrapper.Name = "w";
  wrapper.Tag = 5;
  wrapper.SetObj(q.get());
  std::string out;
  ASSERT_TRUE(wrapper.EncodeText(out, false, false));
  EXPECT_NE(out.find("<o name=\"w\"><p name=\"Tag\">5</p><p name=\"ObjClassName\">"),
            std::string::npos)
      << out;
}

// With a class given, empty text creates a fresh object of that class, TakeObj hands out a decoded
// object, and a failed decode leaves no object.
TEST_F(ObjectTextTest, DecodeIntoWithAClass) {
  TXObjectComponent wrapper;
  ASSERT_TRUE(wrapper.DecodeIntoText("", &TQuiet::StaticClass(), false));
  EXPECT_NE(dynamic_cast<TQuiet*>(wrapper.GetObj()), nullptr);

  auto src = New<TQuiet>();
  src->Title = "x";
  ASSERT_TRUE(wrapper.DecodeIntoText(Encode(*src), &TQuiet::StaticClass(), false));
  auto obj = wrapper.TakeObj();
  ASSERT_TRUE(obj);
  EXPECT_EQ(static_cast<TQuiet&>(*obj).Title, "x");

  EXPECT_FALSE(wrapper.DecodeIntoText("<x", &TQuiet::StaticClass(), false));
  EXPECT_EQ(wrapper.GetObj(), nullptr);
  EXPECT_EQ(LastErrorCode(), errc::ReadFailed);
}

// The text written for one item is decoded as a new item added to the collection; a broken
// document adds nothing.
TEST_F(ObjectTextTest, DecodeCollectionItem) {
  TXStringCollection texts;
  auto src = New<TXStringItem>();
  src->Name = "Key";
  src->LgID = 9;
  src->s = "Value";
  std::string text;
  ASSERT_TRUE(WriteObjectText(*src, text, false, false));

  TXObjectComponent wrapper;
  ASSERT_TRUE(wrapper.DecodeCollectionItemText(texts, text, false));
  ASSERT_EQ(texts.Count(), 1);
  EXPECT_EQ(texts.Items(0)->s, "Value");
  EXPECT_EQ(texts.Items(0)->Name, "Key");

  EXPECT_FALSE(wrapper.DecodeCollectionItemText(texts, "<objects><o>", false));
  EXPECT_EQ(texts.Count(), 1);
}

TEST_F(ObjectTextTest, Streams) {
  auto src = FullSample();
  TMemoryStream stream;
  stream.WriteBuffer("old content that is longer than nothing", 20);
  ASSERT_TRUE(WriteObject(*src, stream, false, false));
  std::string text;
  ASSERT_TRUE(WriteObjectText(*src, text, false, false));
  // The stream holds exactly the text, so the 20 bytes written before are not kept ahead of it.
  EXPECT_EQ(stream.ToString(), text);

  auto back = ReadObject(stream, false);
  ASSERT_TRUE(back);
  EXPECT_TRUE(SamePublishedProperties(*src, *back));
}

}  // namespace
}  // namespace velmora
