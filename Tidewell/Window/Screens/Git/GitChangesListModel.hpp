#pragma once
// The changed files as a list model: a check box per row (included in the commit) and the
// change kind's letter before the path. An unchanged refresh leaves the rows alone.
#include <QAbstractListModel>

#include <vector>

#include "TWDomain/Developer/GitWorkingState.hpp"

namespace tw {

class GitTabModel;

class GitChangesListModel final : public QAbstractListModel {
 public:
  static constexpr int pathRole = Qt::UserRole + 1;

  explicit GitChangesListModel(GitTabModel& model, QObject* parent = nullptr);

  // Takes the model's changes; resets only when the list itself changed.
  void sync();
  const std::vector<GitFileChange>& changes() const { return changes_; }

  static QString kindLetter(GitFileChange::Kind kind);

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
