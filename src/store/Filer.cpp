/*
 * Saves and loads object trees in a record container divided into named groups. TXFiler holds the
 * root, mode, options and groups. Its byte and file entry points clear the error state, open a
 * stream and call the virtual LoadFromStream or SaveToStream, which the base class only rejects.
 * TXRStreamFiler opens a TXQStream, checks or writes the identity and has each group load or save
 * its blocks in turn. A group writes an object block first, then one block per item. Each block
 * holds the payload, an optional data index and one record per index entry.
 */
#include "store/Filer.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "core/ErrorState.h"
#include "store/ObjectText.h"
#include "store/ReplacingFile.h"
#include "store/StreamObject.h"

namespace velmora {
namespace {

// Throws EXError after recording `code` (unless an error is already recorded).
[[noreturn]] void Raise(int32_t code, const std::string& why) {
  SetError(code, 0, why, true);
  throw EXError(code);  // not reached: SetError raises
}

void Require(bool ok, int32_t code, const std::string& why) {
  if (!ok) Raise(code, why);
}

// Runs `op`, which throws EXError or answers false on a failure; records
// `code` for any other failure and answers or raises as the caller asked.
template <class Op>
bool Guarded(int32_t code, const std::string& what, bool raise, Op op) {
  try {
    // A false answer records `code` with `what`, and `raise` decides whether SetError throws.
    if (op()) return true;
    SetError(code, 0, what, raise);
    return false;
  } catch (const EXError&) {
    // An EXError thrown with nothing recorded still leaves `code` behind for LastErrorCode; the
    // exception itself is rethrown only when `raise` is set.
    if (LastErrorCode() == 0) SetError(code, 0, what);
    if (raise) throw;
    return false;
  } catch (const std::exception& e) {
    // Other exceptions never escape as themselves: their text is appended to `what`, and SetError
    // raises or not as asked.
    SetError(code, 0, what + ": " + e.what(), raise);
    return false;
  }
}

int32_t ElementKind(const TObject& element) {
  // These are the record kinds written for an item's payload: -4 for a collection item, -5 for a
  // component, -3 for anything else; the collection-item test comes first.
  if (dynamic_cast<const TCollectionItem*>(&element)) return -4;
  if (dynamic_cast<const TComponent*>(&element)) return -5;
  return -3;
}

// Clears the stream and rewinds it, so a record is read into it from the start.
void Rewind(TStream& stream) {
  // Without SetSize(0), a shorter record read into a reused stream would leave the tail of the
  // older one behind it.
  stream.SetSize(0);
  stream.SetPosition(0);
}

}  // namespace

const ClassInfo& TXFilerGroup::StaticClass() {
  static const ClassInfo info = DeclareClass<TXFilerGroup, TXPersistent>("TXFilerGroup").Build();
  return info;
}

const ClassInfo& TXRStreamFilerGroup::StaticClass() {
  static const ClassInfo info =
      DeclareClass<TXRStreamFilerGroup, TXFilerGroup>("TXRStreamFilerGroup").Build();
  return info;
}

TXRStreamFilerGroup::TXRStreamFilerGroup() : index_(New<TXDataIndex>()) {
  SaveOptions = {1, 2, 4};
}

bool TXRStreamFilerGroup::PrepareObjectIndex() {
  // RecordCount ends as the fixed records plus one per entry: 2 fixed records and 3 entries give
  // 5, the count SaveObject passes to BeginBlockInGroup.
  RecordCount = ObjectFixedRecords;
  index_->Enabled = SaveOptions.Has(foObjectIndex);
  // With the base index set, AddEntry numbers the first entry right after the block's fixed
  // records.
  index_->DataIndex().BaseIndex = ObjectFixedRecords;
  if (index_->Enabled && !FillObjectIndex()) return false;
  RecordCount = index_->DataIndex().Count() + ObjectFixedRecords;
  return true;
}

bool TXRStreamFilerGroup::PrepareItemIndex(TObject& item) {
  RecordCount = ItemFixedRecords;
  index_->Enabled = SaveOptions.Has(foItemIndex);
  index_->DataIndex().BaseIndex = ItemFixedRecords;
  if (index_->Enabled && !FillItemIndex(item)) return false;
  RecordCount = index_->DataIndex().Count() + ItemFixedRecords;
  return true;
}

bool TXRStreamFilerGroup::WriteObjectEntry(TXRStream& container, TXDataIndexItem&) {
  // The default writer gives an unbound entry an empty text record, so the block still holds one
  // record per entry.
  return container.WriteTextRecord(-1, {}, true);
}

bool TXRStreamFilerGroup::WriteItemEntry(TXRStream& container, TObject&, TXDataIndexItem&) {
  return container.WriteTextRecord(-1, {}, true);
}

bool TXRStreamFilerGroup::LoadIndex(TXRStream& container, int32_t block, int32_t record) {
  // The index is emptied first, so a block that holds no index leaves no entries from an earlier
  // block.
  index_->Clear();
  // A block saved without its index holds an empty record of kind 0 there.
  const TXHeaderBlock& header = *container.FindGroup(Name)->Blocks.at(static_cast<size_t>(block));
  if (record < header.Count()) {
    const TXRResRec& rec = header.Records[static_cast<size_t>(record)];
    // An empty record of kind 0 at that place is answered true with the empty index.
    if (rec.Kind == 0 && rec.StoredSize == 0) return true;
  }
  TMemoryStream payload;
  container.ReadGroupRecordOfKind(Name, block, true, nullptr, payload, record, 6);
  // The payload is decoded into the existing index_ through the wrapper, so the later Bind calls
  // work on the decoded entries.
  TXObjectComponent wrapper;
  wrapper.Supply(index_.get());
  return wrapper.DecodeInto(payload, nullptr, true);
}

void TXRStreamFilerGroup::LoadBoundEntries(TXRStream& container, int32_t block) {
  for (int32_t i = 0; i < index_->DataIndex().Count(); ++i) {
    TXDataIndexItem& entry = *index_->DataIndex().Items(i);
    // Unbound entries are skipped, and so are entries whose Idx is 0 or negative, such as the -1 a
    // new entry starts with.
    if (!entry.Bound() || entry.Idx <= 0) continue;
    switch (entry.BoundAs()) {
      case TXDataIndexItem::Binding::Stream:
        Rewind(*entry.BoundStream());
        container.ReadGroupRecord(Name, block, true, nullptr, *entry.BoundStream(), entry.Idx);
        // The stream is rewound after the read, so its owner reads the record from the start.
        entry.BoundStream()->SetPosition(0);
        break;
      case TXDataIndexItem::Binding::Text:
        container.ReadGroupRecordText(Name, block, true, nullptr, entry.Idx, entry.BoundText()->s);
        break;
      case TXDataIndexItem::Binding::Object: {
        TMemoryStream payload;
        container.ReadGroupRecord(Name, block, true, nullptr, payload, entry.Idx);
        // The stored object is created from the payload, and its class must inherit from the bound
        // object's class; otherwise a read failure is raised. Assign then copies it into the bound
        // object.
        const std::unique_ptr<TObject> obj = ReadObject(payload, true);
        const ClassInfo& declared = entry.BoundObject()->GetClass();
        Require(obj->GetClass().InheritsFrom(declared), errc::ReadFailed,
                "filer: entry \"" + entry.Name + "\" holds a " + obj->ClassName() + ", not a " +
                    declared.Name());
        entry.BoundObject()->Assign(obj.get());
        break;
      }
      case TXDataIndexItem::Binding::None:
        break;
    }
  }
}

bool TXRStreamFilerGroup::LoadObjectEntries(TXRStream& container) {
  // Block 0 is the object block, and its index is record 1, after the payload in record 0.
  LoadIndex(container, 0, 1);
  if (!BindObjectIndex()) return false;
  LoadBoundEntries(container, 0);
  return true;
}

bool TXRStreamFilerGroup::LoadItemEntries(TXRStream& container, int32_t block, TObject& item) {
  // In an item block the index is record 2, after the filter text in record 0 and the payload in
  // record 1, the order SaveItem writes.
  LoadIndex(container, block, 2);
  if (!BindItemIndex(item)) return false;
  LoadBoundEntries(container, block);
  return true;
}

bool TXRStreamFilerGroup::LoadObject(TXRStream& container) {
  // Without an object there is nothing to decode into; SaveObject still writes a block for that
  // case, so items start at block 1.
  if (!Object) return true;
  if (!BeforeLoadObject()) return false;
  TMemoryStream payload;
  container.ReadGroupRecord(Name, 0, true, nullptr, payload, 0);
  // RecordCount is replaced by the count the container reports for the block just read.
  RecordCount = container.LastRecordCount();
  if (!AfterReadPayload(payload)) return false;
  TXObjectComponent wrapper;
  wrapper.Supply(Object);
  wrapper.DecodeInto(payload, nullptr, true);
  if (!AfterLoadObject()) return false;
  // The index and its bound entries are read only when the load options ask for them.
  return !LoadOptions.Has(foObjectIndex) || LoadObjectEntries(container);
}

bool TXRStreamFilerGroup::LoadItem(TXRStream& container, int32_t block) {
  // With a filter list, an item whose filter text (record 0) equals no listed text is marked
  // Skipped and answered false, which Load accepts.
  if (!Filter.empty()) {
    std::string text;
    container.ReadGroupRecordText(Name, block, true, nullptr, 0, text);
    if (std::find(Filter.begin(), Filter.end(), text) == Filter.end()) {
      SetErrorOverwrite(errc::Skipped);
      return false;
    }
  }
  TMemoryStream payload;
  container.ReadGroupRecord(Name, block, true, nullptr, payload, 1);
  RecordCount = container.LastRecordCount();
  if (!AfterReadPayload(payload)) return false;

  TObject* element = nullptr;
  std::function<void()> remove;
  // Collection items are decoded in place by their collection; otherwise a list view is used, and
  // the element is created from the payload and added.
  if (auto* collection = dynamic_cast<TCollection*>(Items)) {
    TXObjectComponent wrapper;
    wrapper.DecodeCollectionItem(*collection, payload, true);
    auto* item = static_cast<TCollectionItem*>(wrapper.GetObj());
    element = item;
    remove = [collection, item] { collection->Delete(collection->IndexOf(item)); };
  } else if (const auto list = ObjectListView::Of(*Items)) {
    std::unique_ptr<TObject> obj = ReadObject(payload, true);
    if (!list->Accepts(obj->GetClass())) {
      SetErrorOverwrite(
          errc::ReadFailed, 0,
          "filer: item " + std::to_string(block) + " of group \"" + Name + "\": " + LastErrorText(),
          true);
    }
    const TObject* made = obj.get();
    element = list->Items(list->Add(std::move(obj)));
    // A sorted list that already holds an equal element keeps that one.
    if (element != made) return true;
    remove = [list, element] { list->Delete(list->IndexOf(element)); };
  } else {
    Raise(errc::ReadFailed, "filer: the items of group " + Name + " are not a collection or list");
  }

  try {
    // The loaded element takes the number of the block it came from as its Idx.
    if (auto* filerable = dynamic_cast<IXFilerable*>(element)) filerable->SetIdx(block);
    if (AfterLoadItem(*element) &&
        (!LoadOptions.Has(foItemIndex) || LoadItemEntries(container, block, *element)))
      return true;
  } catch (...) {
    // On an exception or a false answer from the hooks, the element just added is removed again,
    // so a failed item leaves nothing half loaded.
    remove();
    throw;
  }
  remove();
  return false;
}

bool TXRStreamFilerGroup::Load(TXRStream& container) {
  Require(container.IsReadable(), errc::ReadFailed, "filer: the container cannot be read");
  const TXStreamGroup* group = container.FindGroup(Name);
  Require(group != nullptr, errc::ReadFailed, "filer: the container has no group \"" + Name + "\"");
  // Item blocks start at 1 whenever an object block was saved, whether or not it is read.
  int32_t first = 0;
  if (LoadOptions.Has(foObject)) {
    if (!LoadObject(container)) return false;
    first = 1;
  } else if (SaveOptions.Has(foObject)) {
    first = 1;  // the object block is there but not read
  }
  if (Items) {
    const auto blocks = static_cast<int32_t>(group->Blocks.size());
    for (int32_t b = first; b < blocks; ++b) {
      // The error state is cleared before each item, so a Skipped left by an earlier item cannot
      // excuse a later failure.
      ClearError();
      // A loaded or skipped item moves on; any other failure raises for the whole group.
      if (LoadItem(container, b) || LastErrorCode() == errc::Skipped) continue;
      Raise(errc::ReadFailed,
            "filer: item " + std::to_string(b) + " of group \"" + Name + "\" could not be loaded");
    }
    // A Skipped left by the last item is cleared before AfterLoadGroup runs.
    ClearError();
  }
  return AfterLoadGroup();
}

bool TXRStreamFilerGroup::SaveEntries(TXRStream& container, TObject* item) {
  for (int32_t i = 0; i < index_->DataIndex().Count(); ++i) {
    TXDataIndexItem& entry = *index_->DataIndex().Items(i);
    // Each entry writes one record, in entry order, whatever its binding: kind -2 for a stream, -1
    // for text and -3 for an object.
    switch (entry.BoundAs()) {
      case TXDataIndexItem::Binding::Stream:
        container.WriteStreamRecord(-2, *entry.BoundStream(), true);
        break;
      case TXDataIndexItem::Binding::Text:
        container.WriteTextRecord(-1, entry.BoundText()->s, true);
        break;
      case TXDataIndexItem::Binding::Object: {
        TMemoryStream payload;
        WriteObject(*entry.BoundObject(), payload, false, true);
        container.WriteStreamRecord(-3, payload, true);
        break;
      }
      case TXDataIndexItem::Binding::None:
        // An unbound entry goes to the item hook when an item is given and to the object hook
        // otherwise; a false answer stops the save.
        if (!(item ? WriteItemEntry(container, *item, entry) : WriteObjectEntry(container, entry)))
          return false;
        break;
    }
  }
  return true;
}

bool TXRStreamFilerGroup::SaveObjectEntries(TXRStream& container) {
  return SaveEntries(container, nullptr);
}

bool TXRStreamFilerGroup::SaveItemEntries(TXRStream& container, TObject& item) {
  return SaveEntries(container, &item);
}

bool TXRStreamFilerGroup::SaveObject(TXRStream& container) {
  if (!Object) {
    // A group without an object still writes a one-record block of empty text, so item blocks keep
    // starting at 1.
    container.BeginBlockInGroup(Name, ObjectBlockKind, true, nullptr, 1);
    container.WriteTextRecord(0, {}, true);
    return container.EndBlockRaised(nullptr, true);
  }
  // The index is emptied so entries from the previous block do not carry over.
  index_->Clear();
  if (!PrepareObjectIndex()) return false;
  if (auto* storable = dynamic_cast<IXDataStorable*>(Object))
    storable->SetDataStoring(SaveOptions.Has(foObjectStoring));
  TMemoryStream payload;
  WriteObject(*Object, payload, false, true);
  if (!BeforeWritePayload(payload)) return false;
  // The block is begun only after the index is prepared, because RecordCount must already be
  // known.
  container.BeginBlockInGroup(Name, ObjectBlockKind, true, nullptr, RecordCount);
  // The object block holds the payload, then the index, then one record per entry.
  container.WriteStreamRecord(-3, payload, true);
  if (index_->Enabled) {
    TMemoryStream index;
    WriteObject(*index_, index, false, true);
    container.WriteStreamRecord(-6, index, true);
    if (!SaveObjectEntries(container)) return false;
  }
  return container.EndBlockRaised(nullptr, true);
}

bool TXRStreamFilerGroup::SaveItem(TXRStream& container, TObject& item) {
  index_->Clear();
  // The item's storing flag is set before PrepareItemIndex and WriteObject run.
  if (auto* storable = dynamic_cast<IXDataStorable*>(&item))
    storable->SetDataStoring(SaveOptions.Has(foItemStoring));
  if (!PrepareItemIndex(item)) return false;
  TMemoryStream payload;
  WriteObject(item, payload, false, true);
  if (!BeforeWritePayload(payload)) return false;
  auto* filerable = dynamic_cast<IXFilerable*>(&item);
  container.BeginBlockInGroup(Name, ItemBlockKind, true, nullptr, RecordCount);
  // The item block holds the filter text (empty for a non-filerable item), the payload with the
  // kind from ElementKind, then the index and its entries; LoadItem reads them back by these
  // places.
  container.WriteTextRecord(-1, filerable ? filerable->GetXFilter() : std::string(), true);
  container.WriteStreamRecord(ElementKind(item), payload, true);
  if (index_->Enabled) {
    TMemoryStream index;
    WriteObject(*index_, index, false, true);
    container.WriteStreamRecord(-6, index, true);
    if (!SaveItemEntries(container, item)) return false;
  }
  container.EndBlockRaised(nullptr, true);
  if (filerable)
    filerable->SetIdx(static_cast<int32_t>(container.FindGroup(Name)->Blocks.size()) - 1);
  return true;
}

bool TXRStreamFilerGroup::Save(TXRStream& container) {
  Require(container.IsWritable(), errc::WriteFailed, "filer: the container cannot be written");
  if (!BeforeSaveGroup(1)) return false;
  // The group is created only when missing, so saving into an existing group adds blocks after
  // those already there.
  if (!container.FindGroup(Name)) container.AddGroupNamed(Name, nullptr, true);
  if (SaveOptions.Has(foObject) && !SaveObject(container)) return false;
  if (!Items) return true;
  if (auto* collection = dynamic_cast<TCollection*>(Items)) {
    for (int32_t i = 0; i < collection->Count(); ++i) {
      if (!SaveItem(container, *collection->GetItem(i))) return false;
    }
  } else if (const auto list = ObjectListView::Of(*Items)) {
    for (int32_t i = 0; i < list->Count(); ++i) {
      // A null element in a list gets no block, so the block numbers of later elements move down
      // by one.
      if (TObject* element = list->Items(i); element && !SaveItem(container, *element))
        return false;
    }
  } else {
    Raise(errc::WriteFailed, "filer: the items of group " + Name + " are not a collection or list");
  }
  return true;
}

const ClassInfo& TXRStreamItemsFilerGroup::StaticClass() {
  static const ClassInfo info =
      DeclareClass<TXRStreamItemsFilerGroup, TXRStreamFilerGroup>("TXRStreamItemsFilerGroup")
          .Build();
  return info;
}

TXRStreamItemsFilerGroup::TXRStreamItemsFilerGroup() {
  // This group is named "Streams", and its item blocks are written with kind 2.
  Name = "Streams";
  ItemBlockKind = 2;
}

bool TXRStreamItemsFilerGroup::FillItemIndex(TObject& item) {
  if (auto* streamItem = dynamic_cast<TXStreamItem*>(&item))
    Index().DataIndex().AddEntry("Data", "", 0)->BindStream(&streamItem->Stream().DataStream());
  return true;
}

bool TXRStreamItemsFilerGroup::BindItemIndex(TObject& item) {
  auto* streamItem = dynamic_cast<TXStreamItem*>(&item);
  // On load, the "Data" entry read from the index is rebound to the new item's stream, so
  // LoadBoundEntries reads the record into it.
  if (TXDataIndexItem* entry = Index().DataIndex().Find("Data"); entry && streamItem)
    entry->BindStream(&streamItem->Stream().DataStream());
  return true;
}

const ClassInfo& TXFiler::StaticClass() {
  static const ClassInfo info = DeclareClass<TXFiler, TXPersistent>("TXFiler").Build();
  return info;
}

TXFiler::~TXFiler() = default;

bool TXFiler::Fail(int32_t code, const std::string& why, bool raise) {
  SetError(code, 0, why, raise);
  return false;
}

bool TXFiler::FailWithFile(const std::string& fileName, bool raise) {
  const TXErrorData error = LastErrorData();
  // The file name is put in front only when the message does not contain it yet, so it is never
  // named twice.
  const bool named = error.Text.find(fileName) != std::string::npos;
  SetErrorOverwrite(error.Code, error.Extra, named ? error.Text : fileName + ": " + error.Text,
                    raise);
  return false;
}

void TXFiler::Prepare(TObject* root, int32_t mode, const TXFilerOptions& options) {
  Root = root;
  Mode = mode;
  Options = options;
  // Preparing drops the groups of any earlier run.
  groups_.clear();
}

bool TXFiler::LoadFromStream(TStream&, bool raise, IXProgress*) {
  ClearError();
  return Fail(errc::ReadFailed, "filer: this filer reads no container format", raise);
}

bool TXFiler::SaveToStream(TStream&, bool raise, IXProgress*) {
  ClearError();
  return Fail(errc::WriteFailed, "filer: this filer writes no container format", raise);
}

bool TXFiler::AddToFile(const std::string& fileName, bool raise, IXProgress*) {
  ClearError();
  return Fail(errc::WriteFailed, fileName + ": this filer cannot add to a file", raise);
}

bool TXFiler::AppendToFile(const std::string& fileName, bool raise, IXProgress* progress) {
  return AddToFile(fileName, raise, progress);
}

void TXFiler::ClearItems() {
  for (const auto& group : groups_) {
    // Each group is cleared, and then its collection or list of items is emptied.
    group->ClearGroup();
    if (!group->Items) continue;
    if (auto* collection = dynamic_cast<TCollection*>(group->Items)) {
      collection->Clear();
    } else if (const auto list = ObjectListView::Of(*group->Items)) {
      list->Clear();
    }
  }
}

bool TXFiler::LoadFromStreamDispatch(TStream& stream, bool raise, IXProgress* progress) {
  ClearError();
  // Load mode 0 empties every group's items before loading, mode 1 loads on top of them, and any
  // other mode fails.
  switch (LoadMode) {
    case 0:
      ClearItems();
      [[fallthrough]];
    case 1:
      return LoadFromStream(stream, raise, progress);
    default:
      return Fail(errc::ReadFailed,
                  "filer: load mode " + std::to_string(LoadMode) + " is not supported", raise);
  }
}

bool TXFiler::LoadFromBytes(std::string_view bytes, bool raise, IXProgress* progress) {
  TMemoryStream stream(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  return LoadFromStreamDispatch(stream, raise, progress);
}

bool TXFiler::SaveToBytes(std::string& bytes, bool raise, IXProgress* progress) {
  TMemoryStream stream;
  // The output is cleared first, so a failed save leaves it empty.
  bytes.clear();
  if (!SaveToStream(stream, raise, progress)) return false;
  bytes = stream.ToString();
  return true;
}

bool TXFiler::LoadFromFile(const std::string& fileName, bool raise, IXProgress* progress) {
  ClearError();
  std::error_code ec;
  // A missing file is reported as such before any open is tried.
  if (!std::filesystem::exists(fileName, ec)) return Fail(errc::FileMissing, fileName, raise);
  std::unique_ptr<TFileStream> file;
  try {
    file = std::make_unique<TFileStream>(fileName, TFileMode::fmOpenRead);
  } catch (const EFileStreamError& e) {
    SetError(errc::CannotOpen, e.SysError(), e.what(), raise);
    return false;
  }
  // The inner load never raises, so FailWithFile can put the file name into the message before
  // `raise` applies.
  return LoadFromStreamDispatch(*file, false, progress) || FailWithFile(fileName, raise);
}

bool TXFiler::SaveToFile(const std::string& fileName, bool raise, IXProgress* progress) {
  ClearError();
  const auto failed = [&](int32_t code, int32_t extra, const std::string& why) {
    SetErrorOverwrite(code, extra, why, raise);
    return false;
  };
  try {
    TXReplacingFile file(fileName);
    // Commit is reached only after a successful save; an early return or an exception leaves the
    // file uncommitted.
    if (!SaveToStream(file.Stream(), false, progress)) {
      const TXErrorData error = LastErrorData();
      return failed(error.Code, error.Extra, fileName + ": " + error.Text);
    }
    file.Commit();
  } catch (const EFileStreamError& e) {
    return failed(errc::CannotOpen, e.SysError(), e.what());
  } catch (const std::exception& e) {
    return failed(errc::WriteFailed, 0, fileName + ": " + e.what());
  }
  return true;
}

const ClassInfo& TXRStreamFiler::StaticClass() {
  static const ClassInfo info = DeclareClass<TXRStreamFiler, TXFiler>("TXRStreamFiler").Build();
  return info;
}

bool TXRStreamFiler::HasIdentity() const {
  // Any nonzero field or a nonempty name counts as an identity; an all-default Identity turns the
  // header check off.
  return Identity.Kind != 0 || Identity.AppID != 0 || Identity.AppVer != 0 || Identity.Id5 != 0 ||
         Identity.Id6 != 0 || !Identity.Name.empty();
}

bool TXRStreamFiler::CheckIdentity(TXRStream& container) {
  if (!HasIdentity()) return true;
  // Without a name only the numeric identity is compared; with one, the name must match too.
  const bool same = Identity.Name.empty() ? container.SameIdentity(Identity)
                                          : container.SameIdentityAndName(Identity);
  if (!same) {
    const TXStreamIdentity& found = container.Identity();
    SetError(errc::BadHeader, 0,
             "filer: the container holds kind " + std::to_string(found.Kind) + ", application " +
                 std::to_string(found.AppID) + " version " + std::to_string(found.AppVer) + " \"" +
                 found.Name + "\", not the expected content");
  }
  return same;
}

void TXRStreamFiler::WriteIdentity(TXRStream& container) {
  container.SetIdentity(Identity);
}

bool TXRStreamFiler::LoadGroups(TXRStream& container, IXProgress* progress) {
  const auto count = static_cast<int32_t>(Groups().size());
  for (int32_t i = 0; i < count; ++i) {
    if (auto* group = dynamic_cast<TXRStreamFilerGroup*>(Groups()[static_cast<size_t>(i)].get())) {
      if (!group->Load(container)) return false;
    }
    // Progress counts every group, loaded or not: with 4 groups it reports 25, 50, 75 and 100.
    // Groups that are not a TXRStreamFilerGroup only move it on.
    if (progress) progress->SetProgress((i + 1) * 100 / count);
  }
  return true;
}

bool TXRStreamFiler::SaveGroups(TXRStream& container, IXProgress* progress) {
  const auto count = static_cast<int32_t>(Groups().size());
  for (int32_t i = 0; i < count; ++i) {
    if (auto* group = dynamic_cast<TXRStreamFilerGroup*>(Groups()[static_cast<size_t>(i)].get())) {
      if (!group->Save(container)) return false;
    }
    if (progress) progress->SetProgress((i + 1) * 100 / count);
  }
  return true;
}

bool TXRStreamFiler::LoadFromStream(TStream& stream, bool raise, IXProgress* progress) {
  ClearError();
  return Guarded(errc::ReadFailed, "filer: the container could not be loaded", raise, [&] {
    auto container = New<TXQStream>();
    // The hook is set before opening, so the header is checked as it is read.
    container->OnCheckHeader = [this](TXRStream& c) { return CheckIdentity(c); };
    container->OpenStream(ofRead, stream, true, nullptr, BaseOffset);
    // A container without its end marker still loads unless RequireEnd is set.
    if (LastErrorCode() == errc::NoEndMarker) {
      if (RequireEnd) Raise(errc::NoEndMarker, "filer: the container has no end chunk");
      ClearError();
    }
    const bool ok = LoadGroups(*container, progress);
    // Close runs after a false answer from LoadGroups; an exception goes straight to Guarded.
    container->Close();
    return ok;
  });
}

bool TXRStreamFiler::SaveInto(TXRStream& container, bool raise, IXProgress* progress) {
  return Guarded(errc::WriteFailed, "filer: the container could not be written", raise, [&] {
    // All groups or none: readers reach the new groups only after the last
    // one is written.
    container.BeginBatch();
    const bool ok = SaveGroups(container, progress) && container.CommitBatch(true);
    // The container is closed after the batch is committed or abandoned.
    container.Close();
    return ok;
  });
}

bool TXRStreamFiler::SaveToStream(TStream& stream, bool raise, IXProgress* progress) {
  ClearError();
  auto container = New<TXQStream>();
  // The identity is set before OpenStream, so the new container's header carries it.
  WriteIdentity(*container);
  if (!container->OpenStream(ofCreate | ofWrite, stream, false, nullptr, BaseOffset))
    return Fail(errc::WriteFailed, "filer: the container could not be created", raise);
  return SaveInto(*container, raise, progress);
}

bool TXRStreamFiler::AddToFile(const std::string& fileName, bool raise, IXProgress* progress) {
  ClearError();
  std::error_code ec;
  // When the file does not exist yet, adding to it is the same as saving a new container.
  if (!std::filesystem::exists(fileName, ec)) return SaveToFile(fileName, raise, progress);
  auto container = New<TXQStream>();
  container->OnCheckHeader = [this](TXRStream& c) { return CheckIdentity(c); };
  if (!container->OpenFile(ofRead | ofWrite, fileName, false, nullptr, BaseOffset))
    return FailWithFile(fileName, raise);
  if (LastErrorCode() == errc::NoEndMarker) {
    if (RequireEnd) return Fail(errc::NoEndMarker, fileName + ": the container has no end", raise);
    ClearError();
  }
  // SaveInto is told not to raise, so FailWithFile can add the file name before `raise` applies.
  return SaveInto(*container, false, progress) || FailWithFile(fileName, raise);
}

bool TXRStreamFiler::AppendToFile(const std::string& fileName, bool raise, IXProgress* progress) {
  ClearError();
  std::error_code ec;
  // A new file is written whole beside its place and renamed there, so that
  // no reader ever finds half a file header.
  if (!std::filesystem::exists(fileName, ec)) return SaveToFile(fileName, raise, progress);
  std::unique_ptr<TFileStream> file;
  try {
    file = std::make_unique<TFileStream>(fileName, TFileMode::fmOpenReadWrite);
  } catch (const EFileStreamError& e) {
    SetError(errc::CannotOpen, e.SysError(), e.what(), raise);
    return false;
  }
  // Appending is told not to raise, so the file name is added to the message first.
  if (!AppendToStream(*file, false, progress)) return FailWithFile(fileName, raise);
  try {
    // A write error that only shows when the buffer goes out is still a failure.
    file->Flush();
  } catch (const EFileStreamError& e) {
    SetErrorOverwrite(errc::WriteFailed, e.SysError(), e.what(), raise);
    return false;
  }
  return true;
}

bool TXRStreamFiler::AppendToStream(TStream& stream, bool raise, IXProgress* progress) {
  ClearError();
  auto container = New<TXQStream>();
  // Both the identity to write and the check hook are set, since ofOpenOrCreate may open an
  // existing container or create a new one.
  WriteIdentity(*container);
  container->OnCheckHeader = [this](TXRStream& c) { return CheckIdentity(c); };
  if (!container->OpenStreamForAppend(ofOpenOrCreate | ofRead | ofWrite, stream, false, nullptr,
                                      BaseOffset))
    return Fail(errc::WriteFailed, "filer: the container could not be opened for appending", raise);
  // As in loading, a missing end marker is tolerated unless RequireEnd is set.
  if (LastErrorCode() == errc::NoEndMarker) {
    if (RequireEnd) return Fail(errc::NoEndMarker, "filer: the container has no end", raise);
    ClearError();
  }
  return SaveInto(*container, raise, progress);
}

}  // namespace velmora
