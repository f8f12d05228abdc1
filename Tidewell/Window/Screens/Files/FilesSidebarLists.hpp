#pragma once
// The two lists that stand in for the tree: the filter results (Explorer mode, while a filter is
// active) and the content-search results grouped by file (Search mode). Painted rows over a list
// model each; placeholder, notice and summary rows are rows of the same list.
#include <QAbstractListModel>
#include <QListView>

#include <vector>

namespace tw {

class FilesTabModel;
class SkeletonRowsSheen;

class FilterResultsListModel final : public QAbstractListModel {
 public:
  enum class Kind { notice, result, skeleton, noMatch };
  struct Item {
    Kind kind = Kind::result;
    int index = 0;  // into the results, or the placeholder row's position
  };
  explicit FilterResultsListModel(FilesTabModel& model, QObject* parent = nullptr);
  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  const Item& item(int row) const { return items_.at(static_cast<std::size_t>(row)); }
  void rebuild();

 private:
  FilesTabModel& model_;
  std::vector<Item> items_;
};

class FilterResultsView final : public QListView {
 public:
  explicit FilterResultsView(FilesTabModel& model, QWidget* parent = nullptr);
  FilterResultsListModel* listModel() const { return list_; }
  SkeletonRowsSheen* skeletonSheen() const { return sheen_; }

 private:
  FilesTabModel& model_;
  FilterResultsListModel* list_;
  SkeletonRowsSheen* sheen_ = nullptr;
};

class SearchResultsListModel final : public QAbstractListModel {
 public:
  enum class Kind { summary, group, match };
  struct Item {
    Kind kind = Kind::summary;
    std::size_t group = 0;
    std::size_t match = 0;
  };
  explicit SearchResultsListModel(FilesTabModel& model, QObject* parent = nullptr);
  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  const Item& item(int row) const { return items_.at(static_cast<std::size_t>(row)); }
  void rebuild();
  // The summary line above the groups.
  static std::string summaryText(std::size_t total, std::size_t files, bool truncated);

 private:
  FilesTabModel& model_;
  std::vector<Item> items_;
};

class SearchResultsView final : public QListView {
 public:
  explicit SearchResultsView(FilesTabModel& model, QWidget* parent = nullptr);
  SearchResultsListModel* listModel() const { return list_; }
  // Opens or folds what the row stands for, as a click does.
  void activateRow(int row);

 private:
  FilesTabModel& model_;
  SearchResultsListModel* list_;
};

}  // namespace tw
