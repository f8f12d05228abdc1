#include "Tidewell/Window/Screens/Portfolio/PortfolioViews.hpp"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>

#include "Tidewell/Window/Screens/Portfolio/AppCardDelegate.hpp"
#include "Tidewell/Window/Screens/Portfolio/AppTableDelegate.hpp"
#include "Tidewell/Window/Screens/Portfolio/PortfolioAppsModel.hpp"

namespace tw {

namespace {
constexpr int portfolioGridInsets = 24;
}

PortfolioGridView::PortfolioGridView(AppCardDelegate* delegate, QWidget* parent) : QListView(parent), delegate_(delegate) {
  setObjectName(QStringLiteral("portfolio-grid"));
  setViewMode(QListView::IconMode);
  setMovement(QListView::Static);
  setFlow(QListView::LeftToRight);
  setWrapping(true);
  setResizeMode(QListView::Adjust);
  setUniformItemSizes(true);
  setSelectionMode(QAbstractItemView::NoSelection);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  setMouseTracking(true);
  setFrameShape(QFrame::NoFrame);
  setViewportMargins(portfolioGridInsets - AppCardDelegate::spacing / 2, 8, portfolioGridInsets - AppCardDelegate::spacing / 2, 24);
  setContextMenuPolicy(Qt::CustomContextMenu);
  setItemDelegate(delegate_);
  viewport()->setAutoFillBackground(false);
  setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
}

void PortfolioGridView::resizeEvent(QResizeEvent* event) {
  QListView::resizeEvent(event);
  relayoutCards();
}

void PortfolioGridView::relayoutCards() {
  const int width = AppCardDelegate::cardWidthFor(viewport()->width(), 0);
  if (width == delegate_->cardWidth() && gridSize().isValid()) return;
  delegate_->setCardWidth(width);
  setGridSize(QSize(width + AppCardDelegate::spacing, AppCardDelegate::cardHeight + AppCardDelegate::spacing));
}

PortfolioTableView::PortfolioTableView(QWidget* parent) : QTableView(parent) {
  setObjectName(QStringLiteral("portfolio-table"));
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setShowGrid(false);
  setAlternatingRowColors(true);
  setWordWrap(false);
  setMouseTracking(true);
  setContextMenuPolicy(Qt::CustomContextMenu);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  verticalHeader()->hide();
  verticalHeader()->setDefaultSectionSize(AppTableDelegate::rowHeight);
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  horizontalHeader()->setHighlightSections(false);
  horizontalHeader()->setStretchLastSection(true);
  horizontalHeader()->setMinimumSectionSize(50);
  setFrameShape(QFrame::NoFrame);
  connect(this, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
    if (onOpen_ && index.isValid()) onOpen_(index);
  });
}

void PortfolioTableView::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    const QModelIndex current = selectionModel()->selectedRows().value(0);
    if (!current.isValid()) {
      event->ignore();  // nothing selected: the key passes on
      return;
    }
    if (onOpen_) onOpen_(current);
    event->accept();
    return;
  }
  QTableView::keyPressEvent(event);
}

void PortfolioTableView::mousePressEvent(QMouseEvent* event) {
  const QModelIndex at = indexAt(event->position().toPoint());
  // Clicking the row that is already selected changes nothing and opens nothing.
  pressedSelected_ = at.isValid() && selectionModel()->isRowSelected(at.row(), {}) ? QPersistentModelIndex(at)
                                                                                    : QPersistentModelIndex();
  QTableView::mousePressEvent(event);
}

void PortfolioTableView::mouseReleaseEvent(QMouseEvent* event) {
  QTableView::mouseReleaseEvent(event);
  if (event->button() != Qt::LeftButton) return;
  const QModelIndex at = indexAt(event->position().toPoint());
  if (!at.isValid() || pressedSelected_.isValid()) return;
  if (onOpen_) onOpen_(at);
}

}  // namespace tw
