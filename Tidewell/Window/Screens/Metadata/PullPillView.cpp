#include "Tidewell/Window/Screens/Metadata/PullPillView.hpp"

#include <QDateTime>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <cmath>

#include "TWCore/Localization.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Kit/ThemeFonts.hpp"

namespace tw {

namespace {

constexpr double tickSeconds = 0.55;
constexpr int dotSide = 6;
constexpr int gap = 5;
constexpr int padX = 8;
constexpr int padY = 3;
// 2001-01-01 00:00:00 UTC in Unix seconds.
constexpr double referenceEpoch = 978307200.0;

QFont pillFont() {
  QFont font = Theme::captionFont();
  font.setWeight(QFont::DemiBold);
  return font;
}

double secondsSince2001() { return QDateTime::currentMSecsSinceEpoch() / 1000.0 - referenceEpoch; }

}  // namespace

PullPillView::PullPillView(QWidget* parent) : QWidget(parent), blink_(new QTimer(this)) {
  setObjectName(QStringLiteral("pull-pill"));
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  blink_->setInterval(static_cast<int>(tickSeconds * 1000));
  connect(blink_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
  QWidget::setVisible(false);
}

QString PullPillView::textFor(std::int64_t total) {
  if (total == 1) return QString::fromStdString(localized("Pulling…"));
  return QString::fromStdString(localizedFormat("Pulling (%lld)", {static_cast<long long>(total)}));
}

QString PullPillView::text() const { return textFor(total_); }

bool PullPillView::dotLitAt(double seconds) {
  const auto tick = static_cast<long long>(std::floor(seconds / tickSeconds));
  return tick % 2 == 0;
}

void PullPillView::setTotal(std::int64_t total) {
  total_ = total;
  setAccessibleName(total >= 1 ? text() : QString());
  updateGeometry();
  setVisible(total >= 1);
  update();
}

QSize PullPillView::sizeHint() const {
  const QFontMetrics metrics(pillFont());
  // Uniform-width digits: measure with zeros.
  QString sample = text();
  for (QChar& c : sample)
    if (c.isDigit()) c = QLatin1Char('0');
  return {padX + dotSide + gap + metrics.horizontalAdvance(sample) + padX, padY + metrics.height() + padY};
}

void PullPillView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  blink_->start();
}

void PullPillView::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  blink_->stop();
}

void PullPillView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor tint = Theme::toneColor(Theme::Tone::accent);
  QColor fill = tint;
  fill.setAlphaF(0.14);
  QPainterPath capsule;
  capsule.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
  painter.fillPath(capsule, fill);
  QColor dot = tint;
  dot.setAlphaF(dotLitAt(secondsSince2001()) ? 1.0 : 0.15);
  painter.setPen(Qt::NoPen);
  painter.setBrush(dot);
  painter.drawEllipse(QRectF(padX, (height() - dotSide) / 2.0, dotSide, dotSide));
  painter.setPen(tint);
  painter.setFont(pillFont());
  painter.drawText(QRect(padX + dotSide + gap, 0, width() - padX - dotSide - gap, height()),
                   Qt::AlignVCenter | Qt::AlignLeft, text());
}

}  // namespace tw
