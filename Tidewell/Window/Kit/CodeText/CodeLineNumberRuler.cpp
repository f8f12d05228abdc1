#include "Tidewell/Window/Kit/CodeText/CodeLineNumberRuler.hpp"

#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>

#include <cmath>

#include "Tidewell/Window/Kit/CodeText/CodeTextStyles.hpp"
#include "Tidewell/Window/Kit/CodeText/GitCodeTextView.hpp"
#include "Tidewell/Window/Kit/ThemeFonts.hpp"

namespace tw {

namespace {

constexpr int minimumDigits = 3;
constexpr qreal trailingGap = 8;

int decimalDigits(std::size_t value) {
  int digits = 1;
  while (value >= 10) {
    value /= 10;
    ++digits;
  }
  return digits;
}

}  // namespace

CodeLineNumberRuler::CodeLineNumberRuler(GitCodeTextView* textView) : QWidget(textView), codeTextView_(textView) {
  setObjectName(QStringLiteral("code-line-number-ruler"));
  setAttribute(Qt::WA_OpaquePaintEvent, false);
  // Every scroll or change of the text marks the numbers for redrawing.
  connect(textView, &QPlainTextEdit::updateRequest, this, [this] { update(); });
  setLineStarts({0});
}

void CodeLineNumberRuler::setLineStarts(std::vector<int> lineStarts) {
  lineStarts_ = lineStarts.empty() ? std::vector<int>{0} : std::move(lineStarts);
  const int digits = std::max(minimumDigits, decimalDigits(lineStarts_.size()));
  const qreal digitWidth = QFontMetricsF(CodeTextStyles::rulerFont()).horizontalAdvance(QLatin1Char('8'));
  const int thickness = static_cast<int>(std::ceil(digits * digitWidth + 16));
  if (thickness != ruleThickness_) {
    ruleThickness_ = thickness;
    if (codeTextView_) codeTextView_->layOutRuler();
  }
  update();
}

int CodeLineNumberRuler::lineIndex(int characterIndex) const {
  if (lineStarts_.size() < 2) return 0;
  int low = 0;
  int high = static_cast<int>(lineStarts_.size()) - 1;
  while (low < high) {
    const int mid = (low + high + 1) / 2;
    if (characterIndex < lineStarts_[static_cast<std::size_t>(mid)]) {
      high = mid - 1;
    } else {
      low = mid;
    }
  }
  return low;
}

void CodeLineNumberRuler::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  QColor fill = palette().color(QPalette::Text);
  fill.setAlphaF(0.025f);
  painter.fillRect(event->rect().intersected(rect()), fill);
  drawLineNumbers(painter);
}

void CodeLineNumberRuler::drawLineNumbers(QPainter& painter) {
  drawnNumbers_.clear();
  if (!codeTextView_) return;
  painter.setFont(CodeTextStyles::rulerFont());
  painter.setPen(Theme::tertiaryText());
  const QFontMetricsF metrics(CodeTextStyles::rulerFont());
  for (const GitCodeTextView::VisibleRow& row : codeTextView_->visibleRows()) {
    const int index = lineIndex(row.characterIndex);
    // A row that does not begin a line continues a wrapped one.
    if (lineStarts_[static_cast<std::size_t>(index)] != row.characterIndex) continue;
    const QString number = QString::number(index + 1);
    const qreal x = ruleThickness_ - metrics.horizontalAdvance(number) - trailingGap;
    const qreal y = row.top + 1;
    painter.drawText(QPointF(x, y + metrics.ascent()), number);
    drawnNumbers_.push_back({index + 1, row.top});
  }
}

}  // namespace tw
