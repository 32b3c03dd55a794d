#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/ErrorState.h"
#include "store/DataIndex.h"
#include "store/XStream.h"

namespace velmora {

class TXFiler;

// The eight integers given to Prepare; kept for descendants.
struct TXFilerOptions {
  std::array<int32_t, 8> Values{};
};

// A set of small option numbers (0 to 31).
class TXOptionSet {
 public:
  constexpr TXOptionSet() = default;
  constexpr TXOptionSet(std::initializer_list<int> bits) {
    for (int b : bits)
      Include(b);
  }
  constexpr bool Has(int bit) const { return bit >= 0 && bit < 32 && (bits_ >> bit & 1u) != 0; }
  constexpr void Include(int bit) {
    if (bit >= 0 && bit < 32) bits_ |= 1u << bit;
  }
  constexpr void Exclude(int bit) {
    if (bit >= 0 && bit < 32) bits_ &= ~(1u << bit);
  }
  constexpr bool operator==(const TXOptionSet&) const = default;

 private:
  uint32_t bits_ = 0;
};

// Load options: 1 the group's object, 2 its data index payloads, 4 each item's.
// Save options: 1 the object block, 2 the object's data index, 3 the value the
// object's IXDataStorable is told, 4 each item's data index, 5 the value each
// item's IXDataStorable is told.
enum : int {
  foObject = 1,
  foObjectIndex = 2,
  foObjectStoring = 3,
  foItemIndex = 4,
  foItemStoring = 5,
};

// Maps one root object and its items onto one named container group.
class TXFilerGroup : public TXPersistent {
  VELMORA_CLASS(TXFilerGroup)
 public:
  std::string Name;  // the container group (at most 50 bytes are stored)
  TXFiler* Filer = nullptr;
  TObject* Object = nullptr;  // borrowed; may be none
  TObject* Items = nullptr;   // borrowed collection or object list; may be none
  TXOptionSet LoadOptions{1, 2, 3, 4};
  TXOptionSet SaveOptions{1, 3, 5};
  TXStrings Filter;  // when not empty, only items whose XFilter is listed are loaded
  int32_t Param1 = 0;
  int32_t Param2 = 0;

  // After a payload was read, before it is decoded; false fails the load.
  virtual bool AfterReadPayload(TStream&) { return true; }
  // After an object was encoded, before it is written; false fails the save.
  virtual bool BeforeWritePayload(TStream&) { return true; }
  virtual void ClearGroup() {}
  virtual bool BeforeLoadObject() { return true; }
  // Its answer is the result of loading the object.
  virtual bool AfterLoadObject() { return true; }
  virtual bool PrepareObjectIndex() { return true; }
  virtual bool AfterLoadItem(TObject&) { return true; }
  virtual bool PrepareItemIndex(TObject&) { return true; }
  // Its answer is the group's result.
  virtual bool AfterLoadGroup() { return true; }
  virtual bool BeforeSaveGroup(int32_t) { return true; }
};

// A filer group stored in an XStream container: an object block (kind 3)
// with the object, its data index and the index's payloads, then one item
// block per element of Items with its XFilter, the element, its data index and
// the index's payloads.
class TXRStreamFilerGroup : public TXFilerGroup {
  VELMORA_CLASS(TXRStreamFilerGroup)
 public:
  TXRStreamFilerGroup();

  int32_t ObjectBlockKind = 3;
  int32_t ItemBlockKind = 4;
  int32_t ObjectFixedRecords = 2;
  int32_t ItemFixedRecords = 3;
  // Records of the block being written or last read.
  int32_t RecordCount = 0;
  TXDataIndex& Index() const { return *index_; }

  bool PrepareObjectIndex() override;
  bool PrepareItemIndex(TObject& item) override;

  // Binds the entries read for the object (or an item) to their data.
  virtual bool BindObjectIndex() { return true; }
  // Adds the object's (or an item's) entries before saving.
  virtual bool FillObjectIndex() { return true; }
  // Writes an entry that is bound to nothing the filer knows; by default an
  // empty text record, so that the block keeps its record count.
  virtual bool WriteObjectEntry(TXRStream& container, TXDataIndexItem& entry);
  virtual bool BindItemIndex(TObject&) { return true; }
  virtual bool FillItemIndex(TObject&) { return true; }
  virtual bool WriteItemEntry(TXRStream& container, TObject& item, TXDataIndexItem& entry);

