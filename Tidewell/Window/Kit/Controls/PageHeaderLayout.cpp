#include "Tidewell/Window/Kit/Controls/PageHeaderLayout.hpp"

#include <QWidget>

#include <algorithm>
#include <cmath>

namespace tw {

bool PageHeaderGeometry::sharesRow(double width, const Measure& title, const Measure& bar) const {
  const double titleIdeal = title(std::nullopt).width();
  const double barIdeal = bar(std::nullopt).width();
  return width >= std::min(leadingCap, titleIdeal) + spacing + barIdeal;
}

QSizeF PageHeaderGeometry::size(std::optional<double> proposedWidth, const std::vector<Measure>& children) const {
  if (children.size() != 2) return {0, 0};
  const Measure& title = children[0];
  const Measure& bar = children[1];
  const QSizeF barIdeal = bar(std::nullopt);
  const double width = proposedWidth.value_or(title(std::nullopt).width() + spacing + barIdeal.width());
  if (sharesRow(width, title, bar)) {
    const double titleHeight = title(width - spacing - barIdeal.width()).height();
    return {width, std::max(titleHeight, barIdeal.height())};
  }
  return {width, title(width).height() + rowSpacing + bar(width).height()};
}

std::vector<QRectF> PageHeaderGeometry::place(const QRectF& bounds, const std::vector<Measure>& children) const {
  if (children.size() != 2) return {};
  const Measure& title = children[0];
  const Measure& bar = children[1];
  const QSizeF barIdeal = bar(std::nullopt);
  const double width = bounds.width();
  if (sharesRow(width, title, bar)) {
    const double titleWidth = width - spacing - barIdeal.width();
    const QSizeF titleSize = title(titleWidth);
    const double middle = bounds.center().y();
    return {QRectF(bounds.left(), middle - titleSize.height() / 2, titleWidth, titleSize.height()),
            QRectF(bounds.right() - barIdeal.width(), middle - barIdeal.height() / 2, barIdeal.width(), barIdeal.height())};
  }
  const QSizeF titleSize = title(width);
  const QSizeF barSize = bar(width);
  return {QRectF(bounds.left(), bounds.top(), width, titleSize.height()),
          QRectF(bounds.left(), bounds.top() + titleSize.height() + rowSpacing, std::min(width, barSize.width()), barSize.height())};
}

PageHeaderLayout::PageHeaderLayout(QWidget* parent, PageHeaderGeometry geometry) : QLayout(parent), geometry_(geometry) {
  setContentsMargins(0, 0, 0, 0);
}

PageHeaderLayout::~PageHeaderLayout() {
  for (QLayoutItem* item : items_) delete item;
}

void PageHeaderLayout::addItem(QLayoutItem* item) { items_.push_back(item); }

QLayoutItem* PageHeaderLayout::itemAt(int index) const {
  return index >= 0 && index < count() ? items_[static_cast<std::size_t>(index)] : nullptr;
}

QLayoutItem* PageHeaderLayout::takeAt(int index) {
  if (index < 0 || index >= count()) return nullptr;
  QLayoutItem* item = items_[static_cast<std::size_t>(index)];
  items_.erase(items_.begin() + index);
  return item;
}

// A child offered a width takes no more than its ideal width, and the height it needs there.
std::vector<PageHeaderGeometry::Measure> PageHeaderLayout::measures() const {
  std::vector<PageHeaderGeometry::Measure> result;
  for (QLayoutItem* item : items_) {
    result.push_back([item](std::optional<double> width) {
      const QSize ideal = item->sizeHint();
      if (!width) return QSizeF(ideal);
      const int offered = static_cast<int>(std::floor(*width));
      const double height = item->hasHeightForWidth() ? item->heightForWidth(offered) : ideal.height();
      return QSizeF(std::min<double>(*width, ideal.width()), height);
    });
  }
  return result;
}

QSize PageHeaderLayout::sizeHint() const { return geometry_.size(std::nullopt, measures()).toSize(); }

QSize PageHeaderLayout::minimumSize() const {
  if (items_.size() != 2) return {0, 0};
  const int width = std::max(items_[0]->minimumSize().width(), items_[1]->minimumSize().width());
  return {width, heightForWidth(width)};
}

int PageHeaderLayout::heightForWidth(int width) const {
  return static_cast<int>(std::ceil(geometry_.size(static_cast<double>(width), measures()).height()));
}

void PageHeaderLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  const std::vector<QRectF> frames = geometry_.place(QRectF(rect), measures());
  for (std::size_t index = 0; index < frames.size(); ++index) items_[index]->setGeometry(frames[index].toAlignedRect());
}

}  // namespace tw
