/*
 * Registers each script class with the reflection builder so that its published properties can be
 * read and written by name, and gives the roots their Clear and AssignFrom. Each AssignFrom copies
 * the simple properties its own class declares through CopyClassProperties, then copies the owned
 * sub-objects with Assign, then calls its base. TXInstall keeps five non-owning lists of its
 * items, split by Section. SplitItems rebuilds these lists and has to run again whenever Items
 * changes. FindText searches the text list and uses the install context's language for neutral
 * requests.
 */
#include "install/Scripts.h"

#include "install/InstallContext.h"
#include "install/PropertyCopy.h"
#include "platform/PathMacros.h"

namespace velmora {

const ClassInfo& TXImageObject::StaticClass() {
  // TXImageObject declares no properties of its own and keeps only what TXCustomSizeStreamObject
  // publishes.
  static const ClassInfo info =
      DeclareClass<TXImageObject, TXCustomSizeStreamObject>("TXImageObject").Build();
  return info;
}

// ---------------------------------------------------------------- design

const ClassInfo& TXUIDesignObject::StaticClass() {
  // TopImage is an object property, which CopyClassProperties skips, so AssignFrom copies it
  // separately through Assign.
  static const ClassInfo info = DeclareClass<TXUIDesignObject, TXPersistent>("TXUIDesignObject")
                                    .Property("TopColor1", &TXUIDesignObject::TopColor1)
                                    .Property("TopColor2", &TXUIDesignObject::TopColor2)
                                    .Property("FontColor", &TXUIDesignObject::FontColor)
                                    .Property("ShadowColor", &TXUIDesignObject::ShadowColor)
                                    .Property("TopImage", &TXUIDesignObject::topImage_)
                                    .Build();
  return info;
}

void TXUIDesignObject::Clear() {
  TXPersistent::Clear();
  TopColor1 = TopColor2 = FontColor = ShadowColor = 0;
  // The image is cleared in place and not replaced, so references from TopImage() stay valid.
  topImage_->Clear();
}

bool TXUIDesignObject::AssignFrom(const TObject* source) {
  // The copy is skipped when assigning to itself or from another class, but the base AssignFrom
  // still runs and its result is answered.
  if (const auto* src = dynamic_cast<const TXUIDesignObject*>(source); src && src != this) {
    CopyClassProperties(*this, *src, StaticClass());
    topImage_->Assign(src->topImage_.get());
  }
  return TXPersistent::AssignFrom(source);
}

// ---------------------------------------------------------------- application entries

const ClassInfo& TXUIAppItem::StaticClass() {
  // UIInfo and TitleExtension are object properties that AssignFrom copies with Assign; the others
  // are simple values that CopyClassProperties copies.
  static const ClassInfo info =
      DeclareClass<TXUIAppItem, TXLocalizedCollectionItem>("TXUIAppItem")
          .Property("optSaveLog", &TXUIAppItem::optSaveLog)
          .Property("optCleanFolders", &TXUIAppItem::optCleanFolders)
          .Property("optRequired", &TXUIAppItem::optRequired)
          .Property("optShowComponentsTitle", &TXUIAppItem::optShowComponentsTitle)
          .Property("AppIdx", &TXUIAppItem::AppIdx)
          .Property("LogIdx", &TXUIAppItem::LogIdx)
          .Property("Title", &TXUIAppItem::Title)
          .Property("LogTitle", &TXUIAppItem::LogTitle)
          .Property("Icon", &TXUIAppItem::Icon)
          .Property("Version", &TXUIAppItem::Version)
          .Property("Mutex", &TXUIAppItem::Mutex)
          .Property("MutexTitle", &TXUIAppItem::MutexTitle)
          .Property("WndTitle", &TXUIAppItem::WndTitle)
          .Property("Folder", &TXUIAppItem::Folder)
          .Property("LaunchOperation", &TXUIAppItem::LaunchOperation)
          .Property("Launch", &TXUIAppItem::Launch)
          .Property("LaunchParams", &TXUIAppItem::LaunchParams)
          .Property("UIExe", &TXUIAppItem::UIExe)
          .Property("UILog", &TXUIAppItem::UILog)
          .Property("CleanFolders", &TXUIAppItem::CleanFolders)
          .Property("UIInfo", &TXUIAppItem::uiInfo_)
          .Property("TitleExtension", &TXUIAppItem::titleExtension_)
          .Build();
  return info;
}

void TXUIAppItem::ClearData() {
  TXLocalizedCollectionItem::ClearData();
  optSaveLog = optCleanFolders = optRequired = optShowComponentsTitle = false;
  AppIdx = LogIdx = 0;
  for (std::string* s : {&Title, &LogTitle, &Icon, &Version, &Mutex, &MutexTitle, &WndTitle,
                         &Folder, &Launch, &LaunchParams, &UIExe, &UILog}) {
    s->clear();
  }
  // LaunchOperation goes back to "open", its declared default, and is not left empty.
  LaunchOperation = "open";
  CleanFolders.clear();
  uiInfo_->Clear();
  titleExtension_->Clear();
}

bool TXUIAppItem::AssignFrom(const TObject* source) {
  if (const auto* src = dynamic_cast<const TXUIAppItem*>(source); src && src != this) {
    CopyClassProperties(*this, *src, StaticClass());
    uiInfo_->Assign(src->uiInfo_.get());
    titleExtension_->Assign(src->titleExtension_.get());
  }
  return TXLocalizedCollectionItem::AssignFrom(source);
}

void TXUIAppItem::ExpandMacros() {
  // Only these six strings and the CleanFolders lines are expanded; Title, LogTitle, Icon,
  // Version, MutexTitle and WndTitle keep their text as written.
  for (std::string* s : {&Mutex, &Folder, &Launch, &LaunchParams, &UIExe, &UILog})
    *s = ExpandPath(*s);
  for (std::string& line : CleanFolders)
    line = ExpandPath(line);
}

const ClassInfo& TXUIAppCollection::StaticClass() {
  static const ClassInfo info =
      DeclareClass<TXUIAppCollection, TXCollection>("TXUIAppCollection").Build();
  return info;
}

// The collection is built for TXUIAppItem, which is what lets Items and Add use static_cast.
TXUIAppCollection::TXUIAppCollection(TObject* owner)
    : TXCollection(TXUIAppItem::StaticClass(), owner) {}

TXUIAppItem& TXUIAppCollection::First() {
  // On an empty collection this adds an entry, so calling First changes Count from 0 to 1.
  if (Count() == 0) Add();
  return *Items(0);
}

// ---------------------------------------------------------------- lists

const ClassInfo& TXUIObjectList::StaticClass() {
  static const ClassInfo info =
      DeclareClass<TXUIObjectList, TXObjectList>("TXUIObjectList").Build();
  return info;
}

// Extracting from the end gives the items last first, and appending them in that order reverses
// the list: [a,b,c] is taken as [c,b,a] and put back as [c,b,a].
void TXUIObjectList::Reverse() {
  std::vector<std::unique_ptr<TObject>> taken;
  taken.reserve(static_cast<size_t>(Count()));
  while (Count() > 0)
    taken.push_back(Extract(Count() - 1));
  for (auto& element : taken)
    TXObjectList::Insert(Count(), std::move(element));
}

const ClassInfo& TXUndoList::StaticClass() {
  static const ClassInfo info = DeclareClass<TXUndoList, TXObjectList>("TXUndoList").Build();
  return info;
}

// ---------------------------------------------------------------- roots

const ClassInfo& TXCustomUI::StaticClass() {
  // Design and AppItems are object properties that AssignFrom copies with Assign; the Items list
  // is not published here and is cloned item by item.
  static const ClassInfo info = DeclareClass<TXCustomUI, TXLocalizedPersistent>("TXCustomUI")
                                    .Property("Design", &TXCustomUI::design_)
                                    .Property("AppItems", &TXCustomUI::appItems_)
                                    .Property("optAdminRequired", &TXCustomUI::optAdminRequired)
                                    .Property("optSilent", &TXCustomUI::optSilent)
                                    .Property("optRestart", &TXCustomUI::optRestart)
                                    .Build();
  return info;
}

void TXCustomUI::Clear() {
  TXLocalizedPersistent::Clear();
  optAdminRequired = optSilent = optRestart = false;
  design_->Clear();
  appItems_->Clear();
  items_.Clear();
}

bool TXCustomUI::AssignFrom(const TObject* source) {
  if (const auto* src = dynamic_cast<const TXCustomUI*>(source); src && src != this) {
    CopyClassProperties(*this, *src, StaticClass());
    design_->Assign(src->design_.get());
    appItems_->Assign(src->appItems_.get());
    // The target's items are dropped and each source item is cloned, so the two scripts own
    // separate items; elements that are not script items come back as null from Items and are not
    // copied.
    items_.Clear();
    for (int32_t i = 0; i < src->items_.Count(); ++i) {
      if (const TXUICustomItem* item = src->items_.Items(i)) items_.Add(CloneItem(*item));
    }
  }
  return TXLocalizedPersistent::AssignFrom(source);
}

const ClassInfo& TXInstall::StaticClass() {
  // LgIDs is published through accessors over the lines of lgIDs_, so CopyClassProperties copies
  // those lines and AssignFrom then Assigns the whole list as well.
  static const ClassInfo info =
      DeclareClass<TXInstall, TXCustomUI>("TXInstall")
          .Property("LgIDs", &TXInstall::LgIDLines, &TXInstall::SetLgIDLines)
          .Property("Title", &TXInstall::Title)
          .Property("UpdateTitle", &TXInstall::UpdateTitle)
          .Property("DefaultFolderName", &TXInstall::DefaultFolderName)
          .Property("DefaultGroupName", &TXInstall::DefaultGroupName)
          .Property("DefaultFolderExt", &TXInstall::DefaultFolderExt)
          .Property("UIExt", &TXInstall::UIExt)
          .Property("optShowApps", &TXInstall::optShowApps)
          .Property("optAppDemo", &TXInstall::optAppDemo)
          .Property("optAppUpdate", &TXInstall::optAppUpdate)
          .Property("optAppAddOn", &TXInstall::optAppAddOn)
          .Property("optShowCreateDesktopShortcut", &TXInstall::optShowCreateDesktopShortcut)
          .Build();
  return info;
}

void TXInstall::Clear() {
  // The split lists refer to the items that the base frees.
  for (TXUIItemRefs* list : {&searches_, &upgrades_, &texts_, &components_, &actions_})
    list->clear();
  TXCustomUI::Clear();
  lgIDs_->Clear();
  for (std::string* s :
       {&Title, &UpdateTitle, &DefaultFolderName, &DefaultGroupName, &DefaultFolderExt, &UIExt}) {
    s->clear();
  }
  optShowApps = optAppDemo = optAppUpdate = optAppAddOn = false;
  // optShowCreateDesktopShortcut goes back to true, its declared default, unlike the other
  // options.
  optShowCreateDesktopShortcut = true;
}

bool TXInstall::AssignFrom(const TObject* source) {
  // The base runs first so that the items are cloned before SplitItems rebuilds the lists over
  // them; SplitItems also runs when the source is a TXCustomUI that is not a TXInstall, because
  // the base has replaced the items.
  const bool handled = TXCustomUI::AssignFrom(source);
  if (const auto* src = dynamic_cast<const TXInstall*>(source); src && src != this) {
    CopyClassProperties(*this, *src, StaticClass());
    lgIDs_->Assign(src->lgIDs_.get());
  }
  SplitItems();
  return handled;
}

void TXInstall::SplitItems() {
  // Clearing first keeps repeated calls from listing an item twice.
  for (TXUIItemRefs* list : {&searches_, &upgrades_, &texts_, &components_, &actions_})
    list->clear();
  for (int32_t i = 0; i < Items().Count(); ++i) {
    TXUICustomItem* item = Items().Items(i);
    if (!item) continue;
    switch (item->Section) {
      case isText:
        texts_.push_back(item);
        break;
      case isComponent:
        components_.push_back(item);
        break;
      case isSearch:
        searches_.push_back(item);
        break;
      case isUpgrade:
        upgrades_.push_back(item);
        break;
      default:
        // Every Section other than the four named ones goes to actions_, in script order.
        actions_.push_back(item);
    }
  }
  // Texts are resolved only after the loop has collected all of them, so a text placed later in
  // the script than its text-file item is still found.
  for (TXUICustomItem* item : actions_) {
    if (auto* textFile = dynamic_cast<TXUITextFileItem*>(item)) {
      textFile->ResolvedText = FindText(textFile->LgID, textFile->TextName);
    }
  }
}

std::string TXInstall::FindText(uint32_t lgid, const std::string& name) const {
  const uint32_t installLgID = InstallContext().InstallLgID;
  for (const TXUICustomItem* item : texts_) {
    const auto* text = dynamic_cast<const TXUITextItem*>(item);
    if (!text || text->TextName != name) continue;
    // Example with install language 7: a request for 9 accepts texts of language 9 or 0, and a
    // request for 0 accepts 0 or 7. The first text that fits in script order wins, so a neutral
    // text placed before a specific one hides it.
    if (text->LgID == lgid || text->LgID == 0 || (lgid == 0 && text->LgID == installLgID)) {
      return text->Text;
    }
  }
  // No fitting text gives an empty string, which cannot be told apart from a text whose Text is
  // empty.
  return {};
}

const ClassInfo& TXUndo::StaticClass() {
  // TXUndo declares no fields of its own; its LgID is published through the GetLgID and SetLgID
  // accessors.
  static const ClassInfo info = DeclareClass<TXUndo, TXCustomUI>("TXUndo")
                                    .Property("LgID", &TXUndo::GetLgID, &TXUndo::SetLgID)
                                    .Build();
  return info;
}

}  // namespace velmora
