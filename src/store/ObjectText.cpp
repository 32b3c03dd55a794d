/*
 * Converts objects to and from an XML text through pugixml, with TXObjectComponent as the wrapper
 * that names the class and holds or creates the object. Writing builds a root `objects` with one
 * `o` for the wrapper. WriteContent then descends, emitting `p` for simple and hex binary values,
 * `o` for object-valued properties and `i` for collection items or list elements. Reading parses
 * with kParseFlags and walks the same shapes through ReadContent, skipping what does not fit the
 * target's class. Nesting past kMaxDepth throws TooDeep, which only the top-level encode and
 * decode calls catch. The loading_ flag makes the ObjClassName value read from a document leave
 * the object being filled in place.
 */
#include "store/ObjectText.h"

#include <charconv>
#include <cstdio>
#include <limits>
#include <optional>
#include <pugixml.hpp>
#include <sstream>

#include "core/ErrorState.h"
#include "core/ObjectList.h"
#include "core/Text.h"
#include "store/Stream.h"

namespace velmora {
namespace {

// Every encoded text starts with this declaration; the root element is printed after it, followed
// by its own CR LF.
constexpr std::string_view kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n";
constexpr int kMaxDepth = 100;
// Each hex line holds 32 bytes, that is 64 digits.
constexpr size_t kHexLineBytes = 32;

// Nesting deeper than kMaxDepth: a cycle on writing, a hostile document on
// reading. Unlike other failures inside one property it ends the whole run.
struct TooDeep {};

// Parse flags: keep CR and LF in texts and attributes as written (string lists
// are joined with CR LF), and keep texts that are only white space.
constexpr unsigned kParseFlags = (pugi::parse_default | pugi::parse_ws_pcdata) &
                                 ~(pugi::parse_eol | pugi::parse_wconv_attribute);

std::string FormatFloat(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.15G", v);
  // "1E+20" and "1E-05" become "1E20" and "1E-5".
  std::string s(buf);
  // Worked example: "1.5E-05" splits into "1.5" and "-05", the sign is noted and dropped, and
  // leading zeros go, giving "1.5E-5". An exponent of only zeros becomes "0".
  const size_t e = s.find('E');
  if (e == std::string::npos) return s;
  std::string mantissa = s.substr(0, e);
  std::string exp = s.substr(e + 1);
  const bool negative = !exp.empty() && exp[0] == '-';
  if (!exp.empty() && (exp[0] == '-' || exp[0] == '+')) exp.erase(0, 1);
  const size_t nz = exp.find_first_not_of('0');
  exp = nz == std::string::npos ? "0" : exp.substr(nz);
  return mantissa + "E" + (negative ? "-" : "") + exp;
}

// The whole text as a number (surrounding blanks and a leading "+" allowed).
template <class T>
std::optional<T> ParseNumber(std::string_view text) {
  text = Trim(text);
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  T v{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // The end check rejects trailing characters, so "12abc" is no number, while " +12 " reads as 12.
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return v;
}

// An empty list and a list of one empty line both give "", which SplitLines reads back as no
// lines.
std::string JoinLines(const TXStrings& lines) {
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) out += "\r\n";
    out += lines[i];
  }
  return out;
}

// Lines end at CR LF, LF or CR; an empty text is no lines.
TXStrings SplitLines(std::string_view text) {
  TXStrings lines;
  if (text.empty()) return lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    lines.emplace_back(text.substr(start, i - start));
    // CR LF counts as one break, so "a\r\nb\rc" gives "a", "b" and "c". A trailing break adds an
    // empty last line: "a\n" gives "a" and "".
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  lines.emplace_back(text.substr(start));
  return lines;
}

std::string SetText(const EnumInfo& info, uint64_t bits) {
  std::string out = "[";
  bool first = true;
  // Only bits that have an enum name and lie below 64 are listed. With names A, B and C, bits 5
  // give "[A,C]".
  for (size_t i = 0; i < info.Count() && i < 64; ++i) {
    if (!(bits & (uint64_t{1} << i))) continue;
    if (!first) out += ',';
    out += info.NameOf(static_cast<int64_t>(i));
    first = false;
  }
  return out + "]";
}

std::optional<int64_t> ParseSet(const EnumInfo& info, std::string_view text) {
  text = Trim(text);
  // The brackets are required; "[]" gives 0 and "[A, C]" gives 5. One unknown name, or a value of
  // 64 or more, rejects the whole text.
  if (text.size() < 2 || text.front() != '[' || text.back() != ']') return std::nullopt;
  text = Trim(text.substr(1, text.size() - 2));
  uint64_t bits = 0;
  while (!text.empty()) {
    const size_t comma = text.find(',');
    const std::string_view name = Trim(text.substr(0, comma));
    const auto v = info.ValueOf(name);
    if (!v || *v >= 64) return std::nullopt;
    bits |= uint64_t{1} << *v;
    if (comma == std::string_view::npos) break;
    text = text.substr(comma + 1);
  }
  return static_cast<int64_t>(bits);
}

// The text of a simple property, or none when the value has no text form.
std::optional<std::string> ValueText(const PropertyInfo& p, const PropertyValue& v) {
  switch (p.Kind()) {
    case PropertyKind::Int32:
    case PropertyKind::UInt32:
    case PropertyKind::UInt8:
    case PropertyKind::Int64:
      // Every integer kind is held as int64_t in the variant.
      return std::to_string(std::get<int64_t>(v));
    case PropertyKind::Bool:
    case PropertyKind::Enum: {
      const std::string_view name = p.Enum()->NameOf(std::get<int64_t>(v));
      // A value with no enum name has no text, so the property is not written at all.
      if (name.empty()) return std::nullopt;
      return std::string(name);
    }
    case PropertyKind::Set:
      return SetText(*p.Enum(), static_cast<uint64_t>(std::get<int64_t>(v)));
    case PropertyKind::Float:
    case PropertyKind::DateTime:
      return FormatFloat(std::get<double>(v));
    case PropertyKind::String:
      return std::get<std::string>(v);
    case PropertyKind::StringList:
      return JoinLines(std::get<TXStrings>(v));
    case PropertyKind::Object:
    case PropertyKind::Stream:
      return std::nullopt;
  }
  return std::nullopt;
}

// The value of a simple property read from its text; none when the text does
// not convert (the property is then left as it is). Invalid integers read as 0.
std::optional<PropertyValue> ParseValue(const PropertyInfo& p, std::string_view text) {
  const auto integer = [&](int64_t lo, int64_t hi) -> PropertyValue {
    const auto v = ParseNumber<int64_t>(text);
    // Unlike the other kinds, an unparsable or out-of-range integer still converts, so the
    // property is set to 0 rather than left alone.
    return (v && *v >= lo && *v <= hi) ? *v : int64_t{0};
  };
  switch (p.Kind()) {
    case PropertyKind::Int32:
      return integer(std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
    case PropertyKind::UInt32: {
      // Signed texts of other writers wrap, as a 32-bit integer would.
      const PropertyValue v =
          integer(std::numeric_limits<int32_t>::min(), std::numeric_limits<uint32_t>::max());
      // Example: "-1" passes the range check and wraps to 4294967295, while "4294967296" is out of
      // range and reads as 0.
      return static_cast<int64_t>(static_cast<uint32_t>(std::get<int64_t>(v)));
    }
    case PropertyKind::UInt8:
      return integer(0, 255);
    case PropertyKind::Int64:
      return integer(std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max());
    case PropertyKind::Bool:
    case PropertyKind::Enum:
      // Enum names are trimmed before lookup; strings below are taken exactly as written.
      if (const auto v = p.Enum()->ValueOf(Trim(text))) return *v;
      return std::nullopt;
    case PropertyKind::Set:
      if (const auto v = ParseSet(*p.Enum(), text)) return *v;
      return std::nullopt;
    case PropertyKind::Float:
    case PropertyKind::DateTime:
      if (const auto v = ParseNumber<double>(text)) return *v;
      return std::nullopt;
    case PropertyKind::String:
      return std::string(text);
    case PropertyKind::StringList:
      return SplitLines(text);
    case PropertyKind::Object:
    case PropertyKind::Stream:
      return std::nullopt;
  }
  return std::nullopt;
}

// All character data of an element (text and CDATA sections).
std::string ElementText(pugi::xml_node node) {
  std::string text;
  for (pugi::xml_node c : node.children()) {
    // Comments and child elements inside the element are ignored.
    if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) text += c.value();
  }
  return text;
}

pugi::xml_node AppendNamed(pugi::xml_node parent, const char* element, const char* attribute,
                           const std::string& value) {
  pugi::xml_node node = parent.append_child(element);
  node.append_attribute(attribute).set_value(value.c_str());
  return node;
}

void WriteContent(pugi::xml_node node, const TObject& obj, int depth);

// Writes one stored property of obj under node. Stream properties are never written; object
// properties nest their child's content; the rest write their text unless it equals the default.
void WriteProperty(pugi::xml_node node, const TObject& obj, const PropertyInfo& p, int depth) {
  switch (p.Kind()) {
    case PropertyKind::Stream:
      return;
    case PropertyKind::Object: {
      const TObject* child = p.ObjectOf(obj);
      if (!child) return;
      pugi::xml_node o = AppendNamed(node, "o", "name", p.Name());
      try {
        WriteContent(o, *child, depth + 1);
      } catch (...) {
        // The half-written `o` is removed before rethrowing, so WriteContent drops the whole
        // property and no partial element stays in the document.
        node.remove_child(o);
        throw;
      }
      return;
    }
    case PropertyKind::StringList:
      break;  // always written, like every object-valued property
    default:
      // Only simple kinds are skipped when they hold their default; string lists are written even
      // when empty.
      if (p.HoldsDefault(obj)) return;
  }
  const auto text = ValueText(p, p.Get(obj));
  if (!text) return;
  AppendNamed(node, "p", "name", p.Name()).text().set(text->c_str());
}

void WriteContent(pugi::xml_node node, const TObject& obj, int depth) {
  // The wrapper is depth 0, so depths 0 to kMaxDepth are written and one more level aborts the
  // whole document.
  if (depth > kMaxDepth) throw TooDeep{};
  for (const PropertyInfo* p : obj.GetClass().Properties()) {
    try {
      if (p->IsStored(obj)) WriteProperty(node, obj, *p, depth);
    } catch (const TooDeep&) {
      throw;
    } catch (...) {
      // A property that cannot be written is left out; the next one follows.
    }
  }
  // ObjectListView::Of takes a non-const object, hence the cast; the list is only read here.
  auto& mutableObj = const_cast<TObject&>(obj);
  // These three cases exclude each other: a collection writes its items, an object list its
  // elements, and any other persistent object its binary properties.
  if (const auto* collection = dynamic_cast<const TCollection*>(&obj)) {
    for (int32_t i = 0; i < collection->Count(); ++i) {
      const TCollectionItem* item = collection->GetItem(i);
      WriteContent(AppendNamed(node, "i", "name", item->GetDisplayName()), *item, depth + 1);
    }
  } else if (const auto list = ObjectListView::Of(mutableObj)) {
    for (int32_t i = 0; i < list->Count(); ++i) {
      const TObject* element = list->Items(i);
      // Null list entries are left out, so a list read back has fewer entries.
      if (!element) continue;
      WriteContent(AppendNamed(node, "i", "type", element->ClassName()), *element, depth + 1);
    }
  } else if (dynamic_cast<const TPersistent*>(&obj)) {
    for (const BinaryPropertyInfo* b : obj.GetClass().BinaryProperties()) {
      if (!b->HasData(obj)) continue;
      // Binary data is written as hex lines in a `p` element named after the binary property.
      const std::string hex = BytesToHexLines(b->Write(obj));
      AppendNamed(node, "p", "name", b->Name).text().set(hex.c_str());
    }
  }
}

// A new instance of a class named in a document; none when it cannot be made.
std::unique_ptr<TObject> CreateInstance(const ClassInfo& cls) {
  try {
    // Any exception from the factory becomes a null result, so the caller skips that element.
    return cls.Create();
  } catch (...) {
    return nullptr;
  }
}

void ReadContent(pugi::xml_node node, TObject& obj, int depth);

// Reads the `p` and `o` children of node into properties of obj that match by name. Unknown names,
// other elements and values that fail are passed over.
void ReadProperties(pugi::xml_node node, TObject& obj, int depth) {
  const ClassInfo& cls = obj.GetClass();
  for (pugi::xml_node child : node.children()) {
    if (child.type() != pugi::node_element) continue;
    const std::string_view element = child.name();
    if (element != "p" && element != "o") continue;
    const PropertyInfo* p = cls.FindProperty(child.attribute("name").value());
    if (!p) continue;
    try {
      if (element == "o") {
        // An `o` is read only into an object the property already holds; no child object is
        // created.
        if (p->Kind() != PropertyKind::Object) continue;
        if (TObject* target = p->ObjectOf(obj)) ReadContent(child, *target, depth + 1);
      } else if (!p->IsReadOnly()) {
        // A text that does not convert leaves the property unchanged.
        if (const auto value = ParseValue(*p, ElementText(child))) p->Set(obj, *value);
      }
    } catch (const TooDeep&) {
      throw;
    } catch (const EPayloadTooLarge&) {
      throw;
    } catch (...) {
      // A value that cannot be set is skipped; the next one follows.
    }
  }
}

void ReadItems(pugi::xml_node node, TCollection& collection, int depth) {
  // The collection is emptied first, so the document's items replace the existing ones. Each item
  // gets its display name before its content is read.
  collection.Clear();
  for (pugi::xml_node child : node.children("i")) {
    TCollectionItem* item = collection.Add();
    item->SetDisplayName(child.attribute("name").value());
    ReadContent(child, *item, depth + 1);
  }
}

void ReadElements(pugi::xml_node node, const ObjectListView& list, int depth) {
  for (pugi::xml_node child : node.children("i")) {
    const ClassInfo* cls = FindClass(child.attribute("type").value());
    // Classes that are unknown or rejected by Accepts are skipped; Accepts records the reason.
    if (!cls || !list.Accepts(*cls)) continue;
    std::unique_ptr<TObject> element = CreateInstance(*cls);
    if (!element) continue;
    // Read before adding: a sorted list places (or refuses) the element by its content.
    ReadContent(child, *element, depth + 1);
    list.Add(std::move(element));
  }
}

// For each binary property, only the first `p` whose name matches as SameText compares is used.
// The break stops the search even when that element's hex is invalid.
void ReadBinaries(pugi::xml_node node, TObject& obj) {
  for (const BinaryPropertyInfo* b : obj.GetClass().BinaryProperties()) {
    for (pugi::xml_node child : node.children("p")) {
      if (!SameText(child.attribute("name").value(), b->Name)) continue;
      std::vector<uint8_t> bytes;
      if (HexLinesToBytes(ElementText(child), bytes)) {
        try {
          b->Read(obj, bytes);
        } catch (const EPayloadTooLarge&) {
          throw;
        } catch (...) {
          // Unreadable data is skipped like any unconvertible value.
        }
      }
      break;
    }
  }
}

void ReadContent(pugi::xml_node node, TObject& obj, int depth) {
  if (depth > kMaxDepth) throw TooDeep{};
  // Properties are read before items, elements or binaries, so those readers see the object's
  // properties already set.
  ReadProperties(node, obj, depth);
  if (auto* collection = dynamic_cast<TCollection*>(&obj)) {
    ReadItems(node, *collection, depth);
  } else if (const auto list = ObjectListView::Of(obj)) {
    ReadElements(node, *list, depth);
  } else if (dynamic_cast<TPersistent*>(&obj)) {
    ReadBinaries(node, obj);
  }
}

// The wrapper's element in a parsed document: the first `o` of the root
// `objects`; none for any other document.
pugi::xml_node WrapperElement(const pugi::xml_document& doc) {
  pugi::xml_node root = doc.document_element();
  // Any other root gives a null node; DecodeIntoText then reads nothing and PayloadClassName finds
  // no name.
  if (std::string_view(root.name()) != "objects") return {};
  return root.child("o");
}

bool IsTextualForm(std::string_view payload) {
  // The XML form starts with '<' from its declaration, so a leading 'o' marks the platform's
  // textual form.
  return !payload.empty() && payload.front() == 'o';
}

// The class name in the platform's textual component form: the rest of the
// line after "ObjClassName =", trimmed and without its quotes.
std::string TextualClassName(std::string_view payload) {
  // Example: a line "ObjClassName = 'TFoo'" gives TFoo. Occurrences not followed by '=' on the
  // same line are passed over.
  constexpr std::string_view kKey = "ObjClassName";
  for (size_t at = payload.find(kKey); at != std::string_view::npos;
       at = payload.find(kKey, at + 1)) {
    std::string_view rest = payload.substr(at + kKey.size());
    const size_t eol = rest.find_first_of("\r\n");
    rest = Trim(rest.substr(0, eol));
    if (rest.empty() || rest.front() != '=') continue;
    std::string name;
    for (char c : Trim(rest.substr(1))) {
      if (c != '\'') name += c;
    }
    return name;
  }
  return {};
}

// The whole stream from its start.
std::string ReadAll(TStream& stream) {
  // The buffer is sized from Size() and filled from position 0, whatever the stream's position
  // was.
  std::string bytes(static_cast<size_t>(stream.Size()), '\0');
  stream.SetPosition(0);
  stream.ReadBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  return bytes;
}

// Appends pugixml's output to a string, so the declaration written before it is kept.
struct StringWriter : pugi::xml_writer {
  std::string& out;
  explicit StringWriter(std::string& o) : out(o) {}
  void write(const void* data, size_t size) override {
    out.append(static_cast<const char*>(data), size);
  }
};

}  // namespace

