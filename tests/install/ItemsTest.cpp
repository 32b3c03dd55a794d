/*
 * Checks the install item classes through the class registry. It covers the property names each
 * concrete class publishes, starting values, object-text round trips, Assign and CloneItem,
 * SameItem, item texts, macro expansion, the Make constructors for undo records and the
 * data-storing interface. The fixture registers item classes and path expanders and resets the
 * install context before each test, so FindClass can build any item by name. Create and OwnNames
 * let the table-driven tests walk every class by name and see only what a class adds beyond the
 * base item.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/ClassInfo.h"
#include "install/InstallContext.h"
#include "install/Items.h"
#include "install/Scripts.h"
#include "store/ObjectText.h"

namespace velmora {
namespace {

// Registration has to come before any Create call, because FindClass only knows registered
// classes. The context is reset so that values a test sets on it, such as InstallFolder in the
// macro test, start fresh in the next test.
class ItemsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterInstallItemClasses();
    RegisterPathExpanders();
    ResetInstallContext();
  }
};

// Builds an item by class name. An unknown name records a nonfatal failure naming the class and
// returns null. A registered class that is not a TXUICustomItem also comes back as null from the
// dynamic_cast.
std::unique_ptr<TXUICustomItem> Create(const std::string& className) {
  const ClassInfo* cls = FindClass(className);
  EXPECT_NE(cls, nullptr) << className;
  if (!cls) return nullptr;
  return std::unique_ptr<TXUICustomItem>(dynamic_cast<TXUICustomItem*>(cls->Create().release()));
}

// Keeps a property of cls unless stop resolves the same name to the very same PropertyInfo object.
// Inherited base properties therefore drop out, while a property that is declared again in a
// subclass under a base name would stay. The order is that of cls.Properties(). For example,
// TXUIFolderItem yields just FolderName.
std::vector<std::string> OwnNames(const ClassInfo& cls, const ClassInfo& stop) {
  std::vector<std::string> names;
  for (const PropertyInfo* p : cls.Properties()) {
    if (stop.FindProperty(p->Name()) == p) continue;
    names.push_back(p->Name());
  }
  return names;
}

// The published vocabulary of every concrete class, in declaration order,
// after the base item's properties: this is what stored scripts contain.
TEST_F(ItemsTest, EveryClassPublishesItsPropertiesInDeclarationOrder) {
  // The base list is checked in full first, so the per-class lists below, which leave these ten
  // names out, rest on a known base.
  const ClassInfo& base = TXUICustomItem::StaticClass();
  std::vector<std::string> baseNames;
  for (const PropertyInfo* p : base.Properties())
    baseNames.push_back(p->Name());
  EXPECT_EQ(baseNames, (std::vector<std::string>{"LgID", "LogIdx", "ErrorOptions", "Section",
                                                 "Component", "IsUndo", "SaveUndo", "Condition",
                                                 "UpgFromVer", "UpgToVer"}));

  using Names = std::vector<std::string>;
  // std::map visits the classes in name order, not in this written order. Each list is compared as
  // an ordered vector, so swapping two declarations in a class fails the test.
  const std::map<std::string, Names> expected = {
      {"TXUITextItem", {"Text", "TextName"}},
      {"TXUIComponentItem", {"Title", "Description", "Required", "AppIdx", "Idx"}},
      {"TXUIFolderItem", {"FolderName"}},
      {"TXUIDelFolderItem", {"FolderName"}},
      {"TXUIFileItem", {"FileName", "Options", "ProtectedRelease", "Data"}},
      {"TXUITextFileItem", {"FileName", "TextName", "Options"}},
      {"TXUICopyFileItem", {"FileName", "SourceName", "Options"}},
      {"TXUIDelFileItem", {"FileName"}},
      {"TXUIRenameFileItem", {"FileName", "SourceName", "Options"}},
      {"TXUIExecuteItem", {"FileName", "Parameters", "WorkingFolder", "RunMinimized"}},
      {"TXUICopyFilesItem",
       {"IncludeSubFolders", "FolderName", "Filter", "SourceFolder", "Options"}},
      {"TXUIDelFilesItem", {"IncludeSubFolders", "FolderName", "Filter"}},
      {"TXUIRenameFilesItem",
       {"IncludeSubFolders", "FolderName", "Filter", "SourceFilter", "Options"}},
      {"TXUIGroupItem", {"FolderID", "GroupName"}},
      {"TXUIDelGroupItem", {"FolderID", "GroupName"}},
      {"TXUIIconItem",
       {"FolderID", "IconIndex", "IsDesktop", "LinkName", "Description", "FileName", "Parameters",
        "WorkingFolder"}},
      {"TXUIDelIconItem", {"FolderID", "LinkName"}},
      {"TXUIXIniItem", {"FileName", "ObjectName", "ObjectClass", "ValueName", "Value", "Options"}},
      {"TXUIDelXIniItem", {"FileName", "ObjectName", "ObjectClass", "ValueName"}},
      {"TXUIRegKeyItem", {"RootID", "Options", "KeyName"}},
      {"TXUIDelRegKeyItem", {"RootID", "Options", "KeyName"}},
      {"TXUIRegValItem", {"RootID", "Options", "KeyName", "ValueName", "Value", "ValueType"}},
      {"TXUIDelRegValItem", {"RootID", "Options", "KeyName", "ValueName"}},
      {"TXUISysParametersItem", {"Options", "Action", "uiParam"}},
      {"TXUISysProfilesItem", {"ProfileType", "SectionName", "KeyName", "Value", "FileName"}},
      {"TXUIMessageItem",
       {"WndClass", "WndTitle", "MsgName", "WndMsg", "Timeout", "wParam", "lParam", "Options",
        "Broadcast"}},
      {"TXUIFolderSearchVersionItem", {"FileName", "FromVersion", "ToVersion", "Find", "Options"}},
      {"TXUIRegSearchVersionItem",
       {"FileName", "FromVersion", "ToVersion", "Find", "Options", "RootID", "KeyName",
        "ValueName"}},
  };
  // ASSERT_TRUE stops the test at the first name FindClass cannot build. Streaming the name into
  // the EXPECT shows which class published a different list.
  for (const auto& [name, names] : expected) {
    auto item = Create(name);
    ASSERT_TRUE(item);
    EXPECT_EQ(OwnNames(item->GetClass(), base), names) << name;
  }
}

// Initial values: the kind each class starts with, and the defaults that
// differ from zero.
TEST_F(ItemsTest, NewItemsStartWithTheirInitialValues) {
  // Only these seven classes have their starting section checked. TXUIFileItem and TXUIRegValItem
  // start at isNone, while the Make constructors tested further down give isFile and isReg.
  const std::map<std::string, TXUISection> sections = {
      {"TXUITextItem", isText},
      {"TXUIComponentItem", isComponent},
      {"TXUIFolderItem", isNone},
      {"TXUIFileItem", isNone},
      {"TXUIRegValItem", isNone},
      {"TXUIFolderSearchVersionItem", isSearch},
      {"TXUIRegSearchVersionItem", isSearch},
  };
  for (const auto& [name, section] : sections) {
    auto item = Create(name);
    EXPECT_EQ(item->Section, section) << name;
    // The starting condition is the set holding only cdAlways. An empty set is a different value,
    // as the object-text test shows.
    EXPECT_EQ(item->Condition, TXUIConditions{cdAlways}) << name;
    EXPECT_EQ(item->ErrorOptions, eoIgnore);
    EXPECT_EQ(item->LgID, 0u);
    EXPECT_FALSE(item->IsUndo || item->SaveUndo);
  }
  // Class-specific defaults are read from directly constructed objects rather than through Create.
  // Group, icon and delete-icon items all start with FolderID 2.
  EXPECT_EQ(TXUIGroupItem().FolderID, 2);
  EXPECT_EQ(TXUIIconItem().FolderID, 2);
  EXPECT_EQ(TXUIDelIconItem().FolderID, 2);
  EXPECT_EQ(TXUIRegKeyItem().RootID, HKEY_CURRENT_USER);
  EXPECT_EQ(TXUIRegSearchVersionItem().RootID, HKEY_CURRENT_USER);
  EXPECT_EQ(TXUIMessageItem().Options, optmPost);
  EXPECT_EQ(TXUISysProfilesItem().ProfileType, optProfileString);
  EXPECT_EQ(TXUIRegValItem().ValueType, optrBoolean);
}

// Stored texts name enumerations and sets by identifier; an empty Condition
// set survives a round trip (and then never runs).
TEST_F(ItemsTest, ObjectTextKeepsEnumerationsByName) {
  // Each field is moved off its starting value, so a field lost on the round trip makes SameItem
  // fail.
  auto item = New<TXUIRegValItem>();
  item->ErrorOptions = eoAbort;
  item->Condition = TXUIConditions{cdAlways, cdOld};
  item->ValueType = optrDateTime;
  item->RootID = HKEY_LOCAL_MACHINE;
  item->KeyName = "Software\\Velmora";
  std::string text;
  ASSERT_TRUE(WriteObjectText(*item, text, false, true));
  // The searches include the enclosing > and < so they match a whole element value. An enumeration
  // is written as its identifier, not a number, and a set as bracketed comma-separated
  // identifiers.
  EXPECT_NE(text.find(">eoAbort<"), std::string::npos) << text;
  EXPECT_NE(text.find(">[cdAlways,cdOld]<"), std::string::npos) << text;
  EXPECT_NE(text.find(">optrDateTime<"), std::string::npos) << text;
  auto back = ReadObjectText(text, true);
  ASSERT_TRUE(back);
  // SameItem needs the same class and exact texts, so this shows every enumeration and the set
  // were read back from their names.
  EXPECT_TRUE(SameItem(item.get(), dynamic_cast<TXUICustomItem*>(back.get())));

  // An empty set is written and read back as empty; it does not fall back to the cdAlways default.
  item->Condition = {};
  ASSERT_TRUE(WriteObjectText(*item, text, false, true));
  back = ReadObjectText(text, true);
  EXPECT_TRUE(dynamic_cast<TXUICustomItem*>(back.get())->Condition.Empty());
}

TEST_F(ItemsTest, AssignCopiesWhatBothClassesShare) {
  // Assign between two objects of the same class copies every property, including the base ones
  // LgID and Component.
  auto profile = New<TXUISysProfilesItem>();
  profile->ProfileType = optPrivateProfileSection;
  profile->SectionName = "S";
  profile->KeyName = "K";
  profile->Value = "V";
  profile->FileName = "F";
  profile->LgID = 26;
  profile->Component = 3;
  auto copy = New<TXUISysProfilesItem>();
  copy->Assign(profile.get());
  EXPECT_TRUE(SameItem(profile.get(), copy.get()));

  // CloneItem has to copy the embedded stream together with its Version and TimeStamp, not share
  // them. The differing addresses and the read after the source is destroyed show the clone owns
  // its own bytes.
  auto file = New<TXUIFileItem>();
  file->FileName = "<install>a.bin";
  file->Options = optfIfNewer;
  const uint8_t bytes[] = {1, 2, 3};
  file->Data().DataStream().Write(bytes, 3);
  file->Data().Version = "5.3.0.1";
  file->Data().TimeStamp = TDateTime{45000.5};
  auto fileCopy = CloneItem(*file);
  auto& copied = dynamic_cast<TXUIFileItem&>(*fileCopy);
  EXPECT_EQ(copied.Options, optfIfNewer);
  EXPECT_EQ(copied.Data().DataStream().ToString(), "\x01\x02\x03");
  EXPECT_EQ(copied.Data().Version, "5.3.0.1");
  EXPECT_EQ(copied.Data().TimeStamp.Value, 45000.5);
  EXPECT_NE(&copied.Data(), &file->Data());
  // Destroying the original proves the clone's stream does not depend on it; the copy still holds
  // 3 bytes.
  file.reset();
  EXPECT_EQ(copied.Data().DataStream().Size(), 3);

  // A source of a sibling class gives only the properties of the shared
  // classes: the file name, not Options.
  auto rename = New<TXUIRenameFileItem>();
  rename->FileName = "b";
  rename->SourceName = "a";
  rename->Options = optfRename;
  rename->ErrorOptions = eoShow;
  auto target = New<TXUICopyFileItem>();
  target->Assign(rename.get());
  EXPECT_EQ(target->FileName, "b");
  EXPECT_EQ(target->ErrorOptions, eoShow);
  EXPECT_EQ(target->SourceName, "");
  // FileName and ErrorOptions come from classes both items share, so they are copied. SourceName
  // and Options are declared separately in each class, so they keep their starting values even
  // though the names match.
  EXPECT_EQ(target->Options, optfNone);
}

// Comparison is exact, so two paths differing only in letter case are different items. A base
// property such as Component counts as well.
TEST_F(ItemsTest, SameItemNeedsTheSameClassAndExactTexts) {
  auto a = TXUIDelFileItem::Make("/opt/App/readme.txt", eoIgnore);
  auto b = TXUIDelFileItem::Make("/opt/App/README.txt", eoIgnore);
  EXPECT_FALSE(SameItem(a.get(), b.get()));
  b->FileName = a->FileName;
  EXPECT_TRUE(SameItem(a.get(), b.get()));
  b->Component = 1;
  EXPECT_FALSE(SameItem(a.get(), b.get()));

  auto file = New<TXUIFileItem>();
  file->FileName = a->FileName;
  file->Section = isFile;
  // The same FileName and Section on an item of another class still compares unequal. A null
  // second argument gives false.
  EXPECT_FALSE(SameItem(file.get(), a.get()));
  EXPECT_FALSE(SameItem(a.get(), nullptr));

  // Embedded data is not compared.
  auto other = CloneItem(*file);
  // The clone was taken before this write, so the two streams now differ while SameItem still
  // holds.
  file->Data().DataStream().Write("x", 1);
  EXPECT_TRUE(SameItem(file.get(), other.get()));
}

// GetItemText gives an item's display name. For a file set it is the folder joined directly to the
// filter; otherwise it is the main file, group, link, key or xini name. Message and text items
// give an empty string.
TEST_F(ItemsTest, ItemTextNamesTheItem) {
  auto files = New<TXUICopyFilesItem>();
  files->FolderName = "/opt/App/";
  files->Filter = "*.txt";
  EXPECT_EQ(files->GetItemText(), "/opt/App/*.txt");
  auto exec = New<TXUIExecuteItem>();
  exec->FileName = "/bin/true";
  EXPECT_EQ(exec->GetItemText(), "/bin/true");
  auto group = New<TXUIGroupItem>();
  group->GroupName = "Velmora";
  EXPECT_EQ(group->GetItemText(), "Velmora");
  auto icon = New<TXUIDelIconItem>();
  icon->LinkName = "Velmora.lnk";
  EXPECT_EQ(icon->GetItemText(), "Velmora.lnk");
  auto key = TXUIRegKeyItem::Make(HKEY_CURRENT_USER, "Software\\V", optrNone, eoIgnore, false);
  EXPECT_EQ(key->GetItemText(), "Software\\V");
  auto ini = New<TXUIXIniItem>();
  ini->FileName = "x.xini";
  EXPECT_EQ(ini->GetItemText(), "x.xini");
  EXPECT_EQ(New<TXUIMessageItem>()->GetItemText(), "");
  EXPECT_EQ(New<TXUITextItem>()->GetItemText(), "");
}

// Every string property set to a macro: ExpandMacros replaces exactly the
// path-like fields of each class.
TEST_F(ItemsTest, ExpandMacrosTouchesThePathFieldsOnly) {
  // The <install> macro expands to this folder, so an expanded field reads /opt/V/x.
  InstallContext().InstallFolder = "/opt/V/";
  using Names = std::vector<std::string>;
  const std::map<std::string, Names> expanded = {
      {"TXUITextItem", {}},
      {"TXUIComponentItem", {}},
      {"TXUIFolderItem", {"FolderName"}},
      {"TXUIDelFolderItem", {"FolderName"}},
      {"TXUIFileItem", {"FileName"}},
      {"TXUITextFileItem", {"FileName"}},
      {"TXUICopyFileItem", {"FileName", "SourceName"}},
      {"TXUIRenameFileItem", {"FileName", "SourceName"}},
      {"TXUIDelFileItem", {"FileName"}},
      {"TXUIExecuteItem", {"FileName", "Parameters", "WorkingFolder"}},
      {"TXUICopyFilesItem", {"FolderName", "SourceFolder"}},
      {"TXUIDelFilesItem", {"FolderName"}},
      {"TXUIRenameFilesItem", {"FolderName"}},
      {"TXUIGroupItem", {"GroupName"}},
      {"TXUIDelGroupItem", {"GroupName"}},
      {"TXUIIconItem", {"LinkName", "FileName", "Parameters", "WorkingFolder"}},
      {"TXUIDelIconItem", {"LinkName"}},
      {"TXUIXIniItem", {"FileName", "ValueName", "Value"}},
      {"TXUIDelXIniItem", {"FileName", "ValueName"}},
      {"TXUIRegKeyItem", {"KeyName"}},
      {"TXUIRegValItem", {"KeyName", "ValueName", "Value"}},
      {"TXUIDelRegValItem", {"KeyName", "ValueName"}},
      {"TXUISysProfilesItem", {"SectionName", "KeyName", "Value", "FileName"}},
      {"TXUIMessageItem", {}},
      {"TXUIFolderSearchVersionItem", {"FileName"}},
      {"TXUIRegSearchVersionItem", {"FileName", "KeyName", "ValueName"}},
  };
  // Every String-kind property, base ones included, is set to the macro text. After ExpandMacros,
  // a value equal to the expansion counts as changed and any other value must be left as it was.
  for (const auto& [name, fields] : expanded) {
    auto item = Create(name);
    for (const PropertyInfo* p : item->GetClass().Properties()) {
      if (p->Kind() == PropertyKind::String) p->Set(*item, std::string("<install>x"));
    }
    item->ExpandMacros();
    Names changed;
    for (const PropertyInfo* p : item->GetClass().Properties()) {
      if (p->Kind() != PropertyKind::String) continue;
      const auto value = std::get<std::string>(p->Get(*item));
      if (value == "/opt/V/x") {
        changed.push_back(p->Name());
      } else {
        EXPECT_EQ(value, "<install>x") << name << "." << p->Name();
      }
    }
    // changed is filled in Properties() order, so the expected lists must follow that order too,
    // for example FileName, Parameters, WorkingFolder for TXUIExecuteItem.
    EXPECT_EQ(changed, fields) << name;
  }
}

TEST_F(ItemsTest, UndoRecordConstructorsGiveTheKindOrTheOrigin) {
  // The Make helpers set Section from the kind of record: isFolder for folders, isFile for single
  // files and file sets, isIni for xini values and isReg for every registry record.
  EXPECT_EQ(TXUIDelFolderItem::Make("/a", eoIgnore)->Section, isFolder);
  EXPECT_EQ(TXUIDelFileItem::Make("/a", eoIgnore)->Section, isFile);
  EXPECT_EQ(TXUIDelFilesItem::Make("/a/", "*.x", true, eoIgnore)->Section, isFile);
  EXPECT_EQ(TXUIDelXIniItem::Make("f", "o", "c", "v", eoIgnore)->Section, isIni);
  // For a registry key Make takes root, key, options, error option and then the SaveUndo flag,
  // which is why SaveUndo is true here.
  auto key = TXUIRegKeyItem::Make(HKEY_USERS, "K", optrFailIfExists, eoShow, true);
  EXPECT_EQ(key->Section, isReg);
  EXPECT_EQ(key->RootID, HKEY_USERS);
  EXPECT_EQ(key->Options, optrFailIfExists);
  EXPECT_EQ(key->ErrorOptions, eoShow);
  EXPECT_TRUE(key->SaveUndo);
  auto val =
      TXUIRegValItem::Make(HKEY_CURRENT_USER, "K", "N", "V", optrString, optrNone, eoIgnore, true);
  EXPECT_EQ(val->Section, isReg);
  EXPECT_EQ(val->ValueType, optrString);
  EXPECT_EQ(TXUIDelRegValItem::Make(HKEY_CURRENT_USER, "K", "N", eoIgnore, false)->Section, isReg);
  EXPECT_EQ(TXUIDelRegKeyItem::Make(HKEY_CURRENT_USER, "K", optrNone, eoIgnore, false)->Section,
            isReg);

  // An explicit TXItemOrigin overrides the computed section and supplies, in field order, LgID,
  // Component, IsUndo and Condition. The true before it is IncludeSubFolders.
  auto files = TXUIDelFilesItem::Make("/a/", "*.x", true, eoIgnore,
                                      TXItemOrigin{isTemp, 26, 4, true, {cdOld}});
  EXPECT_EQ(files->Section, isTemp);
  EXPECT_EQ(files->LgID, 26u);
  EXPECT_EQ(files->Component, 4);
  EXPECT_TRUE(files->IsUndo);
  EXPECT_EQ(files->Condition, TXUIConditions{cdOld});
  EXPECT_TRUE(files->IncludeSubFolders);

  auto script = New<TXUndo>();
  // Add takes ownership of the record and returns a typed pointer to the stored object, which is
  // the same object Items(0) gives back.
  TXUIDelFileItem* added = script->Add(TXUIDelFileItem::Make("/log", eoIgnore));
  ASSERT_EQ(script->Items().Count(), 1);
  EXPECT_EQ(script->Items().Items(0), added);
}

TEST_F(ItemsTest, EveryItemSetsItsDataFlagThroughTheStorableInterface) {
  auto file = New<TXUIFileItem>();
  file->Data().DataStream().Write("abc", 3);
  // Casting to the base first and then cross-casting with dynamic_cast shows the interface is
  // reachable from a base-class item pointer, not only from the concrete class.
  auto* storable = dynamic_cast<IXDataStorable*>(static_cast<TXUICustomItem*>(file.get()));
  ASSERT_NE(storable, nullptr);
  // With storing off, the written text must lack the encoded payload. With storing on, the same
  // search finds it.
  storable->SetDataStoring(false);
  std::string text;
  ASSERT_TRUE(WriteObjectText(*file, text, false, true));
  EXPECT_EQ(text.find("616263"), std::string::npos) << text;
  storable->SetDataStoring(true);
  ASSERT_TRUE(WriteObjectText(*file, text, false, true));
  EXPECT_NE(text.find("616263"), std::string::npos) << text;
  // A folder item also implements the interface.
  EXPECT_NE(dynamic_cast<IXDataStorable*>(New<TXUIFolderItem>().get()), nullptr);
}

}  // namespace
}  // namespace velmora
