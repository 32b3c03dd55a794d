#pragma once

// The items of an install script: one step of an installation each (a folder,
// a file, a registry value, ...) or data the script carries (texts,
// components, version searches). The same classes serve as undo records.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/ClassInfo.h"
#include "core/Interfaces.h"
#include "core/Persistent.h"
#include "platform/Registry.h"
#include "store/Stream.h"
#include "store/StreamObject.h"

namespace velmora {

enum TXUIErrorOptions : uint8_t { eoIgnore, eoShow, eoAbort };

enum TXUISection : uint8_t {
  isNone,
  isText,
  isComponent,
  isSearch,
  isUpgrade,
  isFolder,
  isFile,
  isGroup,
  isIcon,
  isIni,
  isReg,
  isRegFile,
  isStart,
  isTemp,
};

enum TXUICondition : uint8_t {
  cdAlways,
  cdDemo,
  cdReinstall,
  cdNotReinstall,
  cdOld,
  cdNotOld,
  cdCardMode,
  cdNotCardMode,
  cdAllUsers,
  cdSingleUser,
};
using TXUIConditions = EnumSet<TXUICondition>;

enum TXUIFileOptions : uint8_t {
  optfNone,
  optfFailIfExists,
  optfConfirmOverwrite,
  optfIfNewer,
  optfConfirmIfOlder,
  optfRename,
};
enum TXUIXIniOptions : uint8_t { optxNone, optxFailIfExists };
enum TXUIRegOptions : uint8_t { optrNone, optrFailIfExists };
enum TXUIRegValues : uint8_t {
  optrBoolean,
  optrString,
  optrFloat,
  optrInteger,
  optrDate,
  optrTime,
  optrDateTime,
};
enum TXUISysParametersOptions : uint8_t { optsNone, optsUpdateIniFile, optsSendChange };
enum TXUISysProfileType : uint8_t {
  optProfileSection,
  optProfileString,
  optPrivateProfileSection,
  optPrivateProfileString,
};
enum TXUIMessageOptions : uint8_t { optmSend, optmSendTimeout, optmPost };
enum TXUISearchOptions : uint8_t { optfOld, optfReinstall };
enum TXUISearchCheckOptions : uint8_t { optcVersion, optcBuild };

#define VELMORA_INSTALL_ENUM(E)    \
  template <>                      \
  struct EnumTraits<E> {           \
    static const EnumInfo& Info(); \
  }
VELMORA_INSTALL_ENUM(TXUIErrorOptions);
VELMORA_INSTALL_ENUM(TXUISection);
VELMORA_INSTALL_ENUM(TXUICondition);
VELMORA_INSTALL_ENUM(TXUIFileOptions);
VELMORA_INSTALL_ENUM(TXUIXIniOptions);
VELMORA_INSTALL_ENUM(TXUIRegOptions);
VELMORA_INSTALL_ENUM(TXUIRegValues);
VELMORA_INSTALL_ENUM(TXUISysParametersOptions);
VELMORA_INSTALL_ENUM(TXUISysProfileType);
VELMORA_INSTALL_ENUM(TXUIMessageOptions);
VELMORA_INSTALL_ENUM(TXUISearchOptions);
VELMORA_INSTALL_ENUM(TXUISearchCheckOptions);
#undef VELMORA_INSTALL_ENUM

// Error codes install steps leave in the thread's error record.
namespace errc {
inline constexpr int32_t ItemRaised = 5;         // the step raised; text: the item's text
inline constexpr int32_t FolderNotCreated = 20;  // text: the folder
inline constexpr int32_t FileNotWritten = 30;    // text: the file or shortcut
}  // namespace errc

class TXCustomUI;
class TXUICustomItem;

// The undo records one executed item yields, in the order its work was done.
using TXUndoRecords = std::vector<std::unique_ptr<TXUICustomItem>>;

// What an undo record takes over from the item that made it (or from the
// caller that builds one): kind, language, component, undo flag, conditions.
struct TXItemOrigin {
  TXUISection Section = isNone;
  uint32_t LgID = 0;
  uint8_t Component = 0;
  bool IsUndo = false;
  TXUIConditions Condition{cdAlways};
};

// The base of every script item. Initial values are the member initialisers;
// copying, comparing and storing walk the published-property table.
class TXUICustomItem : public TXLocalizedPersistent, public virtual IXDataStorable {
  VELMORA_CLASS(TXUICustomItem)
 public:
  uint8_t LogIdx = 0;
  TXUIErrorOptions ErrorOptions = eoIgnore;
  TXUISection Section = isNone;
  uint8_t Component = 0;
  bool IsUndo = false;
  bool SaveUndo = false;
  TXUIConditions Condition{cdAlways};
  std::string UpgFromVer;
  std::string UpgToVer;