// Exactly one of the two pointers is set, and TObjectList is tried first.
std::optional<ObjectListView> ObjectListView::Of(TObject& obj) {
  if (auto* l = dynamic_cast<TObjectList*>(&obj)) return ObjectListView(l, nullptr);
  if (auto* l = dynamic_cast<TXObjectList*>(&obj)) return ObjectListView(nullptr, l);
  return std::nullopt;
}

int32_t ObjectListView::Count() const {
  return plain_ ? plain_->Count() : sorted_->Count();
}

const ClassInfo* ObjectListView::ElementClass() const {
  // Sorted lists declare no element class, so Accepts lets any class in.
  return plain_ ? plain_->ElementClass() : nullptr;
}

bool ObjectListView::Accepts(const ClassInfo& cls) const {
  const ClassInfo* declared = ElementClass();
  // A mismatch records ReadFailed and returns false, and ReadElements moves on to the next
  // element.
  if (!declared || cls.InheritsFrom(*declared)) return true;
  SetError(errc::ReadFailed, 0,
           "an element of class " + cls.Name() + " is not a " + declared->Name() + "; left out");
  return false;
}

TObject* ObjectListView::Items(int32_t index) const {
  return plain_ ? plain_->Items(index) : sorted_->Items(index);
}

int32_t ObjectListView::IndexOf(const TObject* obj) const {
  return plain_ ? plain_->IndexOf(obj) : sorted_->IndexOf(obj);
}