  virtual bool LoadObjectEntries(TXRStream& container);
  virtual bool LoadObject(TXRStream& container);
  virtual bool SaveObjectEntries(TXRStream& container);
  virtual bool SaveObject(TXRStream& container);
  virtual bool LoadItemEntries(TXRStream& container, int32_t block, TObject& item);
  virtual bool SaveItemEntries(TXRStream& container, TObject& item);

  // Both throw EXError on a failure of the container or the object text.
  bool Load(TXRStream& container);
  bool Save(TXRStream& container);

 private:
  // Reads the data index of a block from `record`; throws on a failure.
  bool LoadIndex(TXRStream& container, int32_t block, int32_t record);
  void LoadBoundEntries(TXRStream& container, int32_t block);
  bool LoadItem(TXRStream& container, int32_t block);
  bool SaveEntries(TXRStream& container, TObject* item);
  bool SaveItem(TXRStream& container, TObject& item);

  std::unique_ptr<TXDataIndex> index_;
};

// The stream items of a stream collection: group "Streams", item blocks of
// kind 2, each TXStreamItem's data stored as its entry "Data".
class TXRStreamItemsFilerGroup : public TXRStreamFilerGroup {
  VELMORA_CLASS(TXRStreamItemsFilerGroup)
 public:
  TXRStreamItemsFilerGroup();
  bool FillItemIndex(TObject& item) override;
  bool BindItemIndex(TObject& item) override;
};

// Saves objects with their items into a container and loads them back.
// Every public operation answers false on failure, leaves the reason in the
// calling thread's error record and, with `raise`, throws EXError.
class TXFiler : public TXPersistent {
  VELMORA_CLASS(TXFiler)
 public:
  ~TXFiler() override;

  TObject* Root = nullptr;
  int32_t Mode = 0;
  TXFilerOptions Options;
  // 0 replace (every group's Items emptied first), 1 merge, 2 a format this
  // filer does not read (error 44).
  int32_t LoadMode = 0;
  int64_t BaseOffset = 0;

  virtual bool BeforeLoad() { return true; }
  virtual bool AfterLoad() { return true; }
  virtual bool BeforeSave() { return true; }
  virtual bool AfterSave() { return true; }

  // Stores the arguments and empties the group list; descendants add their groups.
  virtual void Prepare(TObject* root, int32_t mode, const TXFilerOptions& options);

  // The container as it is in the stream; LoadFromStreamDispatch applies LoadMode.
  virtual bool LoadFromStream(TStream& stream, bool raise = false, IXProgress* progress = nullptr);
  bool LoadFromStreamDispatch(TStream& stream, bool raise = false, IXProgress* progress = nullptr);
  // Both apply LoadMode.
  bool LoadFromBytes(std::string_view bytes, bool raise = false, IXProgress* progress = nullptr);
  bool LoadFromFile(const std::string& fileName, bool raise = false,
                    IXProgress* progress = nullptr);

  virtual bool SaveToStream(TStream& stream, bool raise = false, IXProgress* progress = nullptr);
  bool SaveToBytes(std::string& bytes, bool raise = false, IXProgress* progress = nullptr);
  // Writes a sibling temporary file and renames it over `fileName`, so a
  // failed save leaves the previous file as it was.
  bool SaveToFile(const std::string& fileName, bool raise = false, IXProgress* progress = nullptr);
  // Appends the groups to an existing container file (SaveToFile when missing).
  virtual bool AddToFile(const std::string& fileName, bool raise = false,
                         IXProgress* progress = nullptr);
  // Appends through append-open (SaveToFile when the file is missing).
  virtual bool AppendToFile(const std::string& fileName, bool raise = false,
                            IXProgress* progress = nullptr);

  // Every group's clear hook, then its Items emptied.
  void ClearItems();

