#pragma once
// One slot's images as a list view: cards and empty seats in adaptive columns 140 to 200 points
// wide, 8 apart, as tall as their rows (the tab's scroll area scrolls, the grid never does).
// Thumbnails decode off the GUI thread when a card is first drawn, at the size it is drawn. A
// press on a card's button runs it; a filled seat's card drags onto another seat of the slot to
// swap the two; the right button opens the file's menu.
#include <QListView>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Tidewell/Window/Screens/Assets/AssetThumbCard.hpp"

class QMenu;

namespace tw {

class AssetCardsModel;
class AssetsTabModel;

// A seat card carries this type when dragged; plain text from other programs never swaps.
inline constexpr const char* seatMimeType = "application/x-tidewell-asset-seat";

class AssetCardGrid final : public QListView {
 public:
  using Part = AssetThumbCard::Part;

  AssetCardGrid(AssetsTabModel& model, QWidget* parent = nullptr);

  void setItems(std::vector<AssetCardItem> items);
  // A single-file slot's card keeps this width whatever the row's width.
  void setFixedColumnWidth(std::optional<int> width);
  AssetCardsModel* cards() const { return cards_; }
  int count() const;
  const AssetCardItem& item(int row) const;

  // What the row does for regenerate, pull, push, mirror, prompt and upload; delete asks first
  // and enlarge opens the lightbox here.
  std::function<void(const AssetCardItem&, Part)> onAction;
  void activate(int row, Part part);
  // A part of the card at `row` in viewport coordinates; empty when the card has no such part.
  QRect partRect(int row, Part part) const;
  QMenu* buildContextMenu(int row);
  void askDelete(int row);
  void enlarge(int row);
  std::optional<std::string> fileURL(const AssetCardItem& item) const;

  bool thumbnailLoaded(int row) const;
  bool thumbnailUnavailable(int row) const;
  std::optional<int> dropTargetRow() const { return dropRow_; }
  // Swaps when the text is a seat card of this slot and not the seat at `row`.
  bool acceptSeatDrop(int row, const QString& payload);

  // Layout: the cell size at the current width, and the height the grid takes at a width.
  QSize cellSize() const { return cell_; }
  AssetThumbCard::State cardState(int row, const QRect& card) const;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  struct Thumbnail {
    QImage image;
    QSize requested;
    bool unavailable = false;
  };

  int columnWidthFor(int width) const;
  int columnsFor(int width) const;
  QSize cellSizeFor(int width) const;
  void relayout(bool itemsMoved);
  std::pair<int, Part> hit(const QPoint& point) const;
  std::optional<int> seatRowAt(const QPoint& point) const;
  std::string thumbnailKey(const AssetCardItem& item) const;
  void requestThumbnail(const AssetCardItem& item, QSize size) const;
  void startSeatDrag(int row);
  void setHover(int row, Part part);

  AssetsTabModel& model_;
  AssetCardsModel* cards_;
  std::optional<int> fixedWidth_;
  QSize cell_;
  int laidOutHeight_ = -1;
  mutable std::map<std::string, Thumbnail> thumbnails_;
  int hoverRow_ = -1;
  Part hoverPart_ = Part::none;
  int pressRow_ = -1;
  Part pressPart_ = Part::none;
  QPoint pressAt_;
  bool pressed_ = false;
  std::optional<int> dropRow_;
};

}  // namespace tw
