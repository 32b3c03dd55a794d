/*
 * Describes each install item class to the reflection system and supplies the behaviour the items
 * share. Every StaticClass builds a ClassInfo once, naming the class, its parent and its published
 * properties; AssignFrom, SameItem and CloneItem use these to copy and compare items generically.
 * Each ExpandMacros override calls its parent's version and then expands its own fields. Execute
 * wraps each item's Run. The Make factories build the delete records that Run pushes as undo, and
 * SetOrigin stamps them with the section, language, component and condition they descend from.
 * RegisterInstallItemClasses hands the item classes and two others to the class registry.
 */
#include "install/Items.h"

#include "core/ErrorState.h"
#include "install/PropertyCopy.h"
#include "install/Scripts.h"
#include "platform/PathMacros.h"

namespace velmora {

// Defines EnumTraits<E>::Info for one enum. #E gives the enum's own name and the remaining
// arguments give the value names in the order written. The static is built on the first call and
// shared after that.
#define VELMORA_ENUM_INFO(E, ...)                  \
  const EnumInfo& EnumTraits<E>::Info() {          \
    static const EnumInfo info(#E, {__VA_ARGS__}); \
    return info;                                   \
  }
VELMORA_ENUM_INFO(TXUIErrorOptions, "eoIgnore", "eoShow", "eoAbort")
VELMORA_ENUM_INFO(TXUISection, "isNone", "isText", "isComponent", "isSearch", "isUpgrade",
                  "isFolder", "isFile", "isGroup", "isIcon", "isIni", "isReg", "isRegFile",
                  "isStart", "isTemp")
VELMORA_ENUM_INFO(TXUICondition, "cdAlways", "cdDemo", "cdReinstall", "cdNotReinstall", "cdOld",
                  "cdNotOld", "cdCardMode", "cdNotCardMode", "cdAllUsers", "cdSingleUser")
VELMORA_ENUM_INFO(TXUIFileOptions, "optfNone", "optfFailIfExists", "optfConfirmOverwrite",
                  "optfIfNewer", "optfConfirmIfOlder", "optfRename")
VELMORA_ENUM_INFO(TXUIXIniOptions, "optxNone", "optxFailIfExists")
VELMORA_ENUM_INFO(TXUIRegOptions, "optrNone", "optrFailIfExists")
VELMORA_ENUM_INFO(TXUIRegValues, "optrBoolean", "optrString", "optrFloat", "optrInteger",
                  "optrDate", "optrTime", "optrDateTime")
VELMORA_ENUM_INFO(TXUISysParametersOptions, "optsNone", "optsUpdateIniFile", "optsSendChange")
VELMORA_ENUM_INFO(TXUISysProfileType, "optProfileSection", "optProfileString",
                  "optPrivateProfileSection", "optPrivateProfileString")
VELMORA_ENUM_INFO(TXUIMessageOptions, "optmSend", "optmSendTimeout", "optmPost")
VELMORA_ENUM_INFO(TXUISearchOptions, "optfOld", "optfReinstall")
VELMORA_ENUM_INFO(TXUISearchCheckOptions, "optcVersion", "optcBuild")
#undef VELMORA_ENUM_INFO

namespace {

// Replaces the field in place with the result of ExpandPath.
void Expand(std::string& text) {
  text = ExpandPath(text);
}

// The shared start of every Make factory: a new item carrying the given error option and section.
// SetOrigin may later replace the section.
template <class T>
std::unique_ptr<T> NewRecord(TXUIErrorOptions errors, TXUISection kind) {
  auto item = New<T>();
  item->ErrorOptions = errors;
  item->Section = kind;
  return item;
}

}  // namespace

// ---------------------------------------------------------------- base item

const ClassInfo& TXUICustomItem::StaticClass() {
  // LgID is published through GetLgID and SetLgID rather than as a field, so property access to it
  // goes through the setter.
  static const ClassInfo info =
      DeclareClass<TXUICustomItem, TXLocalizedPersistent>("TXUICustomItem")
          .Property("LgID", &TXUICustomItem::GetLgID, &TXUICustomItem::SetLgID)
          .Property("LogIdx", &TXUICustomItem::LogIdx)
          .Property("ErrorOptions", &TXUICustomItem::ErrorOptions)
          .Property("Section", &TXUICustomItem::Section)
          .Property("Component", &TXUICustomItem::Component)
          .Property("IsUndo", &TXUICustomItem::IsUndo)
          .Property("SaveUndo", &TXUICustomItem::SaveUndo)
          .Property("Condition", &TXUICustomItem::Condition)
          .Property("UpgFromVer", &TXUICustomItem::UpgFromVer)
          .Property("UpgToVer", &TXUICustomItem::UpgToVer)
          .Build();
  return info;
}

bool TXUICustomItem::Execute(TXUndoRecords& undo) {
  // The output list, the error state and the gone flag are cleared first, so nothing from an
  // earlier Execute carries over into this one.
  undo.clear();
  ClearError();
  targetGone_ = false;
  TXUndoRecords records;
  // Run fills a local list. undo receives it only when Run succeeded and SaveUndo is set, so a
  // failed run, or an item that keeps no undo, hands back an empty list.
  const bool ok = Run(records);
  if (ok && SaveUndo) undo = std::move(records);
  return ok;
}

// The base action does nothing and succeeds.
bool TXUICustomItem::Run(TXUndoRecords&) {
  return true;
}

bool TXUICustomItem::AssignFrom(const TObject* source) {
  // A null source or a self-assignment copies nothing here, but still reaches the parent's
  // AssignFrom.
  if (source && source != this) {
    // Each class of this item copies its own properties when the source is
    // of that class too; a class the source does not share copies nothing.
    for (const ClassInfo* c = &GetClass(); c; c = c->Parent()) {
      // Copying a TXUIDelFolderItem into a TXUIFolderItem copies FolderName and the base
      // properties, because the source inherits from both of the target's classes. Copying a
      // TXUIFileItem into it copies only the TXUICustomItem properties.
      if (source->InheritsFrom(*c)) CopyClassProperties(*this, *source, *c);
    }
  }
  return TXLocalizedPersistent::AssignFrom(source);
}

TXItemOrigin TXUICustomItem::UndoOrigin() const {
  // The record keeps the item's section, language and component, is marked as undo, and carries
  // cdAlways in place of the item's own conditions.
  return TXItemOrigin{Section, LgID, Component, true, TXUIConditions{cdAlways}};
}

// ErrorOptions and SaveUndo are left as the factory set them; only these origin fields are
// overwritten.
void TXUICustomItem::SetOrigin(const TXItemOrigin& origin) {
  Section = origin.Section;
  SetLgID(origin.LgID);
  Component = origin.Component;
  IsUndo = origin.IsUndo;
  Condition = origin.Condition;
}

bool SameItem(const TXUICustomItem* a, const TXUICustomItem* b) {
  // A null on either side is never the same item, and a comparison that throws counts as
  // different.
  if (!a || !b) return false;
  try {
    return SamePublishedProperties(*a, *b);
  } catch (...) {
    return false;
  }
}

std::unique_ptr<TXUICustomItem> CloneItem(const TXUICustomItem& source) {
  // The object is created through the source's own class, so the copy has the source's most
  // derived type.
  std::unique_ptr<TObject> made = source.GetClass().Create();
  auto* item = dynamic_cast<TXUICustomItem*>(made.get());
  // made still owns the object at this point, so it is freed when the exception leaves the
  // function.
  if (!item) throw EConvertError("cannot create an item of class " + source.ClassName());
  // Ownership moves from made to copy only after the cast has succeeded.
  made.release();
  std::unique_ptr<TXUICustomItem> copy(item);
  // The fresh copy is then filled from source.
  copy->Assign(&source);
  return copy;
}

// ---------------------------------------------------------------- data items

const ClassInfo& TXUITextItem::StaticClass() {
  // A text item publishes its text and its name, and runs the base action.
  static const ClassInfo info = DeclareClass<TXUITextItem, TXUICustomItem>("TXUITextItem")
                                    .Property("Text", &TXUITextItem::Text)
                                    .Property("TextName", &TXUITextItem::TextName)
                                    .Build();
  return info;
}

const ClassInfo& TXUIComponentItem::StaticClass() {
  // A component item publishes its title, description, required flag and two indexes, and runs the
  // base action.
  static const ClassInfo info = DeclareClass<TXUIComponentItem, TXUICustomItem>("TXUIComponentItem")
                                    .Property("Title", &TXUIComponentItem::Title)
                                    .Property("Description", &TXUIComponentItem::Description)
                                    .Property("Required", &TXUIComponentItem::Required)
                                    .Property("AppIdx", &TXUIComponentItem::AppIdx)
                                    .Property("Idx", &TXUIComponentItem::Idx)
                                    .Build();
  return info;
}

// ---------------------------------------------------------------- folders

const ClassInfo& TXUIFolderItem::StaticClass() {
  static const ClassInfo info = DeclareClass<TXUIFolderItem, TXUICustomItem>("TXUIFolderItem")
                                    .Property("FolderName", &TXUIFolderItem::FolderName)
                                    .Build();
  return info;
}

void TXUIFolderItem::ExpandMacros() {
  // This override calls its parent's version first, so the base class's fields are expanded before
  // FolderName.
  TXUICustomItem::ExpandMacros();
  Expand(FolderName);
}

const ClassInfo& TXUIDelFolderItem::StaticClass() {
  // Adds no properties; FolderName and its expansion come from TXUIFolderItem.
  static const ClassInfo info =
      DeclareClass<TXUIDelFolderItem, TXUIFolderItem>("TXUIDelFolderItem").Build();
  return info;
}

std::unique_ptr<TXUIDelFolderItem> TXUIDelFolderItem::Make(std::string folderName,
                                                           TXUIErrorOptions errors) {
  // Delete-folder records start in the isFolder section.
  auto item = NewRecord<TXUIDelFolderItem>(errors, isFolder);
  item->FolderName = std::move(folderName);
  return item;
}

std::unique_ptr<TXUIDelFolderItem> TXUIDelFolderItem::Make(std::string folderName,
                                                           TXUIErrorOptions errors,
                                                           const TXItemOrigin& origin) {
  // The origin overload builds through the plain one. SetOrigin then replaces isFolder with the
  // origin's section and adds the origin's language, component, undo mark and condition.
  auto item = Make(std::move(folderName), errors);
  item->SetOrigin(origin);
  return item;
}

// ---------------------------------------------------------------- files

const ClassInfo& TXUICustomFileItem::StaticClass() {
  // FileName is published once here and shared by the file, text file, copy, delete, rename and
  // execute items derived from this class.
  static const ClassInfo info =
      DeclareClass<TXUICustomFileItem, TXUICustomItem>("TXUICustomFileItem")
          .Property("FileName", &TXUICustomFileItem::FileName)
          .Build();
  return info;
}

void TXUICustomFileItem::ExpandMacros() {
  TXUICustomItem::ExpandMacros();
  // The base class's fields are expanded before FileName.
  Expand(FileName);
}

// data_ exists from construction onward, so AssignFrom and Run use it without checking for null.
TXUIFileItem::TXUIFileItem() : data_(New<TXStreamObject>()) {}

const ClassInfo& TXUIFileItem::StaticClass() {
  // Data is published as the data_ object itself, alongside the overwrite option and the protected
  // release.
  static const ClassInfo info = DeclareClass<TXUIFileItem, TXUICustomFileItem>("TXUIFileItem")
                                    .Property("Options", &TXUIFileItem::Options)
                                    .Property("ProtectedRelease", &TXUIFileItem::ProtectedRelease)
                                    .Property("Data", &TXUIFileItem::data_)
                                    .Build();
  return info;
}

bool TXUIFileItem::AssignFrom(const TObject* source) {
  // The data object's contents are copied with Assign, so each item keeps its own data_. A
  // self-assignment or a source of another class leaves it untouched.
  if (const auto* src = dynamic_cast<const TXUIFileItem*>(source); src && src != this) {
    data_->Assign(src->data_.get());
  }
  // The published properties are copied afterwards through the base class chain.
  return TXUICustomFileItem::AssignFrom(source);
}

const ClassInfo& TXUITextFileItem::StaticClass() {
  static const ClassInfo info =
      DeclareClass<TXUITextFileItem, TXUICustomFileItem>("TXUITextFileItem")
          .Property("TextName", &TXUITextFileItem::TextName)
          .Property("Options", &TXUITextFileItem::Options)
          .Build();
  return info;
}

bool TXUITextFileItem::AssignFrom(const TObject* source) {
  // ResolvedText is not a published property, so the class-by-class copy in the base would not
  // carry it.
  if (const auto* src = dynamic_cast<const TXUITextFileItem*>(source)) {
    ResolvedText = src->ResolvedText;
  }
  return TXUICustomFileItem::AssignFrom(source);
}

const ClassInfo& TXUICopyFileItem::StaticClass() {
  // A single-file copy publishes its source and its overwrite option on top of FileName.
  static const ClassInfo info =
      DeclareClass<TXUICopyFileItem, TXUICustomFileItem>("TXUICopyFileItem")
          .Property("SourceName", &TXUICopyFileItem::SourceName)
          .Property("Options", &TXUICopyFileItem::Options)
          .Build();
  return info;
}

void TXUICopyFileItem::ExpandMacros() {
  // SourceName is expanded as well, so both ends of the copy go through the path macros.
  TXUICustomFileItem::ExpandMacros();
  Expand(SourceName);
}

const ClassInfo& TXUIDelFileItem::StaticClass() {
  // Adds no properties; the file to delete is FileName.
  static const ClassInfo info =
      DeclareClass<TXUIDelFileItem, TXUICustomFileItem>("TXUIDelFileItem").Build();
  return info;
}

std::unique_ptr<TXUIDelFileItem> TXUIDelFileItem::Make(std::string fileName,
                                                       TXUIErrorOptions errors) {
  // Delete-file records start in the isFile section; the origin overload then replaces it.
  auto item = NewRecord<TXUIDelFileItem>(errors, isFile);
  item->FileName = std::move(fileName);
  return item;
}

std::unique_ptr<TXUIDelFileItem> TXUIDelFileItem::Make(std::string fileName,
                                                       TXUIErrorOptions errors,
                                                       const TXItemOrigin& origin) {
  // Built like the delete-folder records: first the plain factory, then SetOrigin.
  auto item = Make(std::move(fileName), errors);
  item->SetOrigin(origin);
  return item;
}

const ClassInfo& TXUIRenameFileItem::StaticClass() {
  // A rename publishes the old name as SourceName, with FileName as the new name.
  static const ClassInfo info =
      DeclareClass<TXUIRenameFileItem, TXUICustomFileItem>("TXUIRenameFileItem")
          .Property("SourceName", &TXUIRenameFileItem::SourceName)
          .Property("Options", &TXUIRenameFileItem::Options)
          .Build();
  return info;
}

void TXUIRenameFileItem::ExpandMacros() {
  TXUICustomFileItem::ExpandMacros();
  // The old name is expanded too, so the rename sees two fully resolved paths.
  Expand(SourceName);
}

const ClassInfo& TXUIExecuteItem::StaticClass() {
  // The program to run is FileName, with its parameters, working folder and minimized flag.
  static const ClassInfo info = DeclareClass<TXUIExecuteItem, TXUICustomFileItem>("TXUIExecuteItem")
                                    .Property("Parameters", &TXUIExecuteItem::Parameters)
                                    .Property("WorkingFolder", &TXUIExecuteItem::WorkingFolder)
                                    .Property("RunMinimized", &TXUIExecuteItem::RunMinimized)
                                    .Build();
  return info;
}

void TXUIExecuteItem::ExpandMacros() {
  TXUICustomFileItem::ExpandMacros();
  // Parameters is expanded along with WorkingFolder, not only the path fields.
  Expand(Parameters);
  Expand(WorkingFolder);
}

// ---------------------------------------------------------------- file walks

const ClassInfo& TXUICustomFilesItem::StaticClass() {
  // The fields shared by the copy, delete and rename walks: the folder, the filter text and
  // whether sub-folders are included.
  static const ClassInfo info =
      DeclareClass<TXUICustomFilesItem, TXUICustomItem>("TXUICustomFilesItem")
          .Property("IncludeSubFolders", &TXUICustomFilesItem::IncludeSubFolders)
          .Property("FolderName", &TXUICustomFilesItem::FolderName)
          .Property("Filter", &TXUICustomFilesItem::Filter)
          .Build();
  return info;
}

void TXUICustomFilesItem::ExpandMacros() {
  TXUICustomItem::ExpandMacros();
  // Only FolderName is expanded at this level; Filter is kept as written.
  Expand(FolderName);
}

const ClassInfo& TXUICopyFilesItem::StaticClass() {
  // A copy walk adds the folder it copies from and its overwrite option.
  static const ClassInfo info =
      DeclareClass<TXUICopyFilesItem, TXUICustomFilesItem>("TXUICopyFilesItem")
          .Property("SourceFolder", &TXUICopyFilesItem::SourceFolder)
          .Property("Options", &TXUICopyFilesItem::Options)
          .Build();
  return info;
}

void TXUICopyFilesItem::ExpandMacros() {
  TXUICustomFilesItem::ExpandMacros();
  // The source folder is expanded after the base class's FolderName.
  Expand(SourceFolder);
}

const ClassInfo& TXUIDelFilesItem::StaticClass() {
  // Adds no properties to the walk fields.
  static const ClassInfo info =
      DeclareClass<TXUIDelFilesItem, TXUICustomFilesItem>("TXUIDelFilesItem").Build();
  return info;
}

std::unique_ptr<TXUIDelFilesItem> TXUIDelFilesItem::Make(std::string folderName, std::string filter,
                                                         bool includeSubFolders,
                                                         TXUIErrorOptions errors) {
  // Delete-files records also start in the isFile section, and carry the filter and sub-folder
  // flag they were given.
  auto item = NewRecord<TXUIDelFilesItem>(errors, isFile);
  item->FolderName = std::move(folderName);
  item->Filter = std::move(filter);
  item->IncludeSubFolders = includeSubFolders;
  return item;
}

std::unique_ptr<TXUIDelFilesItem> TXUIDelFilesItem::Make(std::string folderName, std::string filter,
                                                         bool includeSubFolders,
                                                         TXUIErrorOptions errors,
                                                         const TXItemOrigin& origin) {
  // The origin overload follows the same pattern as the other factories.
  auto item = Make(std::move(folderName), std::move(filter), includeSubFolders, errors);
  item->SetOrigin(origin);
  return item;
}

const ClassInfo& TXUIRenameFilesItem::StaticClass() {
  // A rename walk publishes the filter of names to match as SourceFilter next to Filter.
  static const ClassInfo info =
      DeclareClass<TXUIRenameFilesItem, TXUICustomFilesItem>("TXUIRenameFilesItem")
          .Property("SourceFilter", &TXUIRenameFilesItem::SourceFilter)
          .Property("Options", &TXUIRenameFilesItem::Options)
          .Build();
  return info;
}

// ---------------------------------------------------------------- groups and shortcuts

const ClassInfo& TXUICustomGroupItem::StaticClass() {
  // FolderID selects the special folder that group and icon items place their paths under.
  static const ClassInfo info =
      DeclareClass<TXUICustomGroupItem, TXUICustomItem>("TXUICustomGroupItem")
          .Property("FolderID", &TXUICustomGroupItem::FolderID)
          .Build();
  return info;
}

const ClassInfo& TXUIGroupItem::StaticClass() {
  // A group item publishes the group's name below its special folder.
  static const ClassInfo info = DeclareClass<TXUIGroupItem, TXUICustomGroupItem>("TXUIGroupItem")
                                    .Property("GroupName", &TXUIGroupItem::GroupName)
                                    .Build();
  return info;
}

void TXUIGroupItem::ExpandMacros() {
  TXUICustomGroupItem::ExpandMacros();
  // GroupName is expanded after the base class's fields.
  Expand(GroupName);
}

std::string TXUIGroupItem::GroupPath() const {
  return SpecialFolderPath(FolderID) + GroupName;
}

const ClassInfo& TXUIDelGroupItem::StaticClass() {
  // Derives from TXUIGroupItem, so it shares GroupName, FolderID and their expansion.
  static const ClassInfo info =
      DeclareClass<TXUIDelGroupItem, TXUIGroupItem>("TXUIDelGroupItem").Build();
  return info;
}

const ClassInfo& TXUIIconItem::StaticClass() {
  // An icon item publishes the shortcut's name, target, parameters, working folder, icon index and
  // whether it belongs on the desktop.
  static const ClassInfo info = DeclareClass<TXUIIconItem, TXUICustomGroupItem>("TXUIIconItem")
                                    .Property("IconIndex", &TXUIIconItem::IconIndex)
                                    .Property("IsDesktop", &TXUIIconItem::IsDesktop)
                                    .Property("LinkName", &TXUIIconItem::LinkName)
                                    .Property("Description", &TXUIIconItem::Description)
                                    .Property("FileName", &TXUIIconItem::FileName)
                                    .Property("Parameters", &TXUIIconItem::Parameters)
                                    .Property("WorkingFolder", &TXUIIconItem::WorkingFolder)
                                    .Build();
  return info;
}

void TXUIIconItem::ExpandMacros() {
  // The base class's fields come first, then the four path-like fields. Description and IconIndex
  // are left as written.
  TXUICustomGroupItem::ExpandMacros();
  Expand(LinkName);
  Expand(FileName);
  Expand(Parameters);
  Expand(WorkingFolder);
}

const ClassInfo& TXUIDelIconItem::StaticClass() {
  // Besides FolderID, a delete-icon item publishes only the link name.
  static const ClassInfo info =
      DeclareClass<TXUIDelIconItem, TXUICustomGroupItem>("TXUIDelIconItem")
          .Property("LinkName", &TXUIDelIconItem::LinkName)
          .Build();
  return info;
}

void TXUIDelIconItem::ExpandMacros() {
  TXUICustomGroupItem::ExpandMacros();
  // The link name is expanded the same way the icon item expands it.
  Expand(LinkName);
}

// ---------------------------------------------------------------- extended ini

const ClassInfo& TXUICustomXIniItem::StaticClass() {
  // Publishes the file, object name, object class and value name shared by the extended ini items.
  static const ClassInfo info =
      DeclareClass<TXUICustomXIniItem, TXUICustomItem>("TXUICustomXIniItem")
          .Property("FileName", &TXUICustomXIniItem::FileName)
          .Property("ObjectName", &TXUICustomXIniItem::ObjectName)
          .Property("ObjectClass", &TXUICustomXIniItem::ObjectClass)
          .Property("ValueName", &TXUICustomXIniItem::ValueName)
          .Build();
  return info;
}

void TXUICustomXIniItem::ExpandMacros() {
  TXUICustomItem::ExpandMacros();
  Expand(FileName);
  // FileName and ValueName are expanded; ObjectName and ObjectClass are kept as written.
  Expand(ValueName);
}

const ClassInfo& TXUIXIniItem::StaticClass() {
  // A write adds the value and its option to the shared fields.
  static const ClassInfo info = DeclareClass<TXUIXIniItem, TXUICustomXIniItem>("TXUIXIniItem")
                                    .Property("Value", &TXUIXIniItem::Value)
                                    .Property("Options", &TXUIXIniItem::Options)
                                    .Build();
  return info;
}

void TXUIXIniItem::ExpandMacros() {
  TXUICustomXIniItem::ExpandMacros();
  // The value is expanded after the shared fields.
  Expand(Value);
}

const ClassInfo& TXUIDelXIniItem::StaticClass() {
  // Adds no properties to the shared fields.
  static const ClassInfo info =
      DeclareClass<TXUIDelXIniItem, TXUICustomXIniItem>("TXUIDelXIniItem").Build();
  return info;
}

std::unique_ptr<TXUIDelXIniItem> TXUIDelXIniItem::Make(std::string fileName, std::string objectName,
                                                       std::string objectClass,
                                                       std::string valueName,
                                                       TXUIErrorOptions errors) {
  // Extended-ini delete records start in the isIni section.
  auto item = NewRecord<TXUIDelXIniItem>(errors, isIni);
  item->FileName = std::move(fileName);
  item->ObjectName = std::move(objectName);
  item->ObjectClass = std::move(objectClass);
  item->ValueName = std::move(valueName);
  return item;
}

std::unique_ptr<TXUIDelXIniItem> TXUIDelXIniItem::Make(std::string fileName, std::string objectName,
                                                       std::string objectClass,
                                                       std::string valueName,
                                                       TXUIErrorOptions errors,
                                                       const TXItemOrigin& origin) {
  // Built like the other factories: first the plain overload, then the origin.
  auto item = Make(std::move(fileName), std::move(objectName), std::move(objectClass),
                   std::move(valueName), errors);
  item->SetOrigin(origin);
  return item;
}

// ---------------------------------------------------------------- registry

const ClassInfo& TXUICustomRegItem::StaticClass() {
  // Every registry item publishes its root, its option and its key name.
  static const ClassInfo info = DeclareClass<TXUICustomRegItem, TXUICustomItem>("TXUICustomRegItem")
                                    .Property("RootID", &TXUICustomRegItem::RootID)
                                    .Property("Options", &TXUICustomRegItem::Options)
                                    .Property("KeyName", &TXUICustomRegItem::KeyName)
                                    .Build();
  return info;
}

void TXUICustomRegItem::ExpandMacros() {
  TXUICustomItem::ExpandMacros();
  // Only KeyName is expanded here; RootID is a handle, not text.
  Expand(KeyName);
}

namespace {
template <class T>
std::unique_ptr<T> NewRegRecord(HKEY root, std::string keyName, TXUIRegOptions options,
                                TXUIErrorOptions errors, bool saveUndo) {
  // The shared part of every registry factory: section isReg, plus root, key, option and the
  // record's own SaveUndo.
  auto item = NewRecord<T>(errors, isReg);
  item->RootID = root;
  item->KeyName = std::move(keyName);
  item->Options = options;
  item->SaveUndo = saveUndo;
  return item;
}
}  // namespace

const ClassInfo& TXUIRegKeyItem::StaticClass() {
  static const ClassInfo info =
      DeclareClass<TXUIRegKeyItem, TXUICustomRegItem>("TXUIRegKeyItem").Build();
  return info;
}

std::unique_ptr<TXUIRegKeyItem> TXUIRegKeyItem::Make(HKEY root, std::string keyName,
                                                     TXUIRegOptions options,
                                                     TXUIErrorOptions errors, bool saveUndo) {
  // Creating keys goes straight through the shared registry factory.
  return NewRegRecord<TXUIRegKeyItem>(root, std::move(keyName), options, errors, saveUndo);
}

std::unique_ptr<TXUIRegKeyItem> TXUIRegKeyItem::Make(HKEY root, std::string keyName,
                                                     TXUIRegOptions options,
                                                     TXUIErrorOptions errors, bool saveUndo,
                                                     const TXItemOrigin& origin) {
  // Built like the other factories: first the plain overload, then the origin.
  auto item = Make(root, std::move(keyName), options, errors, saveUndo);
  item->SetOrigin(origin);
  return item;
}

const ClassInfo& TXUIDelRegKeyItem::StaticClass() {
  static const ClassInfo info =
      DeclareClass<TXUIDelRegKeyItem, TXUICustomRegItem>("TXUIDelRegKeyItem").Build();
  return info;
}

std::unique_ptr<TXUIDelRegKeyItem> TXUIDelRegKeyItem::Make(HKEY root, std::string keyName,
                                                           TXUIRegOptions options,
                                                           TXUIErrorOptions errors, bool saveUndo) {
  // Deleting keys also goes straight through the shared registry factory.
  return NewRegRecord<TXUIDelRegKeyItem>(root, std::move(keyName), options, errors, saveUndo);
}

std::unique_ptr<TXUIDelRegKeyItem> TXUIDelRegKeyItem::Make(HKEY root, std::string keyName,
                                                           TXUIRegOptions options,
                                                           TXUIErrorOptions errors, bool saveUndo,
                                                           const TXItemOrigin& origin) {
  // Built like the other factories: first the plain overload, then the origin.
  auto item = Make(root, std::move(keyName), options, errors, saveUndo);
  item->SetOrigin(origin);
  return item;
}

const ClassInfo& TXUICustomRegValItem::StaticClass() {
  // Adds the value name shared by the value write and value delete items.
  static const ClassInfo info =
      DeclareClass<TXUICustomRegValItem, TXUICustomRegItem>("TXUICustomRegValItem")
          .Property("ValueName", &TXUICustomRegValItem::ValueName)
          .Build();
  return info;
}

void TXUICustomRegValItem::ExpandMacros() {
  TXUICustomRegItem::ExpandMacros();
  // The value name is expanded after the key name.
  Expand(ValueName);
}

const ClassInfo& TXUIRegValItem::StaticClass() {
  // A value write publishes the text of the value and the type it is stored as.
  static const ClassInfo info = DeclareClass<TXUIRegValItem, TXUICustomRegValItem>("TXUIRegValItem")
                                    .Property("Value", &TXUIRegValItem::Value)
                                    .Property("ValueType", &TXUIRegValItem::ValueType)
                                    .Build();
  return info;
}

void TXUIRegValItem::ExpandMacros() {
  TXUICustomRegValItem::ExpandMacros();
  // The value text is expanded before Run converts it to its type.
  Expand(Value);
}

std::unique_ptr<TXUIRegValItem> TXUIRegValItem::Make(HKEY root, std::string keyName,
                                                     std::string valueName, std::string value,
                                                     TXUIRegValues valueType,
                                                     TXUIRegOptions options,
                                                     TXUIErrorOptions errors, bool saveUndo) {
  // The value fields are set after the shared registry fields.
  auto item = NewRegRecord<TXUIRegValItem>(root, std::move(keyName), options, errors, saveUndo);
  item->ValueName = std::move(valueName);
  item->Value = std::move(value);
  item->ValueType = valueType;
  return item;
}

std::unique_ptr<TXUIRegValItem> TXUIRegValItem::Make(HKEY root, std::string keyName,
                                                     std::string valueName, std::string value,
                                                     TXUIRegValues valueType,
                                                     TXUIRegOptions options,
                                                     TXUIErrorOptions errors, bool saveUndo,
                                                     const TXItemOrigin& origin) {
  auto item = Make(root, std::move(keyName), std::move(valueName), std::move(value), valueType,
                   options, errors, saveUndo);
  item->SetOrigin(origin);
  return item;
}

const ClassInfo& TXUIDelRegValItem::StaticClass() {
  static const ClassInfo info =
      DeclareClass<TXUIDelRegValItem, TXUICustomRegValItem>("TXUIDelRegValItem").Build();
  return info;
}

std::unique_ptr<TXUIDelRegValItem> TXUIDelRegValItem::Make(HKEY root, std::string keyName,
                                                           std::string valueName,
                                                           TXUIErrorOptions errors, bool saveUndo) {
  // A value delete takes no option, so it is built with optrNone.
  auto item = NewRegRecord<TXUIDelRegValItem>(root, std::move(keyName), optrNone, errors, saveUndo);
  item->ValueName = std::move(valueName);
  return item;
}

std::unique_ptr<TXUIDelRegValItem> TXUIDelRegValItem::Make(HKEY root, std::string keyName,
                                                           std::string valueName,
                                                           TXUIErrorOptions errors, bool saveUndo,
                                                           const TXItemOrigin& origin) {
  // Built like the other factories: first the plain overload, then the origin.
  auto item = Make(root, std::move(keyName), std::move(valueName), errors, saveUndo);
  item->SetOrigin(origin);
  return item;
}

// ---------------------------------------------------------------- system

const ClassInfo& TXUISysParametersItem::StaticClass() {
  // Publishes the action number, its integer parameter and the option that chooses the flags Run
  // passes.
  static const ClassInfo info =
      DeclareClass<TXUISysParametersItem, TXUICustomItem>("TXUISysParametersItem")
          .Property("Options", &TXUISysParametersItem::Options)
          .Property("Action", &TXUISysParametersItem::Action)
          .Property("uiParam", &TXUISysParametersItem::uiParam)
          .Build();
  return info;
}

const ClassInfo& TXUISysProfilesItem::StaticClass() {
  // Publishes the profile type, which picks one of four writes in Run, along with the section,
  // key, value and file.
  static const ClassInfo info =
      DeclareClass<TXUISysProfilesItem, TXUICustomItem>("TXUISysProfilesItem")
          .Property("ProfileType", &TXUISysProfilesItem::ProfileType)
          .Property("SectionName", &TXUISysProfilesItem::SectionName)
          .Property("KeyName", &TXUISysProfilesItem::KeyName)
          .Property("Value", &TXUISysProfilesItem::Value)
          .Property("FileName", &TXUISysProfilesItem::FileName)
          .Build();
  return info;
}

void TXUISysProfilesItem::ExpandMacros() {
  TXUICustomItem::ExpandMacros();
  Expand(SectionName);
  Expand(KeyName);
  Expand(Value);
  // All four text fields are expanded, including the section and key names.
  Expand(FileName);
}

const ClassInfo& TXUIMessageItem::StaticClass() {
  // Publishes the window class and title, the message by name or by number, both message
  // parameters, the timeout and how the message is delivered.
  static const ClassInfo info = DeclareClass<TXUIMessageItem, TXUICustomItem>("TXUIMessageItem")
                                    .Property("WndClass", &TXUIMessageItem::WndClass)
                                    .Property("WndTitle", &TXUIMessageItem::WndTitle)
                                    .Property("MsgName", &TXUIMessageItem::MsgName)
                                    .Property("WndMsg", &TXUIMessageItem::WndMsg)
                                    .Property("Timeout", &TXUIMessageItem::Timeout)
                                    .Property("wParam", &TXUIMessageItem::wParam)
                                    .Property("lParam", &TXUIMessageItem::lParam)
                                    .Property("Options", &TXUIMessageItem::Options)
                                    .Property("Broadcast", &TXUIMessageItem::Broadcast)
                                    .Build();
  return info;
}

// ---------------------------------------------------------------- version searches

const ClassInfo& TXUICustomSearchVersionItem::StaticClass() {
  // Publishes the file name, the version range from FromVersion to ToVersion, and the find and
  // option settings that the version searches share.
  static const ClassInfo info =
      DeclareClass<TXUICustomSearchVersionItem, TXUICustomItem>("TXUICustomSearchVersionItem")
          .Property("FileName", &TXUICustomSearchVersionItem::FileName)
          .Property("FromVersion", &TXUICustomSearchVersionItem::FromVersion)
          .Property("ToVersion", &TXUICustomSearchVersionItem::ToVersion)
          .Property("Find", &TXUICustomSearchVersionItem::Find)
          .Property("Options", &TXUICustomSearchVersionItem::Options)
          .Build();
  return info;
}

void TXUICustomSearchVersionItem::ExpandMacros() {
  TXUICustomItem::ExpandMacros();
  // Only FileName is expanded; the version bounds are kept as written.
  Expand(FileName);
}

const ClassInfo& TXUIFolderSearchVersionItem::StaticClass() {
  static const ClassInfo info =
      DeclareClass<TXUIFolderSearchVersionItem, TXUICustomSearchVersionItem>(
          "TXUIFolderSearchVersionItem")
          .Build();
  return info;
}

const ClassInfo& TXUIRegSearchVersionItem::StaticClass() {
  // A registry search adds the root, the key and the value name to read.
  static const ClassInfo info = DeclareClass<TXUIRegSearchVersionItem, TXUICustomSearchVersionItem>(
                                    "TXUIRegSearchVersionItem")
                                    .Property("RootID", &TXUIRegSearchVersionItem::RootID)
                                    .Property("KeyName", &TXUIRegSearchVersionItem::KeyName)
                                    .Property("ValueName", &TXUIRegSearchVersionItem::ValueName)
                                    .Build();
  return info;
}

void TXUIRegSearchVersionItem::ExpandMacros() {
  TXUICustomSearchVersionItem::ExpandMacros();
  Expand(KeyName);
  // The key and value names are expanded after FileName.
  Expand(ValueName);
}

// ---------------------------------------------------------------- registration

void RegisterInstallItemClasses() {
  // Each StaticClass builds its ClassInfo on first use, so this list also brings them all into
  // being. The Custom base classes are not in it, while TXInstall and TXUndo are registered next
  // to the item classes.
  for (const ClassInfo* c : {
           &TXUITextItem::StaticClass(),
           &TXUIComponentItem::StaticClass(),
           &TXUIFolderItem::StaticClass(),
           &TXUIDelFolderItem::StaticClass(),
           &TXUIFileItem::StaticClass(),
           &TXUITextFileItem::StaticClass(),
           &TXUICopyFileItem::StaticClass(),
           &TXUIDelFileItem::StaticClass(),
           &TXUIRenameFileItem::StaticClass(),
           &TXUIExecuteItem::StaticClass(),
           &TXUICopyFilesItem::StaticClass(),
           &TXUIDelFilesItem::StaticClass(),
           &TXUIRenameFilesItem::StaticClass(),
           &TXUIGroupItem::StaticClass(),
           &TXUIDelGroupItem::StaticClass(),
           &TXUIIconItem::StaticClass(),
           &TXUIDelIconItem::StaticClass(),
           &TXUIXIniItem::StaticClass(),
           &TXUIDelXIniItem::StaticClass(),
           &TXUIRegKeyItem::StaticClass(),
           &TXUIDelRegKeyItem::StaticClass(),
           &TXUIRegValItem::StaticClass(),
           &TXUIDelRegValItem::StaticClass(),
           &TXUISysParametersItem::StaticClass(),
           &TXUISysProfilesItem::StaticClass(),
           &TXUIMessageItem::StaticClass(),
           &TXUIFolderSearchVersionItem::StaticClass(),
           &TXUIRegSearchVersionItem::StaticClass(),
           &TXInstall::StaticClass(),
           &TXUndo::StaticClass(),
       }) {
    // Every class in the list is registered by its ClassInfo.
    RegisterClass(*c);
  }
}

}  // namespace velmora
