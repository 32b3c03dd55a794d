#pragma once

// The roots of install scripts and undo logs, their application entries and
// the lists that hold their items.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/Collection.h"
#include "core/ObjectList.h"
#include "core/Persistent.h"
#include "install/Items.h"
#include "lang/LocaleIDStringList.h"
#include "store/StreamObject.h"

namespace velmora {

// An image held as a stream object (the wizard's top image).
class TXImageObject : public TXCustomSizeStreamObject {
  VELMORA_CLASS(TXImageObject)
};

// The wizard's colours and top image.
class TXUIDesignObject : public TXPersistent {
  VELMORA_CLASS(TXUIDesignObject)
 public:
  int32_t TopColor1 = 0;
  int32_t TopColor2 = 0;
  int32_t FontColor = 0;
  int32_t ShadowColor = 0;
  TXImageObject& TopImage() const { return *topImage_; }

  void Clear() override;
  bool AssignFrom(const TObject* source) override;

 private:
  std::unique_ptr<TXImageObject> topImage_ = New<TXImageObject>();
};

// One installed application: its uninstall entry, its undo log, what runs
// while it is running and what starts it after installation.
class TXUIAppItem : public TXLocalizedCollectionItem {
  VELMORA_CLASS(TXUIAppItem)
 public:
  bool optSaveLog = false;
  bool optCleanFolders = false;
  bool optRequired = false;
  bool optShowComponentsTitle = false;
  uint8_t AppIdx = 0;
  uint8_t LogIdx = 0;
  std::string Title;
  std::string LogTitle;
  std::string Icon;
  std::string Version;
  std::string Mutex;  // one name per line
  std::string MutexTitle;
  std::string WndTitle;  // one title per line
  std::string Folder;
  std::string LaunchOperation = "open";
  std::string Launch;
  std::string LaunchParams;
  std::string UIExe;
  std::string UILog;
  TXStrings CleanFolders;
  TXStringCollection& UIInfo() const { return *uiInfo_; }
  TXStringCollection& TitleExtension() const { return *titleExtension_; }

  void ClearData() override;
  bool AssignFrom(const TObject* source) override;
  // Replaces the path macros in Mutex, Folder, Launch, LaunchParams, UIExe,
  // UILog and every line of CleanFolders.
  void ExpandMacros();

 private:
  std::unique_ptr<TXStringCollection> uiInfo_ = New<TXStringCollection>(this);
  std::unique_ptr<TXStringCollection> titleExtension_ = New<TXStringCollection>(this);
};

class TXUIAppCollection : public TXCollection {
  VELMORA_CLASS(TXUIAppCollection)
 public:
  explicit TXUIAppCollection(TObject* owner = nullptr);
  TXUIAppItem* Items(int32_t index) const { return static_cast<TXUIAppItem*>(GetItem(index)); }
  TXUIAppItem* Add() { return static_cast<TXUIAppItem*>(TCollection::Add()); }
  // The first entry; an empty one is added first when there is none.
  TXUIAppItem& First();
};

// The owning list of a script's items, in script order.
class TXUIObjectList : public TXObjectList {
  VELMORA_CLASS(TXUIObjectList)
 public:
  // The element as a script item; none for an element of another class.
  TXUICustomItem* Items(int32_t index) const {
    return dynamic_cast<TXUICustomItem*>(TXObjectList::Items(index));
  }
  int32_t Add(std::unique_ptr<TXUICustomItem> item) { return TXObjectList::Add(std::move(item)); }
  void Insert(int32_t index, std::unique_ptr<TXUICustomItem> item) {
    TXObjectList::Insert(index, std::move(item));
  }
  // Reverses the order of the items in place.
  void Reverse();
};

// Items of a script's list that the split lists refer to; not owned.
using TXUIItemRefs = std::vector<TXUICustomItem*>;

// The root shared by install scripts and undo logs.
class TXCustomUI : public TXLocalizedPersistent {
  VELMORA_CLASS(TXCustomUI)
 public:
  bool optAdminRequired = false;
  bool optSilent = false;
  bool optRestart = false;

  TXUIDesignObject& Design() const { return *design_; }
  TXUIAppCollection& AppItems() const { return *appItems_; }
  TXUIObjectList& Items() { return items_; }
  const TXUIObjectList& Items() const { return items_; }
  // Appends an item (an undo record made with its Make function, say) to
  // Items and answers it.
  template <class T>
  T* Add(std::unique_ptr<T> item) {
    T* added = item.get();
    items_.Add(std::move(item));
    return added;
  }

  void Clear() override;
  bool AssignFrom(const TObject* source) override;

 private:
  std::unique_ptr<TXUIDesignObject> design_ = New<TXUIDesignObject>();
  std::unique_ptr<TXUIAppCollection> appItems_ = New<TXUIAppCollection>(this);
  TXUIObjectList items_;
};

// An install script: settings, the wizard's design, application entries and
// the items, with the items split by kind.
class TXInstall : public TXCustomUI {
  VELMORA_CLASS(TXInstall)
 public:
  std::string Title;
  std::string UpdateTitle;
  std::string DefaultFolderName;
  std::string DefaultGroupName;
  std::string DefaultFolderExt;
  std::string UIExt;
  bool optShowApps = false;
  bool optAppDemo = false;
  bool optAppUpdate = false;
  bool optAppAddOn = false;
  bool optShowCreateDesktopShortcut = true;

  // The languages the script provides.
  TXLocaleIDStringList& LgIDs() const { return *lgIDs_; }

  const TXUIItemRefs& Searches() const { return searches_; }
  const TXUIItemRefs& Upgrades() const { return upgrades_; }
  const TXUIItemRefs& Texts() const { return texts_; }
  const TXUIItemRefs& Components() const { return components_; }
  const TXUIItemRefs& Actions() const { return actions_; }

  // Rebuilds the five lists from Items by Section and resolves the texts
  // of the text-file items.
  void SplitItems();
  // The Text of the first text item named `name` (exact letter case) whose
  // language fits `lgid`: equal to it, neutral, or, for a neutral `lgid`,
  // the install language. Empty when none fits.
  std::string FindText(uint32_t lgid, const std::string& name) const;

  // Version searches. IsReinstall: whether a reinstall search finds its
  // file in `folder`. FindOldVersions: sets OldFolder, OldVersion and
  // ReinstallFolder of the install context from the searches that match.
  bool IsReinstall(const std::string& folder);
  void FindOldVersions();

  void Clear() override;
  bool AssignFrom(const TObject* source) override;

 private:
  const TXStrings& LgIDLines() const { return lgIDs_->Lines(); }
  void SetLgIDLines(const TXStrings& lines) { lgIDs_->SetLines(lines); }

  std::unique_ptr<TXLocaleIDStringList> lgIDs_ = std::make_unique<TXLocaleIDStringList>();
  TXUIItemRefs searches_, upgrades_, texts_, components_, actions_;
};

// An undo log: the undo records of one application entry.
class TXUndo : public TXCustomUI {
  VELMORA_CLASS(TXUndo)
};

// An owning list of undo logs.
class TXUndoList : public TXObjectList {
  VELMORA_CLASS(TXUndoList)
 public:
  TXUndo* Items(int32_t index) const { return static_cast<TXUndo*>(TXObjectList::Items(index)); }
  int32_t Add(std::unique_ptr<TXUndo> undo) { return TXObjectList::Add(std::move(undo)); }
};

}  // namespace velmora
