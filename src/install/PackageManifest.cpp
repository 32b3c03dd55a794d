/*
 * Reads a package manifest, an XML file whose root is `<package>`, into a script and the list of
 * files its file items take their bytes from. Each element is first checked against the published
 * properties of the object it fills. The element is then copied into an object text wrapper and
 * handed to the object text reader. Any problem throws EManifestError, prefixed with "FILE:LINE:
 * ", and the line number is worked out from the manifest text only when an error is reported.
 */
#include "install/PackageManifest.h"

#include <pugixml.hpp>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>

#include "core/Collection.h"
#include "core/ErrorState.h"
#include "core/Text.h"
#include "store/ObjectText.h"
#include "store/StreamObject.h"

namespace velmora {
namespace fs = std::filesystem;
namespace {

// Joins only text and CDATA children, so comments and nested elements are ignored:
// `<p>ab<!--x-->cd</p>` gives "ab" + "cd" = "abcd".
std::string ElementText(pugi::xml_node node) {
  std::string text;
  for (pugi::xml_node c : node.children()) {
    if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) text += c.value();
  }
  return text;
}

// from_chars rejects a leading '+', so one is dropped first, and the whole trimmed text must be
// consumed: " +12 " passes, "12abc" and "" fail.
template <class T>
bool IsNumber(std::string_view text) {
  text = Trim(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  T value{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return !text.empty() && ec == std::errc() && end == text.data() + text.size();
}

// Parses into int64 before the range check, so text beyond int64 fails with out-of-range; for
// UInt32, "4294967296" parses but exceeds hi and fails.
bool IntegerFits(std::string_view text, int64_t lo, int64_t hi) {
  text = Trim(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return !text.empty() && ec == std::errc() && end == text.data() + text.size() && value >= lo &&
         value <= hi;
}

// Accepts "[a, b]" when each trimmed name is known to the enumeration; "[]" and "[ ]" pass because
// the loop never runs.
bool IsSetText(const EnumInfo& info, std::string_view text) {
  text = Trim(text);
  if (text.size() < 2 || text.front() != '[' || text.back() != ']') return false;
  text = Trim(text.substr(1, text.size() - 2));
  while (!text.empty()) {
    const size_t comma = text.find(',');
    if (!info.ValueOf(Trim(text.substr(0, comma)))) return false;
    if (comma == std::string_view::npos) break;
    text = text.substr(comma + 1);
  }
  return true;
}

// Reads a manifest: checks it against the classes' published properties and
// hands each object to the object text reader.
class TXManifestReader {
 public:
  TXManifestReader(std::string fileName, std::vector<std::string> sourceDirs)
      : fileName_(std::move(fileName)), sourceDirs_(std::move(sourceDirs)) {
    // The manifest's own folder goes last, so the directories given by the caller are tried first,
    // in their order.
    sourceDirs_.push_back(fs::absolute(fs::path(fileName_)).parent_path().string());
  }

  TXPackageManifest Read() {
    std::error_code ec;
    // With the error_code overload, a path that cannot be examined counts as missing instead of
    // throwing.
    if (!fs::is_regular_file(fileName_, ec)) throw EManifestError(fileName_ + ": no such file");
    const pugi::xml_parse_result parsed =
        doc_.load_file(fileName_.c_str(), pugi::parse_default | pugi::parse_ws_pcdata_single);
    if (!parsed) {
      // Stored so that Where(doc_) can place the parse error at a line.
      offset_ = parsed.offset;
      throw EManifestError(Where(doc_) + parsed.description());
    }
    const pugi::xml_node root = doc_.document_element();
    if (std::string_view(root.name()) != "package")
      Fail(root, "the root element must be <package>, not <" + std::string(root.name()) + ">");

    TXPackageManifest manifest;
    manifest.Script = New<TXInstall>();
    // The root is checked with isRoot set, so its `<i>` children are skipped here and checked one
    // by one by MakeItem below.
    CheckObject(root, *manifest.Script, true);
    Decode(root, "TXInstall", manifest.Script.get());
    if (pugi::xml_node image = TopImageNode(root)) {
      manifest.TopImagePath = FindSource(image, image.attribute("source").value());
    }
    for (pugi::xml_node item : root.children("i")) {
      std::unique_ptr<TXUICustomItem> made = MakeItem(item);
      // The script takes ownership; the returned pointer stays valid for the TXPackageSource built
      // from it.
      TXUICustomItem* added = manifest.Script->Add(std::move(made));
      if (auto* file = dynamic_cast<TXUIFileItem*>(added)) {
        TXPackageSource source;
        source.Item = file;
        source.Path = FindSource(item, item.attribute("source").value());
        const pugi::xml_node data = item.find_child_by_attribute("o", "name", "Data");
        // True only when the item has an `<o name="Data">` with a `<p name="Version">` child,
        // whatever its value.
        source.VersionGiven = data && data.find_child_by_attribute("p", "name", "Version");
        source.TimeStampGiven = data && data.find_child_by_attribute("p", "name", "TimeStamp");
        manifest.Sources.push_back(std::move(source));
      }
    }
    // Runs once, after every item has been added.
    manifest.Script->SplitItems();
    return manifest;
  }

 private:
  [[noreturn]] void Fail(pugi::xml_node node, const std::string& what) {
    throw EManifestError(Where(node) + what);
  }

  // "FILE:LINE: " of a node (or of the parse error's offset).
  std::string Where(pugi::xml_node node) {
    // The document node itself, or a null node, has no offset of its own, so the parse error
    // offset is used; it stays -1 when there was none, and the message then names only the file.
    const ptrdiff_t offset = node && node != doc_ ? node.offset_debug() : offset_;
    if (offset < 0) return fileName_ + ": ";
    // The file is read once and cached, only when an error needs a line number.
    if (text_.empty()) {
      std::ifstream in(fileName_, std::ios::binary);
      std::ostringstream all;
      all << in.rdbuf();
      text_ = all.str();
    }
    const auto upTo = text_.begin() + std::min<ptrdiff_t>(offset, std::ssize(text_));
    // The line is 1 plus the newlines before the offset; an offset past the end is clamped to the
    // text size.
    return fileName_ + ":" + std::to_string(1 + std::count(text_.begin(), upTo, '\n')) + ": ";
  }

  static pugi::xml_node TopImageNode(pugi::xml_node root) {
    const pugi::xml_node design = root.find_child_by_attribute("o", "name", "Design");
    const pugi::xml_node image =
        design ? design.find_child_by_attribute("o", "name", "TopImage") : pugi::xml_node();
    // Design.TopImage counts only when it has a source attribute; otherwise TopImagePath stays
    // empty.
    return image && image.attribute("source") ? image : pugi::xml_node();
  }

  // For "a.bin" with dirs ["x", "/m"], this tries x/a.bin, then /m/a.bin, and otherwise fails,
  // listing "x, /m". An absolute name must itself be a regular file.
  std::string FindSource(pugi::xml_node node, std::string_view name) {
    if (Trim(name).empty()) Fail(node, "the source attribute is empty");
    std::error_code ec;
    const fs::path given(name);
    if (given.is_absolute()) {
      if (fs::is_regular_file(given, ec)) return given.string();
      Fail(node, "source " + given.string() + " is not a file");
    }
    std::string looked;
    for (const std::string& dir : sourceDirs_) {
      const fs::path candidate = fs::path(dir) / given;
      if (fs::is_regular_file(candidate, ec)) return candidate.string();
      looked += (looked.empty() ? "" : ", ") + dir;
    }
    Fail(node, "source " + given.string() + " not found (looked in " + looked + ")");
  }

  // Checks the element's children against the object's class: every name
  // must be a published property of the kind the element says, and every
  // value must convert.
  void CheckObject(pugi::xml_node element, TObject& obj, bool isRoot) {
    // Recurses through `<o>` and `<i>` children, so every nested object is checked against its own
    // class.
    const ClassInfo& cls = obj.GetClass();
    for (pugi::xml_node child : element.children()) {
      // Comments and processing instructions are skipped; only non-blank loose text is an error.
      if (child.type() != pugi::node_element) {
        if (child.type() == pugi::node_pcdata && !Trim(child.value()).empty())
          Fail(child, "text outside a <p> element");
        continue;
      }
      const std::string_view kind = child.name();
      const std::string name = child.attribute("name").value();
      if (kind == "i") {
        if (isRoot) continue;  // the items, read one by one
        // Each nested item is checked against a fresh instance of the collection's item class.
        // That instance is discarded once the check is done.
        auto* collection = dynamic_cast<TCollection*>(&obj);
        if (!collection) Fail(child, cls.Name() + " holds no list of items");
        std::unique_ptr<TObject> item = collection->ItemClass().Create();
        if (!item) Fail(child, "cannot make an item of " + collection->ItemClass().Name());
        CheckObject(child, *item, false);
        continue;
      }
      if (kind != "p" && kind != "o")
        Fail(child, "unknown element <" + std::string(kind) + "> (expected p, o or i)");
      if (name.empty()) Fail(child, "<" + std::string(kind) + "> without a name");
      const PropertyInfo* p = cls.FindProperty(name);
      if (kind == "o") {
        TObject* nested = p ? p->ObjectOf(obj) : nullptr;
        if (!nested) Fail(child, cls.Name() + " has no object property " + name);
        // Only stream objects take a source, and only as properties of the design object class.
        if (child.attribute("source") && !dynamic_cast<TXStreamObject*>(nested))
          Fail(child, name + " takes no source file");
        if (child.attribute("source") && &cls != &TXUIDesignObject::StaticClass())
          Fail(child, "only Design.TopImage takes a source file");
        CheckObject(child, *nested, false);
        continue;
      }
      // A name that is not a published property may still be a binary property, matched with
      // SameText. Its hex text is converted only to prove it is valid, and the bytes are thrown
      // away.
      if (!p) {
        const auto binaries = cls.BinaryProperties();
        const bool binary = std::any_of(binaries.begin(), binaries.end(),
                                        [&](const auto* b) { return SameText(b->Name, name); });
        if (!binary) Fail(child, cls.Name() + " has no property " + name);
        std::vector<uint8_t> bytes;
        if (!HexLinesToBytes(ElementText(child), bytes))
          Fail(child, name + " is not hexadecimal data");
        continue;
      }
      CheckValue(child, *p, ElementText(child));
    }
  }

  void CheckValue(pugi::xml_node node, const PropertyInfo& p, const std::string& text) {
    bool ok = true;
    std::string expected;
    // Int64 uses IsNumber, since int64's own range is the limit. Bool and Enum are both checked by
    // name through the enumeration.
    switch (p.Kind()) {
      case PropertyKind::Int32:
        ok = IntegerFits(text, std::numeric_limits<int32_t>::min(),
                         std::numeric_limits<int32_t>::max());
        expected = "a whole number";
        break;
      case PropertyKind::UInt32:
        ok = IntegerFits(text, 0, std::numeric_limits<uint32_t>::max());
        expected = "a whole number from 0 to 4294967295";
        break;
      case PropertyKind::UInt8:
        ok = IntegerFits(text, 0, 255);
        expected = "a whole number from 0 to 255";
        break;
      case PropertyKind::Int64:
        ok = IsNumber<int64_t>(text);
        expected = "a whole number";
        break;
      case PropertyKind::Bool:
      case PropertyKind::Enum:
        ok = p.Enum()->ValueOf(Trim(text)).has_value();
        expected = "one of";
        for (size_t i = 0; i < p.Enum()->Count(); ++i)
          expected += std::string(" ") + std::string(p.Enum()->NameOf(static_cast<int64_t>(i)));
        break;
      case PropertyKind::Set:
        ok = IsSetText(*p.Enum(), text);
        expected = "a set such as [" + std::string(p.Enum()->NameOf(0)) + "]";
        break;
      case PropertyKind::Float:
      case PropertyKind::DateTime:
        ok = IsNumber<double>(text);
        // from_chars ignores the locale, so "1,5" fails wherever the program runs.
        expected = "a number with \".\" as decimal separator";
        break;
      case PropertyKind::String:
      case PropertyKind::StringList:
        break;
      case PropertyKind::Object:
      case PropertyKind::Stream:
        // Object and stream properties must be written as `<o>`; a `<p>` naming one always fails.
        Fail(node, p.Name() + " is an object: write it as <o name=\"" + p.Name() + "\">");
    }
    if (!ok) Fail(node, p.Name() + " \"" + text + "\" is not " + expected);
  }

  // Wraps the element's properties as object text of class `className` and
  // reads it into `into` (or into a new object when none).
  std::unique_ptr<TObject> Decode(pugi::xml_node element, const std::string& className,
                                  TObject* into) {
    // Builds `<objects><o name=""><p name="ObjClassName">class</p><o
    // name="Obj">…children…</o></o></objects>`, the shape the object text reader expects.
    pugi::xml_document wrapped;
    pugi::xml_node o = wrapped.append_child("objects").append_child("o");
    o.append_attribute("name").set_value("");
    pugi::xml_node cls = o.append_child("p");
    cls.append_attribute("name").set_value("ObjClassName");
    cls.text().set(className.c_str());
    pugi::xml_node obj = o.append_child("o");
    obj.append_attribute("name").set_value("Obj");
    for (pugi::xml_node child : element.children()) {
      // `<i>` children are left out only when decoding into an existing script, because MakeItem
      // builds and adds those items itself.
      if (std::string_view(child.name()) == "i" && into) continue;
      obj.append_copy(child);
    }
    std::ostringstream text;
    // Raw output adds no indentation that would become part of text values.
    wrapped.save(text, "", pugi::format_raw);
    // Cleared so that LastErrorText describes this decode only.
    ClearError();
    if (into) {
      TXObjectComponent wrapper;
      wrapper.Supply(into);
      // The wrapper is given `into`, so the text fills the existing object, and nullptr is
      // returned.
      if (!wrapper.DecodeIntoText(text.str(), nullptr, false))
        Fail(element, "cannot read " + className + ": " + LastErrorText());
      return nullptr;
    }
    std::unique_ptr<TObject> made = ReadObjectText(text.str(), false);
    if (!made) Fail(element, "cannot read " + className + ": " + LastErrorText());
    return made;
  }

  std::unique_ptr<TXUICustomItem> MakeItem(pugi::xml_node item) {
    const std::string type = item.attribute("type").value();
    if (type.empty()) Fail(item, "an item needs a type attribute (its class)");
    const ClassInfo* cls = FindClass(type);
    // The type must name a class that can be created and that derives from TXUICustomItem.
    if (!cls || !cls->InheritsFrom(TXUICustomItem::StaticClass()) || !cls->CanCreate())
      Fail(item, "unknown item class " + type);
    // File items must have a source, and all other items must not.
    const bool isFile = cls->InheritsFrom(TXUIFileItem::StaticClass());
    if (isFile && !item.attribute("source")) Fail(item, type + " needs a source file");
    if (!isFile && item.attribute("source")) Fail(item, type + " takes no source file");
    // The probe instance is used only for checking; the item that is kept is the one made by
    // Decode.
    std::unique_ptr<TObject> probe = cls->Create();
    CheckObject(item, *probe, false);
    std::unique_ptr<TObject> made = Decode(item, cls->Name(), nullptr);
    auto* typed = dynamic_cast<TXUICustomItem*>(made.get());
    if (!typed) Fail(item, "cannot make an item of class " + type);
    // Ownership is released and taken again as the derived pointer, which the dynamic_cast has
    // just shown points into the same object.
    made.release();
    return std::unique_ptr<TXUICustomItem>(typed);
  }

  std::string fileName_;
  std::vector<std::string> sourceDirs_;
  pugi::xml_document doc_;
  // A value of -1 means no parse error offset has been recorded.
  ptrdiff_t offset_ = -1;
  // The manifest text, filled on the first call to Where.
  std::string text_;
};

}  // namespace

TXPackageManifest ReadPackageManifest(const std::string& fileName,
                                      const std::vector<std::string>& sourceDirs) {
  // A new reader is made for each call, so no state is carried from one manifest to the next.
  return TXManifestReader(fileName, sourceDirs).Read();
}

}  // namespace velmora
