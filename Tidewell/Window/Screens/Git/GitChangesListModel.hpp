#pragma once
// The changed files as a list model: a check box per row (included in the commit), the change
// kind's letter in its colour, the file name and its folder. An unchanged refresh leaves the
// rows alone.
#include <QAbstractListModel>
#include <QColor>

#include <vector>

#include "TWDomain/Developer/GitWorkingState.hpp"

namespace tw {

class GitTabModel;

class GitChangesListModel final : public QAbstractListModel {
 public:
  static constexpr int pathRole = Qt::UserRole + 1;
  static constexpr int kindRole = Qt::UserRole + 2;

  explicit GitChangesListModel(GitTabModel& model, QObject* parent = nullptr);

  // Takes the model's changes; resets only when the list itself changed.
  void sync();
  const std::vector<GitFileChange>& changes() const { return changes_; }

  static QString kindLetter(GitFileChange::Kind kind);
  static QColor kindColor(GitFileChange::Kind kind);
  // The file name (a trailing "/" of an untracked folder does not count) and its folder.
  static QString fileName(const std::string& path);
  static QString folderOf(const std::string& path);

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  GitTabModel& model_;
  std::vector<GitFileChange> changes_;
  std::vector<bool> included_;
};

}  // namespace tw
