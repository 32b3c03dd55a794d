#pragma once

#include <QTreeView>

#include <functional>
#include <string>

class QFileSystemModel;

namespace velmora {

// A tree of the file system's folders (no files), rooted at "/". It does not
// watch the disk for changes; it reports the selected folder's path to the
// change handler while one is attached.
class TXShellTreeView : public QTreeView {
 public:
  explicit TXShellTreeView(QWidget* parent = nullptr);

  // Selects the folder and shows it; false when the tree cannot show it (it
  // does not exist or is no folder).
  bool SelectPath(const std::string& path);
  // The selected folder, empty when none.
  std::string SelectedPath() const;

  void SetChangeHandler(std::function<void()> handler) { onChange_ = std::move(handler); }
  void DetachChangeHandler() { onChange_ = nullptr; }
  bool HasChangeHandler() const { return static_cast<bool>(onChange_); }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  // The file system is read from the first time the tree is used or shown,
  // not while the installer starts.
  QFileSystemModel& Model();

  QFileSystemModel* model_ = nullptr;
  std::function<void()> onChange_;
};

}  // namespace velmora
