#include "Tidewell/Window/Kit/WrapsVertically.hpp"

#include <QLabel>
#include <QWidget>

namespace tw {

WrapsVertically::WrapsVertically(QWidget* parent) : QLayout(parent) { setContentsMargins(0, 0, 0, 0); }

WrapsVertically::~WrapsVertically() {
  while (auto* item = takeAt(0)) delete item;
}

void WrapsVertically::addItem(QLayoutItem* item) { items_.append(item); }

QLayoutItem* WrapsVertically::itemAt(int index) const {
  return index >= 0 && index < items_.size() ? items_.at(index) : nullptr;
}

QLayoutItem* WrapsVertically::takeAt(int index) {
  return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

int WrapsVertically::heightForWidth(int width) const {
  if (items_.isEmpty()) return 0;
  auto* content = items_.first();
  return content->hasHeightForWidth() ? content->heightForWidth(width) : content->sizeHint().height();
}

QSize WrapsVertically::sizeHint() const { return items_.isEmpty() ? QSize(0, 0) : items_.first()->sizeHint(); }

// The height comes from heightForWidth at the width given; the minimum only bounds the width.
QSize WrapsVertically::minimumSize() const {
  return items_.isEmpty() ? QSize(0, 0) : QSize(items_.first()->minimumSize().width(), 0);
}

void WrapsVertically::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  if (!items_.isEmpty()) items_.first()->setGeometry(rect);
}

QWidget* wrapsVertically(QWidget* content, QWidget* parent) {
  if (auto* label = qobject_cast<QLabel*>(content)) label->setWordWrap(true);
  auto* holder = new QWidget(parent);
  auto* layout = new WrapsVertically(holder);
  layout->addWidget(content);
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Minimum);
  policy.setHeightForWidth(true);
  holder->setSizePolicy(policy);
  return holder;
}

}  // namespace tw