int32_t ObjectListView::Add(std::unique_ptr<TObject> obj) const {
  return plain_ ? plain_->Add(std::move(obj)) : sorted_->Add(std::move(obj));
}

void ObjectListView::Delete(int32_t index) const {
  if (plain_) {
    plain_->Delete(index);
  } else {
    sorted_->Delete(index);
  }
}

void ObjectListView::Clear() const {
  if (plain_) {
    plain_->Clear();
  } else {
    sorted_->Clear();
  }
}

const ClassInfo& TXObjectComponent::StaticClass() {
  static const ClassInfo info = DeclareClass<TXObjectComponent, TXComponent>("TXObjectComponent")
                                    .Property("ObjClassName", &TXObjectComponent::GetObjClassName,
                                              &TXObjectComponent::SetObjClassName)
                                    .Property("Obj", &TXObjectComponent::GetObj)
                                    .Build();
  return info;
}

// obj_ may point to an object this wrapper does not own (set through SetObj or Supply); only
// owned_ is freed.
void TXObjectComponent::Forget() {
  obj_ = nullptr;
  owned_.reset();
  supplied_ = false;
}

// Setting the same object keeps ownership and the supplied mark; the class and its name always
// follow obj.
void TXObjectComponent::SetObj(TObject* obj) {
  if (obj != obj_) {
    Forget();
    obj_ = obj;
  }
  objClass_ = obj ? &obj->GetClass() : nullptr;
  objClassName_ = objClass_ ? objClass_->Name() : std::string();
}

