#include "Tidewell/Window/Screens/Assets/AssetCardsModel.hpp"

#include "Tidewell/Window/Kit/AXID.hpp"

namespace tw {

void AssetCardsModel::setItems(std::vector<AssetCardItem> items) {
  if (items == items_) return;
  beginResetModel();
  items_ = std::move(items);
  endResetModel();
}

int AssetCardsModel::rowOfFile(const std::string& filename) const {
  for (std::size_t row = 0; row < items_.size(); ++row) {
    if (items_[row].file && items_[row].file->filename == filename) return static_cast<int>(row);
  }
  return -1;
}

int AssetCardsModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(items_.size());
}

QVariant AssetCardsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const AssetCardItem& cell = item(index.row());
  const AssetThumbCard card(cell);
  switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
      return cell.file ? QString::fromStdString(cell.file->filename)
                       : QStringLiteral("#") + QString::number(cell.seat.value_or(0));
    case identifierRole:
      if (!cell.file && cell.seat) {
        return QString::fromStdString("assets-seat-" + AXID::slug(cell.slot) + "-" + std::to_string(*cell.seat));
      }
      return card.identifier("card");
    case seatRole: return cell.seat ? QVariant(static_cast<qlonglong>(*cell.seat)) : QVariant();
    case seatIdentityRole: return QString::fromStdString(cell.seatID);
    case positionRole: return card.positionText();
    case wrongSizeRole: return cell.wrongSize;
    default: return {};
  }
}

}  // namespace tw
