#include "Tidewell/Window/Kit/Controls/StableTitle.hpp"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace tw {

StableTitle::StableTitle(const QString& current, const QStringList& candidates, QWidget* parent)
    : QWidget(parent), current_(current), candidates_(candidates) {
  setAccessibleName(current);
}

StableTitle* StableTitle::localized(const char* current, const std::vector<const char*>& candidates, QWidget* parent) {
  QStringList texts;
  for (const char* key : candidates) texts << QCoreApplication::translate("StableTitle", key);
  return new StableTitle(QCoreApplication::translate("StableTitle", current), texts, parent);
}

void StableTitle::setCurrent(const QString& current) {
  current_ = current;
  setAccessibleName(current);
  update();
}

QSize StableTitle::sizeHint() const {
  const QFontMetricsF metrics(font());
  double width = metrics.horizontalAdvance(current_);
  for (const QString& candidate : candidates_) width = std::max(width, metrics.horizontalAdvance(candidate));
  return {static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(metrics.height()))};
}

void StableTitle::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(palette().color(QPalette::WindowText));
  painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, current_);
}

}  // namespace tw