void TXObjectComponent::SetObjClassName(const std::string& name) {
  // While a document is being read its ObjClassName value arrives here and is ignored, so the
  // object being filled is not dropped.
  if (loading_ || name == objClassName_) return;
  Forget();
  objClassName_ = name;
  objClass_ = FindClass(name);
}

void TXObjectComponent::SetObjClass(const ClassInfo* cls) {
  if (loading_ || cls == objClass_) return;
  Forget();
  objClass_ = cls;
  objClassName_ = cls ? cls->Name() : std::string();
}

// The supplied mark makes DecodeIntoText fill this object instead of creating one.
void TXObjectComponent::Supply(TObject* obj) {
  SetObj(obj);
  supplied_ = obj != nullptr;
}

std::unique_ptr<TObject> TXObjectComponent::TakeObj() {
  // Only an owned object can be taken; after this the wrapper holds none.
  if (!owned_) return nullptr;
  obj_ = nullptr;
  return std::move(owned_);
}

bool TXObjectComponent::Fail(int32_t code, const std::string& why, bool raise) {
  SetError(code, 0, why, raise);
  return false;
}

bool TXObjectComponent::EncodeText(std::string& out, bool legacy, bool raise) {
  ClearError();
  out.clear();
  if (legacy) return Fail(errc::WriteFailed, "object text: the legacy form is not written", raise);
  try {
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("objects");
    // The wrapper is named by the component's Name and written through its own properties, whose
    // ObjClassName is what PayloadClassName later looks for.
    pugi::xml_node o = AppendNamed(root, "o", "name", Name);
    WriteContent(o, *this, 0);
    out.assign(kDeclaration);
    StringWriter writer(out);
    // format_raw prints without indentation or line breaks; only the root is printed, so the
    // declaration is the one written above.
    root.print(writer, "", pugi::format_raw, pugi::encoding_utf8);
    out += "\r\n";
    return true;
  } catch (const TooDeep&) {
    out.clear();
    return Fail(errc::WriteFailed, "object text: objects of " + objClassName_ + " nest too deeply",
                raise);
  } catch (const std::exception& e) {
    out.clear();
    return Fail(errc::WriteFailed, std::string("object text: ") + e.what(), raise);
  }
}

