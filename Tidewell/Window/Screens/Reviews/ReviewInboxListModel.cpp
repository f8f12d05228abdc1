#include "Tidewell/Window/Screens/Reviews/ReviewInboxListModel.hpp"

namespace tw {

using Field = ReviewInboxModalModel::Field;

ReviewInboxListModel::ReviewInboxListModel(std::shared_ptr<ReviewInboxModalModel> model, QObject* parent)
    : QAbstractListModel(parent), model_(std::move(model)) {
  reindex();
  observer_ = model_->addObserver([this](const ReviewInboxModalModel::Change& change) { heard(change); });
}

ReviewInboxListModel::~ReviewInboxListModel() { model_->removeObserver(observer_); }

int ReviewInboxListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(model_->reviews().size());
}

QVariant ReviewInboxListModel::data(const QModelIndex& index, int role) const {
  const ReviewInboxItem* item = review(index.row());
  if (!item) return {};
  if (role == reviewIdRole) return QString::fromStdString(item->reviewId);
  if (role == Qt::AccessibleTextRole) return QString::fromStdString(item->body);
  return {};
}

Qt::ItemFlags ReviewInboxListModel::flags(const QModelIndex& index) const {
  return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable : Qt::NoItemFlags;
}

const ReviewInboxItem* ReviewInboxListModel::review(int row) const {
  const auto& reviews = model_->reviews();
  return row >= 0 && row < static_cast<int>(reviews.size()) ? &reviews[static_cast<std::size_t>(row)] : nullptr;
}

int ReviewInboxListModel::rowOf(const std::string& reviewId) const {
  const auto found = rows_.find(reviewId);
  return found == rows_.end() ? -1 : found->second;
}

void ReviewInboxListModel::reindex() {
  rows_.clear();
  int row = 0;
  for (const auto& item : model_->reviews()) rows_.emplace(item.reviewId, row++);
}

void ReviewInboxListModel::heard(const ReviewInboxModalModel::Change& change) {
  if (change.field == Field::reviews) {
    beginResetModel();
    reindex();
    endResetModel();
    return;
  }
  if (change.field == Field::note || change.field == Field::error || change.field == Field::elapsed ||
      change.field == Field::existingDrafts || rowCount() == 0)
    return;
  if (change.reviewId) {
    if (const int row = rowOf(*change.reviewId); row >= 0) Q_EMIT dataChanged(index(row), index(row));
    return;
  }
  Q_EMIT dataChanged(index(0), index(rowCount() - 1));
}

}  // namespace tw
