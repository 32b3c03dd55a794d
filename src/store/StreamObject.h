#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/ClassInfo.h"
#include "core/Collection.h"
#include "core/Component.h"
#include "core/Persistent.h"
#include "store/Stream.h"

namespace velmora {

// A block of bytes with its data class (a lower-case file extension with its
// dot), version, size and time stamp. The bytes are persisted through the
// binary properties "Data" (as they are) or "CData" (one zlib stream), as
// `Compressed` says, while the Stored flag is set.
class TXStreamObject : public TXLocalizedPersistent {
  VELMORA_CLASS(TXStreamObject)
 public:
  bool Compressed = false;
  std::string DataClass;
  std::string FileName;
  std::string Version;
  int64_t Size = 0;
  TDateTime TimeStamp;

  TMemoryStream& DataStream() { return data_; }
  const TMemoryStream& DataStream() const { return data_; }
  bool Stored() const { return stored_; }
  virtual void SetStored(bool stored) { stored_ = stored; }

  void ClearData() override;
  bool IsEmpty() const override { return data_.Bytes().empty(); }
  bool AssignFrom(const TObject* source) override;

  // Succeeds, by assigning, only when `source` is a stream object.
  bool LoadFromObject(const TObject* source);
  // The whole of `stream` from its start. False (and cleared) on failure.
  bool LoadFromStream(const std::string& dataClass, TStream& stream);
  // The file's bytes; DataClass becomes its extension in lower case. False
  // (and cleared) on failure, with error 31 (missing) or 44 naming the file.
  bool LoadFromFile(const std::string& fileName, bool hook = false);
  // Replaces the data with the stream's bytes (from its start).
  void ReadData(TStream& stream);
  // Appends the data to the stream at its position.
  void WriteData(TStream& stream) const;

 private:
  TMemoryStream data_;
  bool stored_ = true;
};

class TXCustomSizeStreamObject : public TXStreamObject {
  VELMORA_CLASS(TXCustomSizeStreamObject)
 public:
  int32_t Width = 0;
  int32_t Height = 0;

  void ClearData() override;
  bool AssignFrom(const TObject* source) override;
};

// A collection item that owns one stream object.
class TXCustomStreamItem : public TXLocalizedCollectionItem {
  VELMORA_CLASS(TXCustomStreamItem)
 public:
  TXCustomStreamItem();
  TXStreamObject& Stream() const { return *data_; }

  void ClearData() override;
  bool IsEmpty() const override { return data_->IsEmpty(); }
  void SetStored(bool stored) override;
  // A stream item source gives its stream object; a stream object is taken directly.
  bool AssignFrom(const TObject* source) override;

 protected:
  std::unique_ptr<TXStreamObject> data_;
};

// Publishes its stream object as `Data`.
class TXStreamItem : public TXCustomStreamItem {
  VELMORA_CLASS(TXStreamItem)
};

template <class T>
using TXStreamCollection = TXLocalizedCollection<T>;

// Carries binary data inside a window or data-module definition.
class TXStreamBox : public TXComponent {
  VELMORA_CLASS(TXStreamBox)
 public:
  explicit TXStreamBox(TComponent* owner = nullptr);
  TXStreamObject& Data() const { return *data_; }
  bool AssignFrom(const TObject* source) override;
  void Assign(const TObject* source) override;

 private:
  std::unique_ptr<TXStreamObject> data_;
};

void RegisterStreamObjectClasses();

}  // namespace velmora
