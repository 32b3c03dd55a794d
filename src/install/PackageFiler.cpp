/*
 * Stores an install script or undo log root with its items through the XStream filer, in one group
 * named "Data" over the root's Items. Preparing the index adds a "TopImage" entry for the root and
 * a "Data" entry for each file item. Writing those entries emits the top image and each file's
 * bytes as records of their own. SaveObject hides the top image's bytes from the root's encoding,
 * so they are stored only once. Loading reverses this and clears each stream before it reads that
 * stream's record. The free functions wrap the two filers for packages and undo logs.
 */
#include "install/PackageFiler.h"

#include <exception>
#include <memory>
#include <vector>

#include "core/Collection.h"
#include "core/ErrorState.h"
#include "core/Text.h"
#include "store/ObjectText.h"
#include "store/StreamObject.h"

namespace velmora {
namespace {

constexpr const char* kGroupName = "Data";
constexpr const char* kTopImageEntry = "TopImage";
constexpr const char* kFileDataEntry = "Data";

// Runs a hook step; an exception becomes a false answer with its reason kept
// in the error record (the first reason recorded stands).
template <class Step>
bool Guard(int32_t code, Step step) {
  try {
    return step();
  } catch (const EXError&) {
    if (LastErrorCode() == 0) SetError(code);
    return false;
  } catch (const std::exception& e) {
    SetError(code, 0, e.what());
    return false;
  }
}

// Hides a stream object's bytes from the object text while it lives.
class TXStoredOff {
 public:
  // The previous flag is restored in the destructor, so the flag is restored even when encoding
  // the root throws.
  explicit TXStoredOff(TXStreamObject& obj) : obj_(obj), was_(obj.Stored()) {
    obj.SetStored(false);
  }
  ~TXStoredOff() { obj_.SetStored(was_); }
  TXStoredOff(const TXStoredOff&) = delete;
  TXStoredOff& operator=(const TXStoredOff&) = delete;