bool TXObjectComponent::DecodeIntoText(std::string_view payload, const ClassInfo* cls, bool raise) {
  ClearError();
  // EndLoading clears loading_ on every return and on exceptions.
  loading_ = true;
  struct EndLoading {
    bool& flag;
    ~EndLoading() { flag = false; }
  } endLoading{loading_};

  const auto fail = [&](const std::string& why) {
    Forget();
    return Fail(errc::ReadFailed, why, raise);
  };
  // Without a supplied object, the class is recorded and a new instance made; it must inherit
  // TPersistent. Every failure drops what was made.
  if (!supplied_) {
    objClass_ = cls;
    objClassName_ = cls ? cls->Name() : std::string();
    if (!cls) return fail("object text: no class to create");
    if (!cls->InheritsFrom(TPersistent::StaticClass()))
      return fail("object text: class " + cls->Name() + " is not persistent");
    owned_ = CreateInstance(*cls);
    obj_ = owned_.get();
    if (!obj_) return fail("object text: cannot create an object of class " + cls->Name());
  }
  // An empty payload leaves the fresh or supplied object as it is and counts as success.
  if (payload.empty()) return true;
  if (IsTextualForm(payload))
    return fail("object text: the textual component form of " + TextualClassName(payload) +
                " is not read");
  pugi::xml_document doc;
  const pugi::xml_parse_result parsed =
      doc.load_buffer(payload.data(), payload.size(), kParseFlags, pugi::encoding_utf8);
  if (!parsed)
    return fail(std::string("object text: ") + parsed.description() + " at offset " +
                std::to_string(parsed.offset));
  try {
    // A document without the wrapper element reads nothing and still succeeds.
    if (pugi::xml_node o = WrapperElement(doc)) ReadContent(o, *this, 0);
  } catch (const TooDeep&) {
    return fail("object text: the document nests too deeply");
  } catch (const std::exception& e) {
    return fail(std::string("object text: ") + e.what());
  }
  return true;
}

