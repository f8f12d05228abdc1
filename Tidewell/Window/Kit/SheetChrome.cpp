#include "Tidewell/Window/Kit/SheetChrome.hpp"

#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QVBoxLayout>

#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/SymbolIcons.hpp"

namespace tw {

IconBadge::IconBadge(const char* systemImage, QColor tint, int side, QWidget* parent)
    : QWidget(parent), systemImage_(systemImage), tint_(std::move(tint)) {
  setFixedSize(side, side);
  setAccessibleName({});
}

void IconBadge::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const double side = width();
  QColor fill = tint_;
  fill.setAlphaF(0.15f);
  QPainterPath square;
  square.addRoundedRect(rect(), side * 0.28, side * 0.28);
  painter.fillPath(square, fill);
  const int symbol = static_cast<int>(side * 0.48);
  const QRect area((width() - symbol) / 2, (height() - symbol) / 2, symbol, symbol);
  symbolIcon(systemImage_).paint(&painter, area);
}

SheetTitleBar::SheetTitleBar(const std::string& title, const std::optional<std::string>& subtitle,
                             const char* systemImage, std::optional<QColor> tint, QWidget* trailing, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("sheet-title-bar"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(12);
  row->addWidget(new IconBadge(systemImage, tint.value_or(QApplication::palette().color(QPalette::Highlight)), 32, this));
  auto* texts = new QVBoxLayout();
  texts->setSpacing(2);
  auto* heading = new PlainLabel(QString::fromStdString(title), this);
  heading->setObjectName(QStringLiteral("sheet-title"));
  heading->setWordWrap(true);
  heading->setStyleSheet(QStringLiteral("font-size: 15px; font-weight: 600;"));
  texts->addWidget(heading);
  if (subtitle) {
    auto* second = new PlainLabel(QString::fromStdString(*subtitle), this);
    second->setObjectName(QStringLiteral("sheet-subtitle"));
    second->setWordWrap(true);
    second->setStyleSheet(QStringLiteral("color: palette(placeholder-text);"));
    texts->addWidget(second);
  }
  row->addLayout(texts, 1);
  row->addSpacing(8);
  if (trailing) row->addWidget(trailing);
}

QLabel* makeSheetSectionTitle(const std::string& text, QWidget* parent) {
  auto* label = new PlainLabel(QString::fromStdString(text), parent);
  label->setStyleSheet(QStringLiteral("font-weight: 600; padding-top: 4px;"));
  return label;
}

QLabel* makeSheetFieldLabel(const std::string& text, QWidget* parent) {
  auto* label = new PlainLabel(QString::fromStdString(text), parent);
  label->setStyleSheet(QStringLiteral("color: palette(placeholder-text);"));
  return label;
}

}  // namespace tw