 private:
  TXStreamObject& obj_;
  bool was_;
};

}  // namespace

const ClassInfo& TXInstallFilerGroup::StaticClass() {
  static const ClassInfo info =
      DeclareClass<TXInstallFilerGroup, TXRStreamFilerGroup>("TXInstallFilerGroup").Build();
  return info;
}

TXInstallFilerGroup::TXInstallFilerGroup() {
  Name = kGroupName;
}

bool TXInstallFilerGroup::PrepareObjectIndex() {
  if (!TXRStreamFilerGroup::PrepareObjectIndex()) return false;
  Index().Enabled = true;
  if (auto* script = dynamic_cast<TXCustomUI*>(Object)) {
    Index().SetLgID(0);
    // The entry carries the script's LgID, while the index itself is set to LgID 0.
    Index().DataIndex().AddEntry(kTopImageEntry, "", script->GetLgID());
  }
  // RecordCount is the number of data entries plus the fixed records of a root, for example one
  // "TopImage" entry plus ObjectFixedRecords.
  RecordCount = Index().DataIndex().Count() + ObjectFixedRecords;
  return true;
}

bool TXInstallFilerGroup::PrepareItemIndex(TObject& item) {
  if (!TXRStreamFilerGroup::PrepareItemIndex(item)) return false;
  Index().Enabled = true;
  if (dynamic_cast<TXUICustomItem*>(&item)) {
    Index().SetLgID(0);
    // Only file items get a "Data" entry; other custom items have no data record, so their
    // RecordCount is ItemFixedRecords.
    if (dynamic_cast<TXUIFileItem*>(&item)) Index().DataIndex().AddEntry(kFileDataEntry, "", 0);
  }
  RecordCount = Index().DataIndex().Count() + ItemFixedRecords;
  return true;
}

bool TXInstallFilerGroup::WriteObjectEntry(TXRStream& container, TXDataIndexItem& entry) {
  auto* script = dynamic_cast<TXCustomUI*>(Object);
  if (!script || !SameText(entry.Name, kTopImageEntry))
    return TXRStreamFilerGroup::WriteObjectEntry(container, entry);
  // The image's bytes go out as a record of kind kTopImageRecordKind, the bytes that SaveObject
  // kept out of the root's own encoding.
  return container.WriteStreamRecord(kTopImageRecordKind, script->Design().TopImage().DataStream(),
                                     true);
}

bool TXInstallFilerGroup::WriteItemEntry(TXRStream& container, TObject& item,
                                         TXDataIndexItem& entry) {
  auto* file = dynamic_cast<TXUIFileItem*>(&item);
  if (!file || !SameText(entry.Name, kFileDataEntry))
    return TXRStreamFilerGroup::WriteItemEntry(container, item, entry);
  // Dispatches through the virtual SaveFileData, so a subclass can supply the bytes from
  // elsewhere.
  return SaveFileData(container, *file);
}

bool TXInstallFilerGroup::SaveObject(TXRStream& container) {
  auto* script = dynamic_cast<TXCustomUI*>(Object);
  if (!script) return TXRStreamFilerGroup::SaveObject(container);
  TXStoredOff hidden(script->Design().TopImage());
  return TXRStreamFilerGroup::SaveObject(container);
}

bool TXInstallFilerGroup::LoadObjectEntries(TXRStream& container) {
  if (!TXRStreamFilerGroup::LoadObjectEntries(container)) return false;
  auto* script = dynamic_cast<TXCustomUI*>(Object);
  if (!script) return true;
  const TXDataIndexItem* entry = Index().DataIndex().Find(kTopImageEntry);
  // Without a "TopImage" entry the image is left as it was and not cleared.
  if (!entry) return true;
  return Guard(errc::ReadFailed, [&] {
    TMemoryStream& image = script->Design().TopImage().DataStream();
    image.Clear();
    // An entry without a record of its own (Idx 0 names the root's record)
    // leaves the image empty.
    if (entry->Idx > 0) {
      // The top image's record is read from block 0, the root's block.
      container.ReadGroupRecord(Name, 0, true, nullptr, image, entry->Idx);
      image.SetPosition(0);
    }
    return true;
  });
}

bool TXInstallFilerGroup::LoadItemEntries(TXRStream& container, int32_t block, TObject& item) {
  if (!TXRStreamFilerGroup::LoadItemEntries(container, block, item)) return false;
  auto* file = dynamic_cast<TXUIFileItem*>(&item);
  if (!file) return true;
  return Guard(errc::ReadFailed, [&] {
    // The stream is cleared first, so a file item without a data record loads with no bytes.
    file->Data().DataStream().Clear();
    return LoadFileData(container, block, Index().DataIndex().IdxOf(kFileDataEntry), *file);
  });
}

bool TXInstallFilerGroup::LoadFileData(TXRStream& container, int32_t block, int32_t record,
                                       TXUIFileItem& item) {
  // Record 0 means the item has no data record, and its stream stays as the caller left it.
  if (record == 0) return true;
  TMemoryStream& data = item.Data().DataStream();
  container.ReadGroupRecord(Name, block, true, nullptr, data, record);
  // The stream is rewound so that readers start at the file's first byte.
  data.SetPosition(0);
  return true;
}

bool TXInstallFilerGroup::SaveFileData(TXRStream& container, TXUIFileItem& item) {
  return container.WriteStreamRecord(kFileDataRecordKind, item.Data().DataStream(), true);
}

const ClassInfo& TXInstallFiler::StaticClass() {
  static const ClassInfo info =
      DeclareClass<TXInstallFiler, TXRStreamFiler>("TXInstallFiler").Build();
  return info;
}

TXInstallFiler::TXInstallFiler() {
  // A container without an end chunk fails to load.
  RequireEnd = true;
}

void TXInstallFiler::Prepare(TObject* root, int32_t mode, const TXFilerOptions& options) {
  TXRStreamFiler::Prepare(root, mode, options);
  if (auto* script = dynamic_cast<TXCustomUI*>(root))
    AddFilerGroup<TXInstallFilerGroup>(&script->Items(), script);
}

bool TXInstallFiler::LoadGroups(TXRStream& container, IXProgress* progress) {
  if (Groups().empty()) {
    // Only a TXCustomUI root gets a group in Prepare, so no groups means an unsupported root; the
    // message names the root's class, or "nothing" when Root is null.
    SetError(errc::ReadFailed, 0,
             "install filer: " + std::string(Root ? Root->ClassName() : "nothing") +
                 " is not a script or undo log");
    return false;
  }
  return TXRStreamFiler::LoadGroups(container, progress);
}

bool TXInstallFiler::SaveGroups(TXRStream& container, IXProgress* progress) {
  if (Groups().empty()) {
    SetError(errc::WriteFailed, 0,
             "install filer: " + std::string(Root ? Root->ClassName() : "nothing") +
                 " is not a script or undo log");
    return false;
  }
  return TXRStreamFiler::SaveGroups(container, progress);
}

const ClassInfo& TXUninstallFiler::StaticClass() {
  static const ClassInfo info =
      DeclareClass<TXUninstallFiler, TXInstallFiler>("TXUninstallFiler").Build();
  return info;
}

TXUninstallFiler::TXUninstallFiler() {
  // Turns off the end-chunk requirement that the TXInstallFiler constructor set.
  RequireEnd = false;
}

bool LoadInstallPackage(TStream& stream, TXInstall& script, bool raise) {
  // The script is cleared before the load, so its earlier items are gone even when the load fails,
  // and SplitItems runs only after a successful load.
  script.Clear();
  if (!TXFiler::LoadObject<TXInstallFiler>(stream, &script, raise)) return false;
  script.SplitItems();
  return true;
}

bool AppendInstallPackage(TStream& stream, TXInstall& script, bool raise) {
  // Loading goes into a fresh TXInstall, so a package that fails to load leaves `script`
  // unchanged.
  auto further = New<TXInstall>();
  if (!TXFiler::LoadObject<TXInstallFiler>(stream, further.get(), raise)) return false;
  AppendPackageItems(*further, script);
  return true;
}

void AppendPackageItems(TXInstall& further, TXInstall& script) {
  TXUIObjectList& from = further.Items();
  std::vector<std::unique_ptr<TObject>> taken;
  taken.reserve(static_cast<size_t>(from.Count()));
  // Items are extracted from the end. For A, B, C, `taken` holds C, B, A, and the reverse walk
  // below appends A, B, C.
  while (from.Count() > 0)
    taken.push_back(from.Extract(from.Count() - 1));
  for (auto it = taken.rbegin(); it != taken.rend(); ++it)
    script.Items().TXObjectList::Insert(script.Items().Count(), std::move(*it));
  script.SplitItems();
}

bool SaveInstallPackage(const std::string& fileName, TXInstall& script, bool raise) {
  return TXFiler::SaveObjectToFile<TXInstallFiler>(fileName, &script, raise);
}

bool LoadUndoLogFile(const std::string& fileName, TXUndo& undo, bool raise) {
  undo.Clear();
  return TXFiler::LoadObjectFromFile<TXUninstallFiler>(fileName, &undo, raise);
}

bool SaveUndoLogFile(const std::string& fileName, TXUndo& undo, bool raise) {
  return TXFiler::SaveObjectToFile<TXUninstallFiler>(fileName, &undo, raise);
}

void RegisterPackageClasses() {
  // Dependent classes are registered before the three filer classes.
  RegisterCoreClasses();
  RegisterObjectTextClasses();
  RegisterStreamObjectClasses();
  RegisterFilerClasses();
  RegisterInstallItemClasses();
  for (const ClassInfo* c : {&TXInstallFilerGroup::StaticClass(), &TXInstallFiler::StaticClass(),
                             &TXUninstallFiler::StaticClass()}) {
    RegisterClass(*c);
  }
}

}  // namespace velmora