  // Whether embedded data is written when the item is stored.
  virtual void SetDataStored(bool) {}
  void SetDataStoring(bool storing) override { SetDataStored(storing); }
  // Replaces the path macros in the item's path-like fields, in place.
  virtual void ExpandMacros() {}
  // Performs the step after clearing the thread's error record. On success
  // with SaveUndo set, `undo` receives the records that undo it (one for
  // most items; one per file copied and folder made for a files copy).
  bool Execute(TXUndoRecords& undo);
  // The text that names the item in progress and error messages.
  virtual std::string GetItemText() const { return {}; }
  // After Execute: whether the step was a removal whose target (file,
  // folder, shortcut, registry key or value) no longer existed. Such a step
  // succeeds, since what it asks for is already true.
  bool TargetWasGone() const { return targetGone_; }

  // Copies the published properties of every class this item shares with
  // `source` (the source of the same class or a descendant copies them all).
  bool AssignFrom(const TObject* source) override;

  // The origin an undo record of this item takes (see TXItemOrigin).
  TXItemOrigin UndoOrigin() const;

 protected:
  // The step itself; may fill `undo`, which Execute keeps only on success
  // with SaveUndo set. The base does nothing and succeeds.
  virtual bool Run(TXUndoRecords& undo);
  // Gives a new undo record its fields of `origin` (the second constructor
  // form) or only its kind (the first).
  void SetOrigin(const TXItemOrigin& origin);
  // For Run: the target of a removal does not exist. Answers true.
  bool AlreadyGone() {
    targetGone_ = true;
    return true;
  }

 private:
  bool targetGone_ = false;
};

// Every simple published property equal, the classes identical.
bool SameItem(const TXUICustomItem* a, const TXUICustomItem* b);
// A new item of the source's class, equal to it.
std::unique_ptr<TXUICustomItem> CloneItem(const TXUICustomItem& source);

class TXUITextItem : public TXUICustomItem {
  VELMORA_CLASS(TXUITextItem)
 public:
  TXUITextItem() { Section = isText; }
  std::string Text;
  std::string TextName;
};

class TXUIComponentItem : public TXUICustomItem {
  VELMORA_CLASS(TXUIComponentItem)
 public:
  TXUIComponentItem() { Section = isComponent; }
  std::string Title;
  std::string Description;
  bool Required = false;
  uint8_t AppIdx = 0;
  uint8_t Idx = 0;
};

class TXUIFolderItem : public TXUICustomItem {
  VELMORA_CLASS(TXUIFolderItem)
 public:
  std::string FolderName;
  void ExpandMacros() override;
  std::string GetItemText() const override { return FolderName; }

 protected:
  bool Run(TXUndoRecords& undo) override;
};

class TXUIDelFolderItem : public TXUIFolderItem {
  VELMORA_CLASS(TXUIDelFolderItem)
 public:
  static std::unique_ptr<TXUIDelFolderItem> Make(std::string folderName, TXUIErrorOptions errors);
  static std::unique_ptr<TXUIDelFolderItem> Make(std::string folderName, TXUIErrorOptions errors,
                                                 const TXItemOrigin& origin);

 protected:
  bool Run(TXUndoRecords& undo) override;
};

class TXUICustomFileItem : public TXUICustomItem {
  VELMORA_CLASS(TXUICustomFileItem)
 public:
  std::string FileName;
  void ExpandMacros() override;
  std::string GetItemText() const override { return FileName; }
};

// Where a file item's bytes come from when it is installed. Without one the
// item writes its Data stream; a package reader may give the item a source
// that streams the bytes from the package instead of holding them in memory.
class IXFileItemSource {
 public:
  virtual ~IXFileItemSource() = default;
  // Writes every byte of the file to `target`; throws on failure.
  virtual void CopyTo(TStream& target) = 0;
};

class TXUIFileItem : public TXUICustomFileItem {
  VELMORA_CLASS(TXUIFileItem)
 public:
  TXUIFileItem();
  TXUIFileOptions Options = optfNone;
  std::string ProtectedRelease;
  TXStreamObject& Data() const { return *data_; }

