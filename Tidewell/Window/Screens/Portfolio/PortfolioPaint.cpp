#include "Tidewell/Window/Screens/Portfolio/PortfolioPaint.hpp"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>

#include <algorithm>

#include "TWCore/Localization.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Kit/ThemeFonts.hpp"

namespace tw::PortfolioPaint {

namespace {

QFont paintPillFont() {
  QFont font = Theme::captionFont();
  font.setWeight(QFont::DemiBold);
  return font;
}

QColor paintPrimary() { return Theme::isDarkAppearance() ? QColor(235, 235, 235) : QColor(28, 28, 30); }

QColor paintWithAlpha(QColor colour, double alpha) {
  colour.setAlphaF(static_cast<float>(alpha));
  return colour;
}

}  // namespace

QColor toneColor(AppCardText::Tone tone) {
  switch (tone) {
    case AppCardText::Tone::green: return Theme::toneColor(Theme::Tone::positive);
    case AppCardText::Tone::blue: return Theme::toneColor(Theme::Tone::info);
    case AppCardText::Tone::orange: return Theme::toneColor(Theme::Tone::caution);
    case AppCardText::Tone::secondary: return Theme::secondaryText();
  }
  return Theme::secondaryText();
}

QColor iconTint(const std::string& tint) {
  const QString name = QString::fromStdString(tint);
  static const QRegularExpression hex(QStringLiteral("^#[0-9a-fA-F]{6}$"));
  if (hex.match(name).hasMatch()) return QColor(name);
  return QColor(QStringLiteral("#2a2f35"));
}

void icon(QPainter& painter, const QRect& rect, int radius, const AppSummary& app, const std::optional<QImage>& image) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath clip;
  clip.addRoundedRect(rect, radius, radius);
  painter.setClipPath(clip);
  if (image && !image->isNull()) {
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(rect, *image);
  } else {
    painter.fillRect(rect, iconTint(app.iconTint));
    QFont font(QStringLiteral("monospace"));
    font.setBold(true);
    font.setPixelSize(std::max(6, rect.height() * 23 / 42));
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(rect, Qt::AlignCenter, QString::fromStdString(app.glyph));
  }
  painter.restore();
}

int trackPillWidth(const std::string& track) {
  return QFontMetrics(paintPillFont()).horizontalAdvance(QString::fromStdString(AppCardText::trackDisplayName(track))) + 14;
}

int trackPill(QPainter& painter, QPoint topLeft, const std::string& track, AppCardText::Tone tone) {
  const QString name = QString::fromStdString(AppCardText::trackDisplayName(track));
  const QFontMetrics metrics(paintPillFont());
  const QRect rect(topLeft, QSize(metrics.horizontalAdvance(name) + 14, metrics.height() + 4));
  const bool neutral = tone == AppCardText::Tone::secondary;
  const QColor colour = toneColor(tone);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(paintWithAlpha(neutral ? paintPrimary() : colour, neutral ? 0.07 : 0.14));
  painter.drawRoundedRect(rect, rect.height() / 2.0, rect.height() / 2.0);
  painter.setFont(paintPillFont());
  painter.setPen(colour);
  painter.drawText(rect, Qt::AlignCenter, name);
  painter.restore();
  return rect.width();
}

int check(QPainter& painter, QPoint topLeft, int height, const QString& label, bool ok, const QFont& font) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  const int side = std::min(12, height);
  const QRectF mark(topLeft.x() + 0.5, topLeft.y() + (height - side) / 2.0 + 0.5, side - 1, side - 1);
  if (ok) {
    const QColor green = Theme::toneColor(Theme::Tone::positive);
    painter.setPen(Qt::NoPen);
    painter.setBrush(green);
    painter.drawEllipse(mark);
    QPen tick(Qt::white, 1.6);
    painter.setPen(tick);
    painter.drawPolyline(QPolygonF({QPointF(mark.left() + side * 0.27, mark.center().y()),
                                    QPointF(mark.left() + side * 0.44, mark.bottom() - side * 0.28),
                                    QPointF(mark.right() - side * 0.24, mark.top() + side * 0.3)}));
  } else {
    painter.setPen(QPen(paintWithAlpha(Theme::secondaryText(), 0.6), 1.2));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(mark);
  }
  painter.setFont(font);
  painter.setPen(ok ? paintPrimary() : Theme::secondaryText());
  const QFontMetrics metrics(font);
  const QRect textRect(topLeft.x() + side + 4, topLeft.y(), metrics.horizontalAdvance(label) + 1, height);
  painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, label);
  painter.restore();
  return side + 4 + textRect.width();
}

void platformBadges(QPainter& painter, int right, int top, const std::vector<Platform>& platforms) {
  QStringList names;
  if (std::find(platforms.begin(), platforms.end(), Platform::android) != platforms.end()) names << QStringLiteral("Android");
  if (std::find(platforms.begin(), platforms.end(), Platform::ios) != platforms.end()) names << QStringLiteral("iOS");
  QFont font = Theme::captionFont();
  font.setWeight(QFont::Medium);
  const QFontMetrics metrics(font);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setFont(font);
  int x = right;
  for (auto it = names.crbegin(); it != names.crend(); ++it) {
    const int width = metrics.horizontalAdvance(*it) + 12;
    x -= width;
    const QRect rect(x, top, width, metrics.height() + 4);
    painter.setPen(Qt::NoPen);
    painter.setBrush(paintWithAlpha(paintPrimary(), 0.07));
    painter.drawRoundedRect(rect, rect.height() / 2.0, rect.height() / 2.0);
    painter.setPen(Theme::secondaryText());
    painter.drawText(rect, Qt::AlignCenter, *it);
    x -= 4;
  }
  painter.restore();
}

}  // namespace tw::PortfolioPaint
