#pragma once

#include <QTreeWidget>

#include <functional>

namespace velmora {

class TObject;

// A list of checkable groups, each with checkable items, every entry carrying
// an object. Required entries stay checked: a click or Space checks them
// again. The items of an unchecked group are shown disabled, since they are
// left out with their group.
class TXGroupCheckList : public QTreeWidget {
 public:
  explicit TXGroupCheckList(QWidget* parent = nullptr);

  // Appends a group; the items added next belong to it.
  int AddGroup(const QString& caption, bool checked, bool required, TObject* data);
  // Appends an item to the last group added.
  int AddItem(const QString& caption, bool checked, bool required, TObject* data);
  void ClearAll();

  int GroupCount() const { return topLevelItemCount(); }
  int ItemCount(int group) const;
  bool GroupChecked(int group) const;
  bool ItemChecked(int group, int item) const;
  void SetGroupChecked(int group, bool checked);
  void SetItemChecked(int group, int item, bool checked);
  TObject* GroupData(int group) const;
  TObject* ItemData(int group, int item) const;
  QTreeWidgetItem* GroupEntry(int group) const { return topLevelItem(group); }

 private:
  QTreeWidgetItem* NewEntry(const QString& caption, bool checked, bool required, TObject* data);
  void EntryChanged(QTreeWidgetItem* entry);
  void ShowGroupState(QTreeWidgetItem* group);

  bool adjusting_ = false;
};

}  // namespace velmora