  void SetDataStored(bool stored) override { data_->SetStored(stored); }
  bool AssignFrom(const TObject* source) override;
  // Replaces where Execute takes the bytes from (none: the Data stream).
  // A copy of the item does not take the source over.
  void SetDataSource(std::unique_ptr<IXFileItemSource> source) { source_ = std::move(source); }

 protected:
  bool Run(TXUndoRecords& undo) override;

 private:
  std::unique_ptr<TXStreamObject> data_;
  std::unique_ptr<IXFileItemSource> source_;
};

class TXUITextFileItem : public TXUICustomFileItem {
  VELMORA_CLASS(TXUITextFileItem)
 public:
  std::string TextName;
  TXUIFileOptions Options = optfNone;
  // The text the item writes, resolved from TextName by the script.
  std::string ResolvedText;

  bool AssignFrom(const TObject* source) override;

 protected:
  bool Run(TXUndoRecords& undo) override;
};

class TXUICopyFileItem : public TXUICustomFileItem {
  VELMORA_CLASS(TXUICopyFileItem)
 public:
  std::string SourceName;
  TXUIFileOptions Options = optfNone;
  void ExpandMacros() override;

 protected:
  bool Run(TXUndoRecords& undo) override;
};

class TXUIDelFileItem : public TXUICustomFileItem {
  VELMORA_CLASS(TXUIDelFileItem)
 public:
  static std::unique_ptr<TXUIDelFileItem> Make(std::string fileName, TXUIErrorOptions errors);
  static std::unique_ptr<TXUIDelFileItem> Make(std::string fileName, TXUIErrorOptions errors,
                                               const TXItemOrigin& origin);

 protected:
  bool Run(TXUndoRecords& undo) override;
};

class TXUIRenameFileItem : public TXUICustomFileItem {
  VELMORA_CLASS(TXUIRenameFileItem)
 public:
  std::string SourceName;
  TXUIFileOptions Options = optfNone;
  void ExpandMacros() override;

 protected:
  bool Run(TXUndoRecords& undo) override;
};

class TXUIExecuteItem : public TXUICustomFileItem {
  VELMORA_CLASS(TXUIExecuteItem)
 public:
  std::string Parameters;
  std::string WorkingFolder;
  bool RunMinimized = false;
  void ExpandMacros() override;

 protected:
  bool Run(TXUndoRecords& undo) override;
};

class TXUICustomFilesItem : public TXUICustomItem {
  VELMORA_CLASS(TXUICustomFilesItem)
 public:
  bool IncludeSubFolders = false;
  std::string FolderName;
  std::string Filter;
  void ExpandMacros() override;
  std::string GetItemText() const override { return FolderName + Filter; }
};

class TXUICopyFilesItem : public TXUICustomFilesItem {
  VELMORA_CLASS(TXUICopyFilesItem)
 public:
  std::string SourceFolder;
  TXUIFileOptions Options = optfNone;
  void ExpandMacros() override;

 protected:
  bool Run(TXUndoRecords& undo) override;
};

class TXUIDelFilesItem : public TXUICustomFilesItem {
  VELMORA_CLASS(TXUIDelFilesItem)
 public:
  static std::unique_ptr<TXUIDelFilesItem> Make(std::string folderName, std::string filter,
                                                bool includeSubFolders, TXUIErrorOptions errors);
  static std::unique_ptr<TXUIDelFilesItem> Make(std::string folderName, std::string filter,
                                                bool includeSubFolders, TXUIErrorOptions errors,
                                                const TXItemOrigin& origin);

 protected:
  bool Run(TXUndoRecords& undo) override;
};

class TXUIRenameFilesItem : public TXUICustomFilesItem {
  VELMORA_CLASS(TXUIRenameFilesItem)
 public:
  std::string SourceFilter;
  TXUIFileOptions Options = optfNone;

