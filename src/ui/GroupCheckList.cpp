/*
 * Builds a two-level checklist on a tree widget: top-level entries are groups and their children
 * are items, and each entry stores the caller's object pointer and a required flag in its own data
 * roles. AddGroup and AddItem build entries with signals blocked, so setup never runs the change
 * handler. Later check changes, from the user or from the setters, go through itemChanged to
 * EntryChanged. EntryChanged re-checks required entries and then refreshes the enabled state of a
 * group's children through ShowGroupState. Items always go under the last group added, and lookups
 * by an out-of-range index give false, zero or null.
 */
#include "ui/GroupCheckList.h"

#include <QHeaderView>
#include <QSignalBlocker>

namespace velmora {
namespace {

// Roles beside the check state in column 0: the caller's object pointer, stored as void*, and
// whether the entry must stay checked.
constexpr int kDataRole = Qt::UserRole;
constexpr int kRequiredRole = Qt::UserRole + 1;

}  // namespace

TXGroupCheckList::TXGroupCheckList(QWidget* parent) : QTreeWidget(parent) {
  // No header, no expand decoration and a fixed indent: groups stay open, and items are set apart
  // only by their indentation.
  setHeaderHidden(true);
  setColumnCount(1);
  setRootIsDecorated(false);
  setItemsExpandable(false);
  setIndentation(20);
  setSelectionMode(QAbstractItemView::SingleSelection);
  header()->setSectionResizeMode(QHeaderView::Stretch);
  // Every check toggle, whether from a click, Space or the setters, lands in EntryChanged; the
  // column is ignored since there is only one.
  connect(this, &QTreeWidget::itemChanged, this,
          [this](QTreeWidgetItem* entry, int) { EntryChanged(entry); });
}

QTreeWidgetItem* TXGroupCheckList::NewEntry(const QString& caption, bool checked, bool required,
                                            TObject* data) {
  auto* entry = new QTreeWidgetItem({caption});
  entry->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
  // A required entry starts checked whatever `checked` says.
  entry->setCheckState(0, checked || required ? Qt::Checked : Qt::Unchecked);
  entry->setData(0, kDataRole, QVariant::fromValue(static_cast<void*>(data)));
  entry->setData(0, kRequiredRole, required);
  return entry;
}

int TXGroupCheckList::AddGroup(const QString& caption, bool checked, bool required, TObject* data) {
  // Returns the new group's index. Signals are blocked so adding the group does not run
  // EntryChanged.
  QSignalBlocker block(this);
  QTreeWidgetItem* group = NewEntry(caption, checked, required, data);
  QFont bold = font();
  bold.setBold(true);
  group->setFont(0, bold);
  addTopLevelItem(group);
  // Expanded at once, because the view itself cannot expand or collapse items.
  group->setExpanded(true);
  return topLevelItemCount() - 1;
}

int TXGroupCheckList::AddItem(const QString& caption, bool checked, bool required, TObject* data) {
  QTreeWidgetItem* group = topLevelItem(topLevelItemCount() - 1);
  // With no group yet, topLevelItem(-1) gives null and the item is refused with -1.
  if (!group) return -1;
  QSignalBlocker block(this);
  group->addChild(NewEntry(caption, checked, required, data));
  // Adding under an unchecked group must disable the new item, so the group's state is shown again
  // on each add.
  ShowGroupState(group);
  return group->childCount() - 1;
}

void TXGroupCheckList::ClearAll() {
  // Blocked so that no change signal from clearing reaches EntryChanged.
  QSignalBlocker block(this);
  clear();
}

int TXGroupCheckList::ItemCount(int group) const {
  const QTreeWidgetItem* g = topLevelItem(group);
  return g ? g->childCount() : 0;
}

bool TXGroupCheckList::GroupChecked(int group) const {
  const QTreeWidgetItem* g = topLevelItem(group);
  return g && g->checkState(0) == Qt::Checked;
}

bool TXGroupCheckList::ItemChecked(int group, int item) const {
  const QTreeWidgetItem* g = topLevelItem(group);
  const QTreeWidgetItem* i = g ? g->child(item) : nullptr;
  return i && i->checkState(0) == Qt::Checked;
}

void TXGroupCheckList::SetGroupChecked(int group, bool checked) {
  if (QTreeWidgetItem* g = topLevelItem(group))
    g->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
}

void TXGroupCheckList::SetItemChecked(int group, int item, bool checked) {
  QTreeWidgetItem* g = topLevelItem(group);
  if (QTreeWidgetItem* i = g ? g->child(item) : nullptr)
    i->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
}

TObject* TXGroupCheckList::GroupData(int group) const {
  const QTreeWidgetItem* g = topLevelItem(group);
  return g ? static_cast<TObject*>(g->data(0, kDataRole).value<void*>()) : nullptr;
}

TObject* TXGroupCheckList::ItemData(int group, int item) const {
  const QTreeWidgetItem* g = topLevelItem(group);
  const QTreeWidgetItem* i = g ? g->child(item) : nullptr;
  return i ? static_cast<TObject*>(i->data(0, kDataRole).value<void*>()) : nullptr;
}

void TXGroupCheckList::EntryChanged(QTreeWidgetItem* entry) {
  // setCheckState below emits itemChanged again; the flag stops that nested call from re-entering.
  if (adjusting_) return;
  adjusting_ = true;
  // A required entry that was just unchecked is checked straight back, so it can never stay
  // cleared.
  if (entry->data(0, kRequiredRole).toBool() && entry->checkState(0) != Qt::Checked)
    entry->setCheckState(0, Qt::Checked);
  // For an item, its group is refreshed; for a group, its own children are. Example: unchecking
  // group 0 disables all its items, which keep their own check states.
  ShowGroupState(entry->parent() ? entry->parent() : entry);
  adjusting_ = false;
}

void TXGroupCheckList::ShowGroupState(QTreeWidgetItem* group) {
  const bool on = group->checkState(0) == Qt::Checked;
  for (int i = 0; i < group->childCount(); ++i) {
    QTreeWidgetItem* item = group->child(i);
    // Only ItemIsEnabled is toggled; the other flags and the check state are left as they are.
    item->setFlags(on ? item->flags() | Qt::ItemIsEnabled : item->flags() & ~Qt::ItemIsEnabled);
  }
}

}  // namespace velmora