bool TXObjectComponent::DecodeNewText(std::string_view payload, bool raise) {
  ClearError();
  Forget();
  // The class comes from the payload itself; DecodeIntoText then creates and fills it.
  if (payload.empty()) return Fail(errc::ReadFailed, "object text: empty payload", raise);
  const std::string name = PayloadClassName(payload);
  const ClassInfo* cls = FindClass(name);
  if (!cls) return Fail(errc::ReadFailed, "object text: unknown class \"" + name + "\"", raise);
  return DecodeIntoText(payload, cls, raise);
}

bool TXObjectComponent::DecodeCollectionItemText(TCollection& collection, std::string_view payload,
                                                 bool raise) {
  ClearError();
  TCollectionItem* item = nullptr;
  try {
    // The new item is appended first, then supplied as the target; if decoding fails or throws it
    // is deleted again, so a failure adds no item.
    item = collection.Add();
  } catch (const std::exception& e) {
    return Fail(errc::ReadFailed, std::string("object text: ") + e.what(), raise);
  }
  Supply(item);
  bool ok = false;
  try {
    ok = DecodeIntoText(payload, &collection.ItemClass(), raise);
  } catch (...) {
    // The pointer is dropped before the item is deleted, so the wrapper never holds a deleted
    // item.
    Forget();
    collection.Delete(collection.IndexOf(item));
    throw;
  }
  if (!ok) collection.Delete(collection.IndexOf(item));
  return ok;
}

