#pragma once
// The cells of one slot grid as a list model: numbered seats (filled or empty) and the cards of
// files, in the order the grid shows them. A listing that did not change keeps the rows as they
// are, so hover, thumbnails and drags survive a reload.
#include <QAbstractListModel>

#include <vector>

#include "Tidewell/Window/Screens/Assets/AssetThumbCard.hpp"

namespace tw {

class AssetCardsModel final : public QAbstractListModel {
 public:
  enum Role {
    identifierRole = Qt::UserRole + 1,  // the card's identifier, or the seat's
    seatRole,                           // the seat number; none off the seats
    seatIdentityRole,                   // the seat's identity, which follows swapped images
    positionRole,                       // "#3 / 8", "#3" or empty
    wrongSizeRole,
  };

  using QAbstractListModel::QAbstractListModel;

  void setItems(std::vector<AssetCardItem> items);
  const std::vector<AssetCardItem>& items() const { return items_; }
  const AssetCardItem& item(int row) const { return items_.at(static_cast<std::size_t>(row)); }
  // The row of the card of a file; -1 when no card shows it.
  int rowOfFile(const std::string& filename) const;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;

 private:
  std::vector<AssetCardItem> items_;
};

}  // namespace tw
