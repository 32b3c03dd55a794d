/*
 * Holds a block of bytes with its data class, file name, version, size and time stamp, and
 * persists it through declared class properties. It can load the bytes from another stream object,
 * from a stream or from a file. Each load clears the object first, and on failure clears it again
 * and records an error, so no half-loaded state remains. A custom-size variant adds a width and
 * height. A collection item and a component each own one stream object and forward clearing, the
 * Stored flag and assignment to it.
 */
#include "store/StreamObject.h"

#include <exception>
#include <filesystem>
#include <system_error>

#include "core/ErrorState.h"
#include "core/Text.h"
#include "store/HelperStreams.h"

namespace velmora {

const ClassInfo& TXStreamObject::StaticClass() {
  // Built once on first call. With Stored set and data present, only one of the two binary
  // properties is written, chosen by Compressed. An empty or unstored object writes neither.
  static const ClassInfo info =
      DeclareClass<TXStreamObject, TXLocalizedPersistent>("TXStreamObject")
          .Property("Name", &TXStreamObject::Name)
          .Property("Compressed", &TXStreamObject::Compressed)
          .Default(0)
          .Property("DataClass", &TXStreamObject::DataClass)
          .Property("FileName", &TXStreamObject::FileName)
          .Property("Version", &TXStreamObject::Version)
          .Property("Size", &TXStreamObject::Size)
          .Property("TimeStamp", &TXStreamObject::TimeStamp)
          .Binary(
              "Data",
              [](const TXStreamObject& o) { return o.stored_ && !o.IsEmpty() && !o.Compressed; },
              [](const TXStreamObject& o) {
                return std::vector<uint8_t>(o.data_.Bytes().begin(), o.data_.Bytes().end());
              },
              [](TXStreamObject& o, std::span<const uint8_t> bytes) {
                // Only the bytes are replaced here; Size and DataClass arrive through their own
                // properties.
                o.data_ = TMemoryStream(bytes);
              })
          .Binary(
              "CData",
              [](const TXStreamObject& o) { return o.stored_ && !o.IsEmpty() && o.Compressed; },
              [](const TXStreamObject& o) { return ZCompress(o.data_.Bytes()); },
              [](TXStreamObject& o, std::span<const uint8_t> bytes) {
                // What could be decompressed is kept, also from a damaged
                // stream; more than kMaxInMemoryPayload fails the decoding.
                const std::vector<uint8_t> plain = ZDecompress(bytes);
                o.data_ = TMemoryStream(plain);
              })
          .Build();
  return info;
}

void TXStreamObject::ClearData() {
  // The base part is cleared first. Compressed and the Stored flag are not touched, so a cleared
  // object keeps how it will be persisted.
  TXLocalizedPersistent::ClearData();
  DataClass.clear();
  data_.Clear();
  FileName.clear();
  Version.clear();
  Size = 0;
  TimeStamp = {};
}

bool TXStreamObject::AssignFrom(const TObject* source) {
  // Copies only from another stream object, never from itself. The base class then assigns its own
  // part for every source, and its result is returned.
  if (const auto* src = dynamic_cast<const TXStreamObject*>(source); src && src != this) {
    DataClass = src->DataClass;
    data_ = TMemoryStream(src->data_.Bytes());
    FileName = src->FileName;
    Version = src->Version;
    TimeStamp = src->TimeStamp;
    Compressed = src->Compressed;
    // Taken from the copied bytes rather than from src->Size, so Size always matches data_.
    Size = data_.Size();
  }
  return TXLocalizedPersistent::AssignFrom(source);
}

bool TXStreamObject::LoadFromObject(const TObject* source) {
  // Cleared before the type check, so a source of another type leaves this object empty and false
  // is returned.
  Clear();
  if (!dynamic_cast<const TXStreamObject*>(source)) return false;
  Assign(source);
  return true;
}

bool TXStreamObject::LoadFromStream(const std::string& dataClass, TStream& stream) {
  ClearError();
  Clear();
  try {
    // DataClass is set before reading. A throw clears the object again so no class name or partial
    // data remains, and the exception text becomes a ReadFailed error.
    DataClass = dataClass;
    data_.LoadFromStream(stream);
    Size = data_.Size();
    return true;
  } catch (const std::exception& e) {
    Clear();
    SetError(errc::ReadFailed, 0, e.what());
    return false;
  }
}

// The second parameter is not used.
bool TXStreamObject::LoadFromFile(const std::string& fileName, bool) {
  ClearError();
  Clear();
  std::error_code ec;
  // A filesystem error during the check also counts as missing, because exists with an error code
  // returns false then.
  if (!std::filesystem::exists(fileName, ec)) {
    SetError(errc::FileMissing, 0, fileName);
    return false;
  }
  try {
    TFileStream file(fileName, TFileMode::fmOpenRead);
    data_.LoadFromStream(file);
    // Set only after the bytes were read. For example, "Scan.PNG" gives ".png", and a name with no
    // extension gives an empty DataClass.
    DataClass = LowerCase(std::filesystem::path(fileName).extension().string());
    FileName = fileName;
    Size = data_.Size();
    return true;
  } catch (const EFileStreamError& e) {
    Clear();
    SetError(errc::ReadFailed, e.SysError(), e.what());
  } catch (const std::exception& e) {
    Clear();
    SetError(errc::ReadFailed, 0, fileName + ": " + e.what());
  }
  return false;
}

void TXStreamObject::ReadData(TStream& stream) {
  // Size is not changed here.
  data_.LoadFromStream(stream);
}

void TXStreamObject::WriteData(TStream& stream) const {
  // Only the raw bytes are written, not Size, DataClass or the other fields.
  stream.WriteBuffer(data_.Bytes().data(), static_cast<int64_t>(data_.Bytes().size()));
}

const ClassInfo& TXCustomSizeStreamObject::StaticClass() {
  static const ClassInfo info =
      DeclareClass<TXCustomSizeStreamObject, TXStreamObject>("TXCustomSizeStreamObject")
          .Property("Width", &TXCustomSizeStreamObject::Width)
          .Property("Height", &TXCustomSizeStreamObject::Height)
          .Build();
  return info;
}

void TXCustomSizeStreamObject::ClearData() {
  TXStreamObject::ClearData();
  Width = 0;
  Height = 0;
}

bool TXCustomSizeStreamObject::AssignFrom(const TObject* source) {
  // Width and Height come only from a custom-size source. A plain stream object source still gives
  // its stream data through the base.
  if (const auto* src = dynamic_cast<const TXCustomSizeStreamObject*>(source)) {
    Width = src->Width;
    Height = src->Height;
  }
  return TXStreamObject::AssignFrom(source);
}

const ClassInfo& TXCustomStreamItem::StaticClass() {
  static const ClassInfo info =
      DeclareClass<TXCustomStreamItem, TXLocalizedCollectionItem>("TXCustomStreamItem")
          .Property("Name", &TXCustomStreamItem::Name)
          .Build();
  return info;
}

// The item owns its stream object from construction, so data_ is never null for Stream() and the
// forwarding methods.
TXCustomStreamItem::TXCustomStreamItem() : data_(New<TXStreamObject>()) {}

void TXCustomStreamItem::ClearData() {
  TXLocalizedCollectionItem::ClearData();
  data_->Clear();
}

void TXCustomStreamItem::SetStored(bool stored) {
  TXLocalizedCollectionItem::SetStored(stored);
  // The owned object follows the item's flag, so its Data or CData property is written only when
  // the item is stored.
  data_->SetStored(stored);
}

bool TXCustomStreamItem::AssignFrom(const TObject* source) {
  if (const auto* item = dynamic_cast<const TXCustomStreamItem*>(source)) {
    if (item != this) data_->Assign(item->data_.get());
  } else if (const auto* obj = dynamic_cast<const TXStreamObject*>(source)) {
    data_->Assign(obj);
  }
  // The base part is assigned for every source kind, matched or not.
  return TXLocalizedCollectionItem::AssignFrom(source);
}

const ClassInfo& TXStreamItem::StaticClass() {
  static const ClassInfo info = DeclareClass<TXStreamItem, TXCustomStreamItem>("TXStreamItem")
                                    .Property("Data", &TXStreamItem::data_)
                                    .Build();
  return info;
}

const ClassInfo& TXStreamBox::StaticClass() {
  static const ClassInfo info = DeclareClass<TXStreamBox, TXComponent>("TXStreamBox")
                                    .Property("Data", &TXStreamBox::data_)
                                    .Build();
  return info;
}

TXStreamBox::TXStreamBox(TComponent* owner) : TXComponent(owner), data_(New<TXStreamObject>()) {}

bool TXStreamBox::AssignFrom(const TObject* source) {
  // Only a stream box is taken. Returning false makes Assign fall back to the component base. For
  // a box, the base AssignFrom is not called, so only the stream object is copied.
  const auto* box = dynamic_cast<const TXStreamBox*>(source);
  if (!box) return false;
  if (box != this) data_->Assign(box->data_.get());
  return true;
}

void TXStreamBox::Assign(const TObject* source) {
  if (!AssignFrom(source)) TXComponent::Assign(source);
}

void RegisterStreamObjectClasses() {
  for (const ClassInfo* c :
       {&TXStreamObject::StaticClass(), &TXCustomSizeStreamObject::StaticClass(),
        &TXStreamItem::StaticClass(), &TXStreamBox::StaticClass()}) {
    // Each StaticClass call builds its class info on first use, so registration never sees a
    // half-built entry.
    RegisterClass(*c);
  }
}

}  // namespace velmora
