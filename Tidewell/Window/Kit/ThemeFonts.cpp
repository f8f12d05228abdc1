#include "Tidewell/Window/Kit/ThemeFonts.hpp"

#include <QApplication>
#include <QHash>
#include <QPainter>
#include <QPalette>

#include <string_view>

#include "Tidewell/Window/Kit/FixedPitchFont.hpp"
#include "Tidewell/Window/Kit/SymbolIcons.hpp"

namespace tw::Theme {

namespace {

QFont sizedFont(int pixelSize, QFont::Weight weight) {
  QFont font = QApplication::font();
  font.setPixelSize(pixelSize);
  font.setWeight(weight);
  return font;
}

// Numbers that change keep their width: a fixed-pitch face stands in for monospaced digits.
QFont numberFont(int pixelSize) {
  QFont font = fixedPitchFont();
  font.setPixelSize(pixelSize);
  font.setWeight(QFont::DemiBold);
  return font;
}

QColor withAlpha(QColor colour, double alpha) {
  colour.setAlphaF(static_cast<float>(alpha));
  return colour;
}

}  // namespace

const QFont& screenTitleFont() { static const QFont font = sizedFont(17, QFont::DemiBold); return font; }
const QFont& sectionTitleFont() { static const QFont font = sizedFont(15, QFont::DemiBold); return font; }
const QFont& cardTitleFont() { static const QFont font = sizedFont(13, QFont::Bold); return font; }
const QFont& rowTitleFont() { static const QFont font = sizedFont(13, QFont::Medium); return font; }
const QFont& metricFont() { static const QFont font = numberFont(24); return font; }
const QFont& metricSmallFont() { static const QFont font = numberFont(15); return font; }
const QFont& captionStrongFont() { static const QFont font = sizedFont(10, QFont::Medium); return font; }
const QFont& calloutFont() { static const QFont font = sizedFont(12, QFont::Normal); return font; }
const QFont& captionFont() { static const QFont font = sizedFont(10, QFont::Normal); return font; }

const QFont& codeValueFont() {
  static const QFont font = [] {
    QFont mono = fixedPitchFont();
    mono.setPixelSize(12);
    return mono;
  }();
  return font;
}

QColor secondaryText() { return QApplication::palette().color(QPalette::PlaceholderText); }
QColor tertiaryText() { return withAlpha(QApplication::palette().color(QPalette::WindowText), 0.3); }
QColor panelFill() { return withAlpha(QApplication::palette().color(QPalette::WindowText), 0.04); }

namespace {

QPixmap drawTintedSymbol(const char* systemImage, const QColor& colour, int side) {
  QPixmap pixmap = symbolIcon(systemImage).pixmap(side, side);
  if (pixmap.isNull()) {
    pixmap = QPixmap(side, side);
    pixmap.fill(Qt::transparent);
    // The plain circle has no stand-in in the style's set; it is simple enough to draw.
    if (std::string_view(systemImage) == "circle") {
      QPainter painter(&pixmap);
      painter.setRenderHint(QPainter::Antialiasing);
      painter.setPen(QPen(colour, 1.5));
      painter.drawEllipse(QRectF(1.5, 1.5, side - 3, side - 3));
    }
    return pixmap;
  }
  QPainter painter(&pixmap);
  painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
  painter.fillRect(pixmap.rect(), colour);
  return pixmap;
}

}  // namespace

QPixmap tintedSymbol(const char* systemImage, const QColor& colour, int side) {
  // Long lists ask for the same few symbols in the same colours; drawing one renders an SVG.
  // Pixmaps live on the GUI thread only, so the cache needs no lock.
  static QHash<QString, QPixmap> drawn;
  const QString key = QString::fromLatin1(systemImage) + QLatin1Char('|') + QString::number(colour.rgba(), 16) +
                      QLatin1Char('|') + QString::number(side);
  if (const auto found = drawn.constFind(key); found != drawn.constEnd()) return *found;
  QPixmap pixmap = drawTintedSymbol(systemImage, colour, side);
  drawn.insert(key, pixmap);
  return pixmap;
}

}  // namespace tw::Theme
