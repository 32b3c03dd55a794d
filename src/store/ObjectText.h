#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/Collection.h"
#include "core/Component.h"

namespace velmora {

class TStream;
class TObjectList;
class TXObjectList;

// Both kinds of owning object list (TObjectList and its descendants, the
// sorted TXObjectList) seen through one face.
class ObjectListView {
 public:
  // None when `obj` is not an object list.
  static std::optional<ObjectListView> Of(TObject& obj);
  int32_t Count() const;
  // The class every element must inherit from; none: any class.
  const ClassInfo* ElementClass() const;
  // Whether `cls` may be an element; when not, records error 44 naming both
  // classes (keep-first, nothing raised).
  bool Accepts(const ClassInfo& cls) const;
  TObject* Items(int32_t index) const;
  int32_t IndexOf(const TObject* obj) const;
  // Answers the element's index; a sorted list may keep an equal element it
  // holds instead (and free the new one).
  int32_t Add(std::unique_ptr<TObject> obj) const;
  void Delete(int32_t index) const;
  void Clear() const;

 private:
  ObjectListView(TObjectList* plain, TXObjectList* sorted) : plain_(plain), sorted_(sorted) {}
  TObjectList* plain_;
  TXObjectList* sorted_;
};

// Carries an object together with its class name, so that a reader can create
// an object of the right class before filling it. Encoded as an XML document:
//   <?xml version="1.0" encoding="UTF-8"?>CR LF
//   <objects><o name=""><p name="ObjClassName">..</p><o name="Obj">..</o></o></objects>CR LF
class TXObjectComponent : public TXComponent {
  VELMORA_CLASS(TXObjectComponent)
 public:
  using TXComponent::TXComponent;

  TObject* GetObj() const { return obj_; }
  std::string GetObjClassName() const { return objClassName_; }
  const ClassInfo* GetObjClass() const { return objClass_; }
  bool Loading() const { return loading_; }

  // Wraps `obj` (borrowed); the class name and class follow from it.
  void SetObj(TObject* obj);
  // Ignored while loading or when unchanged; otherwise forgets the object and
  // looks the class up among the registered classes (none when unknown).
  void SetObjClassName(const std::string& name);
  void SetObjClass(const ClassInfo* cls);
  // Wraps `obj` as the object to fill: decoding reads into it, creates nothing.
  void Supply(TObject* obj);
  // Hands over an object that decoding created; none when the object was
  // supplied or nothing was decoded.
  std::unique_ptr<TObject> TakeObj();

  // Empties `stream` and writes the document; failure is error 45. The legacy
  // textual component form is not written by this system (error 45).
  bool Encode(TStream& stream, bool legacy, bool raise);
  bool EncodeText(std::string& out, bool legacy, bool raise);
  // Reads into the supplied object, or into a new object of `cls`; failure is
  // error 44 and leaves no object. An empty payload succeeds untouched. A
  // list element whose class the list does not take is left out, error 44
  // is recorded, and the rest of the document is read (the answer is true).
  bool DecodeInto(TStream& stream, const ClassInfo* cls, bool raise);
  bool DecodeIntoText(std::string_view payload, const ClassInfo* cls, bool raise);
  // Creates an object of the class named in the payload and reads it.
  bool DecodeNew(TStream& stream, bool raise);
  bool DecodeNewText(std::string_view payload, bool raise);
  // Adds an item to `collection` and reads it; on failure the item is deleted.
  bool DecodeCollectionItem(TCollection& collection, TStream& stream, bool raise);
  bool DecodeCollectionItemText(TCollection& collection, std::string_view payload, bool raise);

 private:
  void Forget();
  bool Fail(int32_t code, const std::string& why, bool raise);
  // The whole stream as text; a read failure is error 44 and leaves no object.
  bool ReadPayload(TStream& stream, std::string& payload, bool raise);

  TObject* obj_ = nullptr;
  std::unique_ptr<TObject> owned_;
  std::string objClassName_;
  const ClassInfo* objClass_ = nullptr;
  bool loading_ = false;
  bool supplied_ = false;
};

// Decodes a payload into a new object of the class it names; none on failure
// (error 44).
std::unique_ptr<TObject> ReadObject(TStream& stream, bool raise);
std::unique_ptr<TObject> ReadObjectText(std::string_view payload, bool raise);
// Wraps `obj` and encodes it into `stream`.
bool WriteObject(const TObject& obj, TStream& stream, bool legacy, bool raise);
bool WriteObjectText(const TObject& obj, std::string& out, bool legacy, bool raise);

// The class name a payload names (the textual component form or the XML
// document); empty when there is none.
std::string PayloadClassName(std::string_view payload);

// Binary properties as text: upper-case hexadecimal, 64 digits per line,
// lines separated by CR LF.
std::string BytesToHexLines(std::span<const uint8_t> bytes);
// Skips CR, LF, space and backspace; false on any other non-digit or an odd
// number of digits.
bool HexLinesToBytes(std::string_view text, std::vector<uint8_t>& bytes);

// Registers the classes of the object text for creation by name.
void RegisterObjectTextClasses();

}  // namespace velmora