 protected:
  bool Run(TXUndoRecords& undo) override;
};

class TXUICustomGroupItem : public TXUICustomItem {
  VELMORA_CLASS(TXUICustomGroupItem)
 public:
  int32_t FolderID = 2;  // the per-user Start-menu programs folder
};

class TXUIGroupItem : public TXUICustomGroupItem {
  VELMORA_CLASS(TXUIGroupItem)
 public:
  std::string GroupName;
  void ExpandMacros() override;
  std::string GetItemText() const override { return GroupName; }
  // The special folder of FolderID followed by GroupName.
  std::string GroupPath() const;

 protected:
  bool Run(TXUndoRecords& undo) override;
};

class TXUIDelGroupItem : public TXUIGroupItem {
  VELMORA_CLASS(TXUIDelGroupItem)

 protected:
  bool Run(TXUndoRecords& undo) override;
};

class TXUIIconItem : public TXUICustomGroupItem {
  VELMORA_CLASS(TXUIIconItem)
 public:
  int32_t IconIndex = 0;
  bool IsDesktop = false;
  std::string LinkName;
  std::string Description;
  std::string FileName;
  std::string Parameters;
  std::string WorkingFolder;
  void ExpandMacros() override;
  std::string GetItemText() const override { return LinkName; }

 protected:
  bool Run(TXUndoRecords& undo) override;
};

class TXUIDelIconItem : public TXUICustomGroupItem {
  VELMORA_CLASS(TXUIDelIconItem)
 public:
  std::string LinkName;
  void ExpandMacros() override;
  std::string GetItemText() const override { return LinkName; }

 protected:
  bool Run(TXUndoRecords& undo) override;
};

class TXUICustomXIniItem : public TXUICustomItem {
  VELMORA_CLASS(TXUICustomXIniItem)
 public:
  std::string FileName;
  std::string ObjectName;
  std::string ObjectClass;
  std::string ValueName;
  void ExpandMacros() override;
  std::string GetItemText() const override { return FileName; }
};

class TXUIXIniItem : public TXUICustomXIniItem {
  VELMORA_CLASS(TXUIXIniItem)
 public:
  std::string Value;
  TXUIXIniOptions Options = optxNone;
  void ExpandMacros() override;

 protected:
  bool Run(TXUndoRecords& undo) override;
};

class TXUIDelXIniItem : public TXUICustomXIniItem {
  VELMORA_CLASS(TXUIDelXIniItem)
 public:
  static std::unique_ptr<TXUIDelXIniItem> Make(std::string fileName, std::string objectName,
                                               std::string objectClass, std::string valueName,
                                               TXUIErrorOptions errors);
  static std::unique_ptr<TXUIDelXIniItem> Make(std::string fileName, std::string objectName,
                                               std::string objectClass, std::string valueName,
                                               TXUIErrorOptions errors, const TXItemOrigin& origin);
};

class TXUICustomRegItem : public TXUICustomItem {
  VELMORA_CLASS(TXUICustomRegItem)
 public:
  HKEY RootID = HKEY_CURRENT_USER;
  TXUIRegOptions Options = optrNone;
  std::string KeyName;
  void ExpandMacros() override;
  std::string GetItemText() const override { return KeyName; }

 protected:
  // RootID, with HKEY_LOCAL_MACHINE replaced (in the item, so that its undo
  // record names the root used) by HKEY_CURRENT_USER unless the registry of
  // all users is in use.
  HKEY EffectiveRoot();
};

class TXUIRegKeyItem : public TXUICustomRegItem {
  VELMORA_CLASS(TXUIRegKeyItem)
 public:
  static std::unique_ptr<TXUIRegKeyItem> Make(HKEY root, std::string keyName,
                                              TXUIRegOptions options, TXUIErrorOptions errors,
                                              bool saveUndo);
  static std::unique_ptr<TXUIRegKeyItem> Make(HKEY root, std::string keyName,
                                              TXUIRegOptions options, TXUIErrorOptions errors,
                                              bool saveUndo, const TXItemOrigin& origin);

 protected:
  bool Run(TXUndoRecords& undo) override;
};

class TXUIDelRegKeyItem : public TXUICustomRegItem {
  VELMORA_CLASS(TXUIDelRegKeyItem)
 public:
  static std::unique_ptr<TXUIDelRegKeyItem> Make(HKEY root, std::string keyName,
                                                 TXUIRegOptions options, TXUIErrorOptions errors,
                                                 bool saveUndo);
  static std::unique_ptr<TXUIDelRegKeyItem> Make(HKEY root, std::string keyName,
                                                 TXUIRegOptions options, TXUIErrorOptions errors,
                                                 bool saveUndo, const TXItemOrigin& origin);