bool TXObjectComponent::Encode(TStream& stream, bool legacy, bool raise) {
  std::string text;
  if (!EncodeText(text, legacy, raise)) return false;
  try {
    // The stream is emptied and written from position 0, so nothing earlier remains after the
    // text.
    stream.SetSize(0);
    stream.SetPosition(0);
    stream.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
    return true;
  } catch (const std::exception& e) {
    return Fail(errc::WriteFailed, std::string("object text: ") + e.what(), raise);
  }
}

bool TXObjectComponent::ReadPayload(TStream& stream, std::string& payload, bool raise) {
  try {
    payload = ReadAll(stream);
    return true;
  } catch (const std::exception& e) {
    // A read failure also drops any object held, unlike DecodeCollectionItem below.
    ClearError();
    Forget();
    return Fail(errc::ReadFailed, std::string("object text: ") + e.what(), raise);
  }
}

bool TXObjectComponent::DecodeInto(TStream& stream, const ClassInfo* cls, bool raise) {
  std::string payload;
  return ReadPayload(stream, payload, raise) && DecodeIntoText(payload, cls, raise);
}

bool TXObjectComponent::DecodeNew(TStream& stream, bool raise) {
  std::string payload;
  return ReadPayload(stream, payload, raise) && DecodeNewText(payload, raise);
}

