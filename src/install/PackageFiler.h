#pragma once

// Install packages and undo logs: the filers that store a script root with
// its items, the top image and the bytes of every file item in an XStream
// container, and the operations that load and save them.

#include <cstdint>
#include <string>

#include "install/Scripts.h"
#include "store/Filer.h"

namespace velmora {

// Record kinds of the payloads that the install filer group adds.
inline constexpr int32_t kTopImageRecordKind = -1001;
inline constexpr int32_t kFileDataRecordKind = -2;

// The container group "Data": block 0 holds the script root, its data index
// (entry "TopImage") and the top image's bytes; block 1 + i holds item i, its
// data index (entry "Data" for a file item) and a file item's bytes. Items
// are encoded without their embedded data, so a file's bytes are stored once,
// as a record of their own.
class TXInstallFilerGroup : public TXRStreamFilerGroup {
  VELMORA_CLASS(TXInstallFilerGroup)
 public:
  TXInstallFilerGroup();

  bool PrepareObjectIndex() override;
  bool PrepareItemIndex(TObject& item) override;
  bool WriteObjectEntry(TXRStream& container, TXDataIndexItem& entry) override;
  bool WriteItemEntry(TXRStream& container, TObject& item, TXDataIndexItem& entry) override;
  // Encodes the root without the top image's bytes, which follow as a record.
  bool SaveObject(TXRStream& container) override;
  bool LoadObjectEntries(TXRStream& container) override;
  bool LoadItemEntries(TXRStream& container, int32_t block, TObject& item) override;

 protected:
  // Reads record `record` of `block` (0: the item has no data) as the file
  // item's bytes; by default into its Data stream.
  virtual bool LoadFileData(TXRStream& container, int32_t block, int32_t record,
                            TXUIFileItem& item);
  // Writes the file item's bytes as the next record (kind -2); by default
  // its Data stream.
  virtual bool SaveFileData(TXRStream& container, TXUIFileItem& item);
};

// Filer of install packages: rejects a container without an end chunk
// (error 47), so a package cut short in transfer never installs half.
class TXInstallFiler : public TXRStreamFiler {
  VELMORA_CLASS(TXInstallFiler)
 public:
  TXInstallFiler();
  // A TXCustomUI root gets one TXInstallFilerGroup over its Items; any other
  // root gets none, and loading or saving it then fails.
  void Prepare(TObject* root, int32_t mode, const TXFilerOptions& options) override;
  bool LoadGroups(TXRStream& container, IXProgress* progress) override;
  bool SaveGroups(TXRStream& container, IXProgress* progress) override;
};

// Filer of undo logs: a log without an end chunk still loads up to its last
// complete block.
class TXUninstallFiler : public TXInstallFiler {
  VELMORA_CLASS(TXUninstallFiler)
 public:
  TXUninstallFiler();
};

// Reads a package into `script` (its items replaced; file bytes held in
// memory), then SplitItems. False with the reason in the error record.
bool LoadInstallPackage(TStream& stream, TXInstall& script, bool raise = false);
// Appends the items of a further package to `script`, in their order, then
// SplitItems. A package that does not load adds nothing.
bool AppendInstallPackage(TStream& stream, TXInstall& script, bool raise = false);
// Moves every item of `further` to the end of `script`, in their order, then
// SplitItems: the last step of both ways of appending a package.
void AppendPackageItems(TXInstall& further, TXInstall& script);
// Writes a package (through a fresh sibling renamed over `fileName`).
bool SaveInstallPackage(const std::string& fileName, TXInstall& script, bool raise = false);

// Reads an undo log; a missing file is error 31 naming it.
bool LoadUndoLogFile(const std::string& fileName, TXUndo& undo, bool raise = false);
// Writes an undo log through a fresh sibling renamed over `fileName`, so a
// failed write leaves an earlier log whole.
bool SaveUndoLogFile(const std::string& fileName, TXUndo& undo, bool raise = false);

// Registers the classes that packages and undo logs hold (items, roots, the
// store's classes) and the filers, for creation by name.
void RegisterPackageClasses();

}  // namespace velmora
