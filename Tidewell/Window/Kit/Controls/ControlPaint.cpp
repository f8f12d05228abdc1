#include "Tidewell/Window/Kit/Controls/ControlPaint.hpp"

#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <cmath>
#include <map>
#include <string_view>

#include "Tidewell/Window/Kit/SymbolIcons.hpp"

namespace tw::ControlPaint {

namespace {

QPainterPath roundedPath(const QRectF& rect, double radius) {
  QPainterPath path;
  const double limited = std::min(radius, std::min(rect.width(), rect.height()) / 2.0);
  path.addRoundedRect(rect, limited, limited);
  return path;
}

QPainterPath glyphPath(Glyph glyph, const QRectF& box) {
  const auto at = [&box](double x, double y) { return QPointF(box.left() + x * box.width(), box.top() + y * box.height()); };
  QPainterPath path;
  switch (glyph) {
    case Glyph::chevronRight:
      path.moveTo(at(0.35, 0.12));
      path.lineTo(at(0.7, 0.5));
      path.lineTo(at(0.35, 0.88));
      break;
    case Glyph::chevronDown:
      path.moveTo(at(0.12, 0.33));
      path.lineTo(at(0.5, 0.7));
      path.lineTo(at(0.88, 0.33));
      break;
    case Glyph::chevronUpDown:
      path.moveTo(at(0.2, 0.38));
      path.lineTo(at(0.5, 0.1));
      path.lineTo(at(0.8, 0.38));
      path.moveTo(at(0.2, 0.62));
      path.lineTo(at(0.5, 0.9));
      path.lineTo(at(0.8, 0.62));
      break;
    case Glyph::checkmark:
      path.moveTo(at(0.15, 0.52));
      path.lineTo(at(0.4, 0.78));
      path.lineTo(at(0.86, 0.22));
      break;
    case Glyph::minus:
      path.moveTo(at(0.15, 0.5));
      path.lineTo(at(0.85, 0.5));
      break;
    case Glyph::plus:
      path.moveTo(at(0.15, 0.5));
      path.lineTo(at(0.85, 0.5));
      path.moveTo(at(0.5, 0.15));
      path.lineTo(at(0.5, 0.85));
      break;
    case Glyph::xmark:
      path.moveTo(at(0.2, 0.2));
      path.lineTo(at(0.8, 0.8));
      path.moveTo(at(0.8, 0.2));
      path.lineTo(at(0.2, 0.8));
      break;
    case Glyph::arrowUpRight:
      path.moveTo(at(0.2, 0.8));
      path.lineTo(at(0.8, 0.2));
      path.moveTo(at(0.35, 0.2));
      path.lineTo(at(0.8, 0.2));
      path.lineTo(at(0.8, 0.65));
      break;
  }
  return path;
}

}  // namespace

QColor withAlpha(QColor colour, double opacity) {
  colour.setAlphaF(static_cast<float>(colour.alphaF() * opacity));
  return colour;
}

void fillRounded(QPainter& painter, const QRectF& rect, double radius, const QColor& colour) {
  if (colour.alpha() == 0) return;
  painter.fillPath(roundedPath(rect, radius), colour);
}

void strokeRoundedInside(QPainter& painter, const QRectF& rect, double radius, double lineWidth, const QColor& colour) {
  if (colour.alpha() == 0 || lineWidth <= 0) return;
  const double half = lineWidth / 2.0;
  painter.save();
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(colour, lineWidth));
  painter.drawPath(roundedPath(rect.adjusted(half, half, -half, -half), std::max(0.0, radius - half)));
  painter.restore();
}

void dropShadow(QPainter& painter, const QRectF& rect, double radius, const QColor& colour, double blur, double dy) {
  if (colour.alpha() == 0) return;
  const int rings = std::max(1, static_cast<int>(std::ceil(blur * 2)));
  for (int ring = rings; ring >= 1; --ring) {
    const double grow = blur * ring / rings;
    fillRounded(painter, rect.translated(0, dy).adjusted(-grow, -grow, grow, grow), radius + grow, withAlpha(colour, 1.0 / (rings + 1)));
  }
}

void drawGlyph(QPainter& painter, Glyph glyph, const QRectF& box, const QColor& colour, double lineWidth) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(colour, lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.drawPath(glyphPath(glyph, box));
  painter.restore();
}

std::optional<Glyph> glyphForSymbol(std::string_view systemImage) {
  static const std::map<std::string_view, Glyph> glyphs = {
      {"chevron.right", Glyph::chevronRight}, {"chevron.down", Glyph::chevronDown},
      {"chevron.up.chevron.down", Glyph::chevronUpDown}, {"checkmark", Glyph::checkmark},
      {"minus", Glyph::minus}, {"plus", Glyph::plus}, {"xmark", Glyph::xmark},
      {"arrow.up.right", Glyph::arrowUpRight}};
  const auto found = glyphs.find(systemImage);
  if (found == glyphs.end()) return std::nullopt;
  return found->second;
}

void drawSymbol(QPainter& painter, const char* systemImage, const QRectF& box, const QColor& colour) {
  if (const auto glyph = glyphForSymbol(systemImage)) {
    drawGlyph(painter, *glyph, box, colour, std::max(1.0, box.height() * 0.14));
    return;
  }
  const QIcon icon = symbolIcon(systemImage);
  if (icon.isNull()) return;
  const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
  const QSize pixels(static_cast<int>(std::ceil(box.width() * ratio)), static_cast<int>(std::ceil(box.height() * ratio)));
  QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    QPainter symbolPainter(&image);
    icon.paint(&symbolPainter, QRect(QPoint(0, 0), pixels));
    symbolPainter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    symbolPainter.fillRect(image.rect(), colour);
  }
  image.setDevicePixelRatio(ratio);
  painter.drawImage(box.topLeft(), image);
}

void drawMaybeGreyed(QPainter& painter, const QRectF& area, bool greyed, const std::function<void(QPainter&)>& draw) {
  if (!greyed) {
    draw(painter);
    return;
  }
  const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
  const QRectF padded = area.adjusted(-4, -4, 4, 4);
  QImage image(QSize(static_cast<int>(std::ceil(padded.width() * ratio)), static_cast<int>(std::ceil(padded.height() * ratio))),
               QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(ratio);
  image.fill(Qt::transparent);
  {
    QPainter offscreen(&image);
    offscreen.setRenderHint(QPainter::Antialiasing);
    offscreen.translate(-padded.topLeft());
    draw(offscreen);
  }
  for (int y = 0; y < image.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      const int grey = qGray(line[x]);
      line[x] = qRgba(grey, grey, grey, qAlpha(line[x]));
    }
  }
  painter.save();
  painter.setOpacity(painter.opacity() * 0.5);
  painter.drawImage(padded.topLeft(), image);
  painter.restore();
}

}  // namespace tw::ControlPaint
