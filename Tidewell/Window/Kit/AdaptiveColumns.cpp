#include "Tidewell/Window/Kit/AdaptiveColumns.hpp"

#include <QWidget>

#include <algorithm>
#include <cmath>

namespace tw {

namespace {

int cellHeightAtWidth(QLayoutItem* item, int width) {
  return item->hasHeightForWidth() ? item->heightForWidth(width) : item->sizeHint().height();
}

}  // namespace

AdaptiveColumns::AdaptiveColumns(double minColumnWidth, int maxColumns, int spacing, QWidget* parent)
    : QLayout(parent), minColumnWidth_(minColumnWidth), maxColumns_(std::max(1, maxColumns)), spacing_(spacing) {
  setContentsMargins(0, 0, 0, 0);
}

AdaptiveColumns::~AdaptiveColumns() {
  while (auto* item = takeAt(0)) delete item;
}

int AdaptiveColumns::columnCount(std::optional<double> width, int count) const {
  if (!width || !std::isfinite(*width) || count < 2) return 1;
  const auto fit = static_cast<long long>((*width + spacing_) / (minColumnWidth_ + spacing_));
  long long columns = std::min<long long>({maxColumns_, count, fit});
  if (columns < 2) columns = 1;
  const long long rows = (count + columns - 1) / columns;
  return static_cast<int>((count + rows - 1) / rows);
}

double AdaptiveColumns::columnWidth(double width, int columns) const {
  return (width - (columns - 1) * spacing_) / columns;
}

QList<QLayoutItem*> AdaptiveColumns::visibleItems() const {
  QList<QLayoutItem*> visible;
  for (auto* item : items_) {
    if (!item->isEmpty()) visible.append(item);
  }
  return visible;
}

std::vector<AdaptiveColumns::Row> AdaptiveColumns::measureRows(int columns, double columnWidth) const {
  const auto cells = visibleItems();
  const int total = static_cast<int>(cells.size());
  std::vector<Row> rows;
  for (int start = 0; start < total; start += columns) {
    Row row{start, std::min(start + columns, total), 0};
    for (int index = row.start; index < row.end; ++index) {
      row.height = std::max(row.height, cellHeightAtWidth(cells[index], static_cast<int>(columnWidth)));
    }
    rows.push_back(row);
  }
  return rows;
}

void AdaptiveColumns::setCellsFillHeight(bool fill) {
  cellsFillHeight_ = fill;
  invalidate();
}

int AdaptiveColumns::stackedHeight(const std::vector<Row>& rows) const {
  int height = 0;
  for (const Row& row : rows) height += row.height;
  return height + spacing_ * std::max<int>(static_cast<int>(rows.size()) - 1, 0);
}

void AdaptiveColumns::addItem(QLayoutItem* item) { items_.append(item); }

QLayoutItem* AdaptiveColumns::itemAt(int index) const {
  return index >= 0 && index < items_.size() ? items_.at(index) : nullptr;
}

QLayoutItem* AdaptiveColumns::takeAt(int index) {
  return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

int AdaptiveColumns::heightForWidth(int width) const {
  const QMargins margins = contentsMargins();
  const double inner = width - margins.left() - margins.right();
  const int cells = static_cast<int>(visibleItems().size());
  if (cells == 0) return margins.top() + margins.bottom();
  const int columns = columnCount(inner, cells);
  return stackedHeight(measureRows(columns, columnWidth(inner, columns))) + margins.top() + margins.bottom();
}

// With no width offered: one column of the minimum width, every cell stacked.
QSize AdaptiveColumns::sizeHint() const {
  const QMargins margins = contentsMargins();
  if (visibleItems().isEmpty()) return QSize(0, 0).grownBy(margins);
  const int width = static_cast<int>(std::ceil(minColumnWidth_));
  return QSize(width, stackedHeight(measureRows(1, minColumnWidth_))).grownBy(margins);
}

// The smallest layout: min(count, maxColumns) columns of the minimum width, reported at width 0
// so a narrow window still fits (one narrower column then).
QSize AdaptiveColumns::minimumSize() const {
  const QMargins margins = contentsMargins();
  const int cells = static_cast<int>(visibleItems().size());
  if (cells == 0) return QSize(0, 0).grownBy(margins);
  const int columns = std::min(cells, maxColumns_);
  return QSize(0, stackedHeight(measureRows(columns, minColumnWidth_))).grownBy(margins);
}

void AdaptiveColumns::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  const auto cells = visibleItems();
  if (cells.isEmpty()) return;
  const QRect bounds = rect.marginsRemoved(contentsMargins());
  const int columns = columnCount(bounds.width(), static_cast<int>(cells.size()));
  const double width = columnWidth(bounds.width(), columns);
  double y = bounds.y();
  for (const Row& row : measureRows(columns, width)) {
    for (int index = row.start; index < row.end; ++index) {
      const double x = bounds.x() + (index - row.start) * (width + spacing_);
      const int height = cellsFillHeight_ ? row.height : cellHeightAtWidth(cells[index], static_cast<int>(width));
      cells[index]->setGeometry(QRect(static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)),
                                      static_cast<int>(width), height));
    }
    y += row.height + spacing_;
  }
}

}  // namespace tw
