#pragma once
// The explorer tree: one painted row per visible entry of the model (no widget per row), with
// two placeholder rows under a folder still being listed; clicks, the context menu, drags and
// the arrow and Return keys become model operations.
#include <QAbstractListModel>
#include <QListView>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "TWDomain/Developer/FileExplorer.hpp"

class QMenu;

namespace tw {

class FilesTabModel;
class SkeletonRowsSheen;

class FileTreeListModel final : public QAbstractListModel {
 public:
  struct Item {
    bool skeleton = false;
    std::size_t row = 0;  // into the model's rows, when not a placeholder
    int depth = 0;
    int skeletonIndex = 0;
  };

  explicit FileTreeListModel(FilesTabModel& model, QObject* parent = nullptr);
  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QStringList mimeTypes() const override;
  QMimeData* mimeData(const QModelIndexList& indexes) const override;

  const Item& item(int row) const { return items_.at(static_cast<std::size_t>(row)); }
  const FileExplorer::Entry* entry(int row) const;
  std::optional<int> viewRow(const std::string& path) const;
  // Where the placeholder rows under folders still being listed are.
  const std::vector<int>& skeletonRows() const { return skeletonRows_; }
  void rebuild();

 private:
  FilesTabModel& model_;
  std::vector<Item> items_;
  std::vector<int> viewRowOfModelRow_;
  std::vector<int> skeletonRows_;
};

class FileTreeView final : public QListView {
 public:
  FileTreeView(FilesTabModel& model, QWidget* parent = nullptr);

  FileTreeListModel* listModel() const { return list_; }
  SkeletonRowsSheen* skeletonSheen() const { return sheen_; }
  // Sets the hosting tab's pending trash (it asks for confirmation).
  void setTrashRequest(std::function<void(const FileExplorer::Entry&)> request) { trashRequest_ = std::move(request); }
  // The row's context menu, built as it is shown (tests read its actions).
  QMenu* makeContextMenu(const FileExplorer::Entry& entry, QWidget* parent);
  void scrollToSelection();
  // The path for "Copy Relative Path".
  static std::string relativePath(const std::string& path, const std::string& rootPath);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void clickedRow(const QModelIndex& index);
  int selectedRow() const;
  void repaintRow(int row);
  void repaintSelection();

  FilesTabModel& model_;
  FileTreeListModel* list_;
  SkeletonRowsSheen* sheen_ = nullptr;
  int paintedRow_ = -1;  // the highlighted row as last drawn
  std::function<void(const FileExplorer::Entry&)> trashRequest_;
};

}  // namespace tw