  const std::vector<std::unique_ptr<TXFilerGroup>>& Groups() const { return groups_; }
  // Creates a group of class G for `items` and `object` and appends it.
  template <class G>
  G* AddFilerGroup(TObject* items, TObject* object, const std::string& name = {}) {
    auto group = New<G>();
    G* g = group.get();
    g->Filer = this;
    g->Items = items;
    g->Object = object;
    if (!name.empty()) g->Name = name;
    groups_.push_back(std::move(group));
    return g;
  }

  // Class-level conveniences: create the filer, Prepare, the before-hook,
  // load or save, the after-hook.
  template <class F>
  static bool LoadObject(TStream& stream, TObject* obj, bool raise = false,
                         IXProgress* progress = nullptr, const TXFilerOptions& options = {},
                         int32_t mode = 0) {
    auto filer = New<F>();
    filer->Prepare(obj, mode, options);
    return filer->RunLoad([&] { return filer->LoadFromStreamDispatch(stream, raise, progress); },
                          raise);
  }
  template <class F>
  static bool LoadObjectFromFile(const std::string& fileName, TObject* obj, bool raise = false,
                                 IXProgress* progress = nullptr, const TXFilerOptions& options = {},
                                 int32_t mode = 0) {
    auto filer = New<F>();
    filer->Prepare(obj, mode, options);
    return filer->RunLoad([&] { return filer->LoadFromFile(fileName, raise, progress); }, raise);
  }
  template <class F>
  static bool SaveObjectToFile(const std::string& fileName, TObject* obj, bool raise = false,
                               IXProgress* progress = nullptr, const TXFilerOptions& options = {},
                               int32_t mode = 0) {
    auto filer = New<F>();
    filer->Prepare(obj, mode, options);
    return filer->RunSave([&] { return filer->SaveToFile(fileName, raise, progress); }, raise);
  }

 protected:
  // Records `code` (unless an error is recorded) and throws when `raise`.
  static bool Fail(int32_t code, const std::string& why, bool raise);
  // Puts the file's name before the recorded reason, so that a caller several
  // levels up can tell which file failed; throws when `raise`.
  static bool FailWithFile(const std::string& fileName, bool raise);

 private:
  template <class Op>
  bool RunLoad(Op op, bool raise) {
    if (!BeforeLoad()) return Fail(errc::ReadFailed, "filer: loading was refused", raise);
    if (!op()) return false;
    return AfterLoad() || Fail(errc::ReadFailed, "filer: loading was not completed", raise);
  }
  template <class Op>
  bool RunSave(Op op, bool raise) {
    if (!BeforeSave()) return Fail(errc::WriteFailed, "filer: saving was refused", raise);
    if (!op()) return false;
    return AfterSave() || Fail(errc::WriteFailed, "filer: saving was not completed", raise);
  }

  std::vector<std::unique_ptr<TXFilerGroup>> groups_;
};

// The filer of XStream containers (TXQStream).
class TXRStreamFiler : public TXFiler {
  VELMORA_CLASS(TXRStreamFiler)
 public:
  // The container's file header must match; all zero and no name: any.
  TXStreamIdentity Identity{0, 0, 0, 0, 0, 0, {}};
  // Reject a container that has no end chunk (error 47).
  bool RequireEnd = false;

  virtual bool CheckIdentity(TXRStream& container);
  virtual void WriteIdentity(TXRStream& container);
  virtual bool LoadGroups(TXRStream& container, IXProgress* progress);
  virtual bool SaveGroups(TXRStream& container, IXProgress* progress);

  bool LoadFromStream(TStream& stream, bool raise = false, IXProgress* progress = nullptr) override;
  bool SaveToStream(TStream& stream, bool raise = false, IXProgress* progress = nullptr) override;
  bool AddToFile(const std::string& fileName, bool raise = false,
                 IXProgress* progress = nullptr) override;
  // Flushes the file before it reports success.
  bool AppendToFile(const std::string& fileName, bool raise = false,
                    IXProgress* progress = nullptr) override;
  // Appends the groups to the container in `stream` (created when the stream
  // holds nothing at the base offset). All groups become reachable at once,
  // or, when the append fails or is cut short, none.
  virtual bool AppendToStream(TStream& stream, bool raise = false, IXProgress* progress = nullptr);

 private:
  bool HasIdentity() const;
  bool SaveInto(TXRStream& container, bool raise, IXProgress* progress);
};

}  // namespace velmora