 protected:
  bool Run(TXUndoRecords& undo) override;
};

class TXUICustomRegValItem : public TXUICustomRegItem {
  VELMORA_CLASS(TXUICustomRegValItem)
 public:
  std::string ValueName;
  void ExpandMacros() override;
};

class TXUIRegValItem : public TXUICustomRegValItem {
  VELMORA_CLASS(TXUIRegValItem)
 public:
  std::string Value;
  TXUIRegValues ValueType = optrBoolean;
  void ExpandMacros() override;

  static std::unique_ptr<TXUIRegValItem> Make(HKEY root, std::string keyName, std::string valueName,
                                              std::string value, TXUIRegValues valueType,
                                              TXUIRegOptions options, TXUIErrorOptions errors,
                                              bool saveUndo);
  static std::unique_ptr<TXUIRegValItem> Make(HKEY root, std::string keyName, std::string valueName,
                                              std::string value, TXUIRegValues valueType,
                                              TXUIRegOptions options, TXUIErrorOptions errors,
                                              bool saveUndo, const TXItemOrigin& origin);

 protected:
  bool Run(TXUndoRecords& undo) override;
};

class TXUIDelRegValItem : public TXUICustomRegValItem {
  VELMORA_CLASS(TXUIDelRegValItem)
 public:
  static std::unique_ptr<TXUIDelRegValItem> Make(HKEY root, std::string keyName,
                                                 std::string valueName, TXUIErrorOptions errors,
                                                 bool saveUndo);
  static std::unique_ptr<TXUIDelRegValItem> Make(HKEY root, std::string keyName,
                                                 std::string valueName, TXUIErrorOptions errors,
                                                 bool saveUndo, const TXItemOrigin& origin);

 protected:
  bool Run(TXUndoRecords& undo) override;
};

class TXUISysParametersItem : public TXUICustomItem {
  VELMORA_CLASS(TXUISysParametersItem)
 public:
  TXUISysParametersOptions Options = optsNone;
  uint32_t Action = 0;
  uint32_t uiParam = 0;

 protected:
  bool Run(TXUndoRecords& undo) override;
};

class TXUISysProfilesItem : public TXUICustomItem {
  VELMORA_CLASS(TXUISysProfilesItem)
 public:
  TXUISysProfileType ProfileType = optProfileString;
  std::string SectionName;
  std::string KeyName;
  std::string Value;
  std::string FileName;
  void ExpandMacros() override;

 protected:
  bool Run(TXUndoRecords& undo) override;
};

class TXUIMessageItem : public TXUICustomItem {
  VELMORA_CLASS(TXUIMessageItem)
 public:
  std::string WndClass;
  std::string WndTitle;
  std::string MsgName;
  uint32_t WndMsg = 0;
  uint32_t Timeout = 0;
  int32_t wParam = 0;
  int32_t lParam = 0;
  TXUIMessageOptions Options = optmPost;
  bool Broadcast = false;

 protected:
  bool Run(TXUndoRecords& undo) override;
};

class TXUICustomSearchVersionItem : public TXUICustomItem {
  VELMORA_CLASS(TXUICustomSearchVersionItem)
 public:
  TXUICustomSearchVersionItem() { Section = isSearch; }
  std::string FileName;
  std::string FromVersion;
  std::string ToVersion;
  TXUISearchOptions Find = optfOld;
  TXUISearchCheckOptions Options = optcVersion;
  void ExpandMacros() override;
};

class TXUIFolderSearchVersionItem : public TXUICustomSearchVersionItem {
  VELMORA_CLASS(TXUIFolderSearchVersionItem)
};

class TXUIRegSearchVersionItem : public TXUICustomSearchVersionItem {
  VELMORA_CLASS(TXUIRegSearchVersionItem)
 public:
  HKEY RootID = HKEY_CURRENT_USER;
  std::string KeyName;
  std::string ValueName;
  void ExpandMacros() override;
};

// Registers every concrete item class and the script roots by class name,
// so that stored scripts and undo logs can be read back.
void RegisterInstallItemClasses();

}  // namespace velmora
