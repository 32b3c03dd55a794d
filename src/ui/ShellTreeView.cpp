/*
 * Shows the folder tree on a file-system model that Model() creates lazily. The first of
 * showEvent, SelectPath or another call to Model() builds the model, hides every column but the
 * name and connects the current-item change to the handler. SelectPath turns a folder path into a
 * model index and expands its ancestors. SelectedPath maps the current index back to a cleaned
 * path.
 */
#include "ui/ShellTreeView.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>

namespace velmora {

TXShellTreeView::TXShellTreeView(QWidget* parent) : QTreeView(parent) {
  setHeaderHidden(true);
  setIndentation(19);
  setRootIsDecorated(true);
  setUniformRowHeights(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  header()->setStretchLastSection(true);
}

QFileSystemModel& TXShellTreeView::Model() {
  if (model_) return *model_;
  model_ = new QFileSystemModel(this);
  model_->setOptions(QFileSystemModel::DontWatchForChanges |
                     QFileSystemModel::DontUseCustomDirectoryIcons);
  model_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
  model_->setRootPath(QStringLiteral("/"));
  setModel(model_);
  for (int column = 1; column < model_->columnCount(); ++column)
    hideColumn(column);
  connect(selectionModel(), &QItemSelectionModel::currentChanged, this, [this] {
    if (onChange_) onChange_();
  });
  return *model_;
}

void TXShellTreeView::showEvent(QShowEvent* event) {
  Model();
  QTreeView::showEvent(event);
}

bool TXShellTreeView::SelectPath(const std::string& path) {
  const QFileInfo info(QString::fromStdString(path));
  // Empty, relative and non-folder paths are rejected before the model is built or asked: "docs",
  // or the absolute path of a file, returns false.
  if (path.empty() || !info.isAbsolute() || !info.isDir()) return false;
  const QModelIndex index = Model().index(QDir::cleanPath(info.absoluteFilePath()));
  if (!index.isValid()) return false;
  for (QModelIndex up = index.parent(); up.isValid(); up = up.parent())
    expand(up);
  setCurrentIndex(index);
  scrollTo(index, QAbstractItemView::PositionAtCenter);
  return true;
}

std::string TXShellTreeView::SelectedPath() const {
  const QModelIndex index = currentIndex();
  // Without a model nothing was ever shown or selected, so the answer is empty. The model is not
  // built here because this method is const.
  if (!model_ || !index.isValid()) return {};
  return QDir::cleanPath(model_->filePath(index)).toStdString();
}

}  // namespace velmora
