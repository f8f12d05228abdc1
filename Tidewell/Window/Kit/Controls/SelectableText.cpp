#include "Tidewell/Window/Kit/Controls/SelectableText.hpp"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace tw {

namespace {

QFont selectableTextFont(QFont font, bool semibold) {
  font.setWeight(semibold ? QFont::DemiBold : QFont::Normal);
  return font;
}

}  // namespace

SelectableText::SelectableText(const QString& text, bool selected, const QFont& font, QWidget* parent)
    : QWidget(parent), text_(text), selected_(selected), font_(font) {
  setAccessibleName(text);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void SelectableText::setSelected(bool selected) {
  selected_ = selected;
  update();
}

QSize SelectableText::sizeHint() const {
  const QFontMetricsF metrics(selectableTextFont(font_, true));
  return {static_cast<int>(std::ceil(metrics.horizontalAdvance(text_))), static_cast<int>(std::ceil(metrics.height()))};
}

void SelectableText::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setFont(selectableTextFont(font_, selected_));
  painter.setPen(palette().color(QPalette::WindowText));
  painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text_);
}

}  // namespace tw
