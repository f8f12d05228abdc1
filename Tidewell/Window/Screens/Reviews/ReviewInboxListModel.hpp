#pragma once
#include <QAbstractListModel>

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "Tidewell/Window/Screens/Reviews/ReviewInboxModalModel.hpp"

namespace tw {

// The inbox's reviews as rows of a list view; a change to one review repaints only its row.
class ReviewInboxListModel final : public QAbstractListModel {
 public:
  static constexpr int reviewIdRole = Qt::UserRole + 1;

  explicit ReviewInboxListModel(std::shared_ptr<ReviewInboxModalModel> model, QObject* parent = nullptr);
  ~ReviewInboxListModel() override;

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  const ReviewInboxModalModel& inbox() const { return *model_; }
  const ReviewInboxItem* review(int row) const;
  int rowOf(const std::string& reviewId) const;

 private:
  void heard(const ReviewInboxModalModel::Change& change);
  void reindex();

  std::shared_ptr<ReviewInboxModalModel> model_;
  std::uint64_t observer_ = 0;
  std::map<std::string, int> rows_;
};

}  // namespace tw
