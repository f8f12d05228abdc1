#include "Tidewell/Window/Screens/Assets/AssetCardGrid.hpp"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QDrag>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QUrl>

#include <algorithm>

#include "TWCore/Localization.hpp"
#include "Tidewell/Window/Kit/FilePanels.hpp"
#include "Tidewell/Window/Kit/ImageLightbox.hpp"
#include "Tidewell/Window/Kit/OffGuiRunner.hpp"
#include "Tidewell/Window/Kit/ThumbnailStore.hpp"
#include "Tidewell/Window/Screens/Assets/AssetCardDelegate.hpp"
#include "Tidewell/Window/Screens/Assets/AssetCardsModel.hpp"
#include "Tidewell/Window/Screens/Assets/AssetDialogs.hpp"
#include "Tidewell/Window/Screens/Assets/AssetLayoutRules.hpp"
#include "Tidewell/Window/Screens/Assets/AssetsTabModel.hpp"

namespace tw {

namespace {

constexpr int thumbnailDecodePixels = 360;

}  // namespace

AssetCardGrid::AssetCardGrid(AssetsTabModel& model, QWidget* parent) : QListView(parent), model_(model) {
  setObjectName(QStringLiteral("assets-card-grid"));
  cards_ = new AssetCardsModel(this);
  setModel(cards_);
  setItemDelegate(new AssetCardDelegate(this));
  setViewMode(QListView::ListMode);
  setFlow(QListView::LeftToRight);
  setWrapping(true);
  setResizeMode(QListView::Fixed);
  setMovement(QListView::Static);
  setSpacing(0);
  setSelectionMode(QAbstractItemView::NoSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setDragDropMode(QAbstractItemView::NoDragDrop);
  setAutoScroll(false);
  setFocusPolicy(Qt::NoFocus);
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  // Drawn on the row's card: no background of its own.
  setAutoFillBackground(false);
  viewport()->setAutoFillBackground(false);
  viewport()->setMouseTracking(true);
  setAcceptDrops(true);
  viewport()->setAcceptDrops(true);
}

// ---- Items and layout ----

void AssetCardGrid::setItems(std::vector<AssetCardItem> items) {
  hoverRow_ = -1;
  pressed_ = false;
  dropRow_.reset();
  cards_->setItems(std::move(items));
  relayout(true);
}

void AssetCardGrid::setFixedColumnWidth(std::optional<int> width) {
  if (width == fixedWidth_) return;
  fixedWidth_ = width;
  relayout(true);
}

int AssetCardGrid::count() const { return cards_->rowCount(); }

const AssetCardItem& AssetCardGrid::item(int row) const { return cards_->item(row); }

// A pixel short of the width: the list view wraps a line whose last cell would end on its edge.
int AssetCardGrid::columnWidthFor(int width) const {
  return fixedWidth_ ? *fixedWidth_ : AssetLayout::gridColumns(width - 1).width;
}

int AssetCardGrid::columnsFor(int width) const { return fixedWidth_ ? 1 : AssetLayout::gridColumns(width - 1).count; }

QSize AssetCardGrid::cellSizeFor(int width) const {
  const int column = columnWidthFor(width);
  int height = 0;
  for (const AssetCardItem& cell : cards_->items()) height = std::max(height, AssetThumbCard(cell).heightFor(column));
  return {column, height};
}

int AssetCardGrid::heightForWidth(int width) const {
  const int items = count();
  if (items == 0) return 0;
  const int columns = std::max(1, columnsFor(width));
  const int rows = (items + columns - 1) / columns;
  return rows * (cellSizeFor(width).height() + AssetCardDelegate::gap) - AssetCardDelegate::gap;
}

QSize AssetCardGrid::sizeHint() const {
  const int width = this->width() > 0 ? this->width() : 600;
  return {fixedWidth_.value_or(140), heightForWidth(width)};
}

QSize AssetCardGrid::minimumSizeHint() const { return {fixedWidth_.value_or(140), 0}; }

// The cells follow the width at once (not after the list view's delayed pass), so the rows
// never draw a frame with the old columns. Geometry is announced only when the height changes:
// the row's layout answers it with a resize, which must not start another round.
void AssetCardGrid::relayout(bool itemsMoved) {
  const QSize cell = cellSizeFor(width());
  if (cell != cell_) itemsMoved = true;
  cell_ = cell;
  const int wanted = heightForWidth(width());
  if (wanted != laidOutHeight_) {
    laidOutHeight_ = wanted;
    updateGeometry();
  }
  if (!itemsMoved) return;
  doItemsLayout();
  viewport()->update();
}

void AssetCardGrid::resizeEvent(QResizeEvent* event) {
  QListView::resizeEvent(event);
  relayout(event->oldSize().width() != event->size().width());
}

// ---- Drawing state and thumbnails ----

std::optional<std::string> AssetCardGrid::fileURL(const AssetCardItem& cell) const {
  if (!cell.file) return std::nullopt;
  return cell.kind == AssetCardItem::Kind::published ? model_.publishedURL(cell.slot, cell.file->filename)
                                                     : model_.sourceURL(cell.slot, cell.file->filename);
}

std::string AssetCardGrid::thumbnailKey(const AssetCardItem& cell) const {
  return cell.file->filename + "|" + std::to_string(cell.file->mtime) + "|" + std::to_string(cell.file->bytes);
}

AssetThumbCard::State AssetCardGrid::cardState(int row, const QRect& card) const {
  AssetThumbCard::State state;
  state.busy = model_.busy();
  state.hovered = row == hoverRow_ ? hoverPart_ : Part::none;
  state.dropTargeted = dropRow_ == row;
  const AssetCardItem& cell = item(row);
  if (!cell.file) return state;
  const auto url = fileURL(cell);
  if (!url) {
    state.unavailable = true;
    return state;
  }
  const QSize shown = AssetThumbCard(cell).imageRect(card).size();
  auto found = thumbnails_.find(thumbnailKey(cell));
  if (found == thumbnails_.end() || found->second.requested != shown) {
    requestThumbnail(cell, shown);
    found = thumbnails_.find(thumbnailKey(cell));
  }
  state.thumbnail = found->second.image.isNull() ? nullptr : &found->second.image;
  state.unavailable = found->second.unavailable;
  return state;
}

// Decoded at most 360 pixels a side by the shared store, then scaled to the size drawn, both on
// the image pool: the GUI thread only draws the finished bitmap.
void AssetCardGrid::requestThumbnail(const AssetCardItem& cell, QSize size) const {
  const std::string key = thumbnailKey(cell);
  thumbnails_[key].requested = size;
  const auto url = fileURL(cell);
  if (!url) return;
  const double ratio = devicePixelRatioF();
  auto* self = const_cast<AssetCardGrid*>(this);
  OffGuiRunner::thumbnails().run<std::optional<QImage>>(
      self, key,
      [path = *url, size, ratio](std::stop_token) -> std::optional<QImage> {
        auto image = ThumbnailStore::shared().image(path, thumbnailDecodePixels);
        if (!image) return std::nullopt;
        QImage scaled = image->scaled(size * ratio, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        scaled.setDevicePixelRatio(ratio);
        return scaled;
      },
      [self, key](std::optional<QImage> image) {
        auto found = self->thumbnails_.find(key);
        if (found == self->thumbnails_.end()) return;
        found->second.unavailable = !image;
        found->second.image = image ? std::move(*image) : QImage();
        self->viewport()->update();
      });
}

bool AssetCardGrid::thumbnailLoaded(int row) const {
  const AssetCardItem& cell = item(row);
  if (!cell.file) return false;
  const auto found = thumbnails_.find(thumbnailKey(cell));
  return found != thumbnails_.end() && !found->second.image.isNull();
}

bool AssetCardGrid::thumbnailUnavailable(int row) const {
  const AssetCardItem& cell = item(row);
  if (!cell.file || !fileURL(cell)) return true;
  const auto found = thumbnails_.find(thumbnailKey(cell));
  return found != thumbnails_.end() && found->second.unavailable;
}

// ---- Hit-testing and actions ----

std::pair<int, AssetCardGrid::Part> AssetCardGrid::hit(const QPoint& point) const {
  const QModelIndex index = indexAt(point);
  if (!index.isValid()) return {-1, Part::none};
  const QRect card = AssetCardDelegate::cardRect(visualRect(index));
  if (!card.contains(point)) return {-1, Part::none};
  return {index.row(), AssetThumbCard(item(index.row())).partAt(card, point)};
}

QRect AssetCardGrid::partRect(int row, Part part) const {
  const_cast<AssetCardGrid*>(this)->executeDelayedItemsLayout();
  const QRect card = AssetCardDelegate::cardRect(visualRect(cards_->index(row)));
  return AssetThumbCard(item(row)).partRect(card, part);
}

void AssetCardGrid::activate(int row, Part part) {
  if (row < 0 || row >= count() || !AssetThumbCard::enabled(part, model_.busy())) return;
  const AssetCardItem cell = item(row);  // the action may replace the items
  switch (part) {
    case Part::remove: askDelete(row); return;
    case Part::enlarge: enlarge(row); return;
    case Part::none: return;
    default:
      if (onAction) onAction(cell, part);
  }
}

void AssetCardGrid::enlarge(int row) {
  const AssetCardItem& cell = item(row);
  const auto url = fileURL(cell);
  if (!url) return;
  ImageLightboxCenter::shared().open({*url, cell.file->filename}, this);
}

void AssetCardGrid::askDelete(int row) {
  const AssetCardItem& cell = item(row);
  if (!cell.file) return;
  AssetsTabModel* model = &model_;
  const std::string slot = cell.slot;
  const std::string filename = cell.file->filename;
  const bool published = cell.kind == AssetCardItem::Kind::published;
  askToConfirm(this, localized("Delete ") + filename + "?", {}, localized("Delete"), true,
               AssetThumbCard(cell).identifier("delete-confirm"), [model, slot, filename, published] {
                 if (published) {
                   model->deletePublished(slot, {filename});
                 } else {
                   model->deleteSource(slot, filename);
                 }
               });
}

QMenu* AssetCardGrid::buildContextMenu(int row) {
  const AssetCardItem& cell = item(row);
  const AssetThumbCard card(cell);
  auto* menu = new QMenu(this);
  menu->setObjectName(card.identifier("menu"));
  const auto url = fileURL(cell);
  if (!url) return menu;
  auto* reveal = menu->addAction(QString::fromStdString(localized("Show in Files")));
  reveal->setObjectName(card.identifier("reveal"));
  connect(reveal, &QAction::triggered, this, [this, path = *url] { revealInFileManager(model_.services(), path); });
  auto* open = menu->addAction(QString::fromStdString(localized("Open")));
  open->setObjectName(card.identifier("open"));
  connect(open, &QAction::triggered, this,
          [path = *url] { QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path))); });
  auto* copy = menu->addAction(QString::fromStdString(localized("Copy Path")));
  copy->setObjectName(card.identifier("copy-path"));
  connect(copy, &QAction::triggered, this,
          [path = *url] { QApplication::clipboard()->setText(QString::fromStdString(path)); });
  return menu;
}

