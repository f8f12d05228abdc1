#include "Tidewell/Window/Screens/Files/FilesRowPainting.hpp"

#include <QApplication>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>

#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "Tidewell/Window/Kit/SymbolIcons.hpp"

namespace tw {

QPixmap tintedSymbol(const char* symbolName, const QColor& colour, int side) {
  // Asked for every painted row: found without building a key string.
  static std::map<std::pair<QRgb, int>, std::map<std::string, QPixmap, std::less<>>> cache;
  auto& ofTint = cache[{colour.rgba(), side}];
  if (auto found = ofTint.find(std::string_view(symbolName)); found != ofTint.end()) return found->second;
  QPixmap glyph = symbolIcon(symbolName).pixmap(side, side);
  QPixmap tinted(glyph.size());
  tinted.setDevicePixelRatio(glyph.devicePixelRatio());
  tinted.fill(Qt::transparent);
  QPainter painter(&tinted);
  painter.drawPixmap(0, 0, glyph);
  painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
  painter.fillRect(tinted.rect(), colour);
  painter.end();
  ofTint.emplace(symbolName, tinted);
  return tinted;
}

void paintRowFill(QPainter& painter, const QRectF& rect, const QColor& fill, double radius) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  path.addRoundedRect(rect, radius, radius);
  painter.fillPath(path, fill);
  painter.restore();
}

QColor hoverFill() {
  QColor colour = QApplication::palette().color(QPalette::WindowText);
  colour.setAlphaF(0.06f);
  return colour;
}

QColor quaternaryFill() {
  QColor colour = QApplication::palette().color(QPalette::WindowText);
  colour.setAlphaF(0.12f);
  return colour;
}

QColor accentFill(double alpha) {
  QColor colour = QApplication::palette().color(QPalette::Highlight);
  colour.setAlphaF(static_cast<float>(alpha));
  return colour;
}

QColor primaryTextColour() { return QApplication::palette().color(QPalette::WindowText); }

}  // namespace tw
