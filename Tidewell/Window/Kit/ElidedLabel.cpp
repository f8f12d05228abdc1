#include "Tidewell/Window/Kit/ElidedLabel.hpp"

#include <QFontMetrics>
#include <QResizeEvent>

#include "Tidewell/Window/Kit/PlainText.hpp"

namespace tw {

ElidedLabel::ElidedLabel(const QString& text, Qt::TextElideMode mode, QWidget* parent) : QLabel(parent), mode_(mode) {
  setTextFormat(Qt::PlainText);
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  setFullText(text);
}

void ElidedLabel::setFullText(const QString& text) {
  fullText_ = text;
  elide();
  updateGeometry();
}

QSize ElidedLabel::minimumSizeHint() const {
  return {fontMetrics().horizontalAdvance(QStringLiteral("…")) * 3, QLabel::minimumSizeHint().height()};
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  elide();
}

void ElidedLabel::elide() {
  const QString shown = fontMetrics().elidedText(fullText_, mode_, qMax(0, contentsRect().width()));
  setText(shown);
  setToolTip(shown == fullText_ ? QString() : plainToolTip(fullText_));
}

}  // namespace tw