bool TXObjectComponent::DecodeCollectionItem(TCollection& collection, TStream& stream, bool raise) {
  std::string payload;
  try {
    payload = ReadAll(stream);
  } catch (const std::exception& e) {
    ClearError();
    return Fail(errc::ReadFailed, std::string("object text: ") + e.what(), raise);
  }
  return DecodeCollectionItemText(collection, payload, raise);
}

std::string PayloadClassName(std::string_view payload) {
  if (IsTextualForm(payload)) return TextualClassName(payload);
  pugi::xml_document doc;
  if (!doc.load_buffer(payload.data(), payload.size(), kParseFlags, pugi::encoding_utf8)) return {};
  // A null wrapper element has no children, so such documents give an empty name. The first `p`
  // named ObjClassName wins.
  for (pugi::xml_node p : WrapperElement(doc).children("p")) {
    if (SameText(p.attribute("name").value(), "ObjClassName"))
      return std::string(Trim(ElementText(p)));
  }
  return {};
}

std::unique_ptr<TObject> ReadObjectText(std::string_view payload, bool raise) {
  // The object is taken out before the temporary wrapper is destroyed; otherwise it would be freed
  // with it.
  TXObjectComponent wrapper;
  if (!wrapper.DecodeNewText(payload, raise)) return nullptr;
  return wrapper.TakeObj();
}

std::unique_ptr<TObject> ReadObject(TStream& stream, bool raise) {
  TXObjectComponent wrapper;
  if (!wrapper.DecodeNew(stream, raise)) return nullptr;
  return wrapper.TakeObj();
}

bool WriteObject(const TObject& obj, TStream& stream, bool legacy, bool raise) {
  TXObjectComponent wrapper;
  // SetObj takes a non-const object; Encode only reads it.
  wrapper.SetObj(const_cast<TObject*>(&obj));
  return wrapper.Encode(stream, legacy, raise);
}

bool WriteObjectText(const TObject& obj, std::string& out, bool legacy, bool raise) {
  TXObjectComponent wrapper;
  wrapper.SetObj(const_cast<TObject*>(&obj));
  return wrapper.EncodeText(out, legacy, raise);
}

std::string BytesToHexLines(std::span<const uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  // Capacity estimate: two digits per byte plus CR LF per full line.
  out.reserve(bytes.size() * 2 + bytes.size() / kHexLineBytes * 2);
  for (size_t i = 0; i < bytes.size(); ++i) {
    // Breaks go only between lines, so 33 bytes give 64 digits, CR LF and 2 digits, with no
    // trailing break.
    if (i && i % kHexLineBytes == 0) out += "\r\n";
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 0xF];
  }
  return out;
}

bool HexLinesToBytes(std::string_view text, std::vector<uint8_t>& bytes) {
  bytes.clear();
  bytes.reserve(text.size() / 2);
  int high = -1;
  for (char c : text) {
    int v;
    if (c >= '0' && c <= '9') {
      v = c - '0';
    } else if (c >= 'A' && c <= 'F') {
      v = c - 'A' + 10;
    } else if (c >= 'a' && c <= 'f') {
      v = c - 'a' + 10;
    } else if (c == '\r' || c == '\n' || c == ' ' || c == '\b') {
      continue;
    } else {
      return false;
    }
    if (high < 0) {
      high = v;
    } else {
      bytes.push_back(static_cast<uint8_t>(high << 4 | v));
      high = -1;
    }
  }
  // An odd count of digits fails. On failure, bytes keeps what was decoded before the bad
  // character.
  return high < 0;
}

void RegisterObjectTextClasses() {
  RegisterClass(TXObjectComponent::StaticClass());
}

}  // namespace velmora