// ---- Mouse ----

void AssetCardGrid::setHover(int row, Part part) {
  if (row == hoverRow_ && part == hoverPart_) return;
  if (hoverRow_ >= 0 && hoverRow_ < count()) viewport()->update(visualRect(cards_->index(hoverRow_)));
  hoverRow_ = row;
  hoverPart_ = part;
  if (row >= 0) viewport()->update(visualRect(cards_->index(row)));
  const bool pointing = part != Part::none && (row < 0 || AssetThumbCard::enabled(part, model_.busy()));
  viewport()->setCursor(pointing ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void AssetCardGrid::mousePressEvent(QMouseEvent* event) {
  const auto [row, part] = hit(event->position().toPoint());
  pressed_ = event->button() == Qt::LeftButton && row >= 0;
  pressRow_ = row;
  pressPart_ = part;
  pressAt_ = event->position().toPoint();
  event->accept();
}

// A press and a move past the drag distance on a filled seat's card (not on a button) drags it.
void AssetCardGrid::mouseMoveEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  const auto [row, part] = hit(at);
  setHover(row, part);
  if (!pressed_ || (at - pressAt_).manhattanLength() < QApplication::startDragDistance()) return;
  pressed_ = false;
  const AssetCardItem& cell = item(pressRow_);
  if (cell.file && cell.seat && cell.kind == AssetCardItem::Kind::source &&
      (pressPart_ == Part::none || pressPart_ == Part::enlarge)) {
    startSeatDrag(pressRow_);
  }
}

void AssetCardGrid::mouseReleaseEvent(QMouseEvent* event) {
  const bool wasPressed = pressed_;
  pressed_ = false;
  if (!wasPressed || event->button() != Qt::LeftButton) return;
  const auto [row, part] = hit(event->position().toPoint());
  if (row == pressRow_ && part == pressPart_) activate(row, part);
}

void AssetCardGrid::mouseDoubleClickEvent(QMouseEvent* event) { event->accept(); }

void AssetCardGrid::leaveEvent(QEvent* event) {
  setHover(-1, Part::none);
  QListView::leaveEvent(event);
}

// The tab scrolls, not the grid.
void AssetCardGrid::wheelEvent(QWheelEvent* event) { event->ignore(); }

void AssetCardGrid::contextMenuEvent(QContextMenuEvent* event) {
  const int row = hit(event->pos()).first;  // viewport coordinates, as every event of the view
  if (row < 0 || !item(row).file) return;
  QMenu* menu = buildContextMenu(row);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(event->globalPos());
}

// ---- Seat drags ----

void AssetCardGrid::startSeatDrag(int row) {
  const AssetCardItem cell = item(row);
  auto* data = new QMimeData;
  data->setData(QString::fromLatin1(seatMimeType), QByteArray::fromStdString(AssetLayout::seatDragPayload(cell.slot, *cell.seat)));
  auto* drag = new QDrag(this);
  drag->setMimeData(data);
  QPixmap picture(cell_);
  picture.fill(Qt::transparent);
  {
    QPainter painter(&picture);
    const QRect card(QPoint(0, 0), cell_);
    AssetThumbCard(cell).paint(painter, card, cardState(row, card));
  }
  drag->setPixmap(picture.scaledToWidth(120, Qt::SmoothTransformation));
  drag->exec(Qt::MoveAction);
}

std::optional<int> AssetCardGrid::seatRowAt(const QPoint& point) const {
  const int row = hit(point).first;
  if (row < 0 || !item(row).seat) return std::nullopt;
  return row;
}

bool AssetCardGrid::acceptSeatDrop(int row, const QString& payload) {
  if (row < 0 || row >= count() || !item(row).seat) return false;
  const AssetCardItem cell = item(row);
  const auto from = AssetLayout::seatDropSource(payload.toStdString(), cell.slot, *cell.seat);
  if (!from) return false;
  return model_.swapSeats(cell.slot, *from, *cell.seat);
}

// Only seat cards are taken here; dropped files go on to the row, which uploads them.
void AssetCardGrid::dragEnterEvent(QDragEnterEvent* event) {
  if (!event->mimeData()->hasFormat(QString::fromLatin1(seatMimeType))) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  dropRow_ = seatRowAt(event->position().toPoint());
  viewport()->update();
}

void AssetCardGrid::dragMoveEvent(QDragMoveEvent* event) {
  if (!event->mimeData()->hasFormat(QString::fromLatin1(seatMimeType))) {
    event->ignore();
    return;
  }
  const auto row = seatRowAt(event->position().toPoint());
  if (row != dropRow_) {
    dropRow_ = row;
    viewport()->update();
  }
  if (row) {
    event->acceptProposedAction();
  } else {
    event->ignore();
  }
}

void AssetCardGrid::dragLeaveEvent(QDragLeaveEvent* event) {
  dropRow_.reset();
  viewport()->update();
  event->accept();
}

void AssetCardGrid::dropEvent(QDropEvent* event) {
  dropRow_.reset();
  viewport()->update();
  const auto row = seatRowAt(event->position().toPoint());
  const QByteArray payload = event->mimeData()->data(QString::fromLatin1(seatMimeType));
  if (row && !payload.isEmpty() && acceptSeatDrop(*row, QString::fromUtf8(payload))) {
    event->acceptProposedAction();
  } else {
    event->ignore();
  }
}

}  // namespace tw
