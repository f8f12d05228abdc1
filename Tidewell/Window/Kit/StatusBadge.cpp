#include "Tidewell/Window/Kit/StatusBadge.hpp"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>

#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/SymbolIcons.hpp"

namespace tw {

namespace {

QString rgbaText(const QColor& colour) {
  return QStringLiteral("rgba(%1,%2,%3,%4)")
      .arg(colour.red())
      .arg(colour.green())
      .arg(colour.blue())
      .arg(QString::number(colour.alphaF(), 'f', 3));
}

}  // namespace

StatusBadge::StatusBadge(const QString& text, Theme::Tone tone, std::optional<std::string> systemImage,
                         QWidget* parent)
    : QWidget(parent), symbol_(new QLabel(this)), text_(new PlainLabel(this)) {
  setObjectName(QStringLiteral("status-badge"));
  setAttribute(Qt::WA_StyledBackground);
  setProperty("twBadge", true);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(7, 1, 7, 1);
  layout->setSpacing(3);
  layout->addWidget(symbol_);
  layout->addWidget(text_);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setContent(text, tone, std::move(systemImage));
}

void StatusBadge::setContent(const QString& text, Theme::Tone tone, std::optional<std::string> systemImage) {
  tone_ = tone;
  const QColor colour = Theme::toneColor(tone);
  // A neutral badge has no tint of its own: the primary colour at 7 % behind secondary text.
  QColor fill = tone == Theme::Tone::neutral ? QApplication::palette().color(QPalette::WindowText) : colour;
  fill.setAlphaF(tone == Theme::Tone::neutral ? 0.07f : 0.14f);
  setStyleSheet(QStringLiteral("QWidget[twBadge=\"true\"] { background: %1; border-radius: 8px; }"
                               " QLabel { color: %2; font-size: 11px; font-weight: 600; background: transparent; }")
                    .arg(rgbaText(fill), rgbaText(colour)));
  text_->setText(text);
  const QPixmap symbol = systemImage ? symbolPixmap(*systemImage, 11, colour) : QPixmap();
  symbol_->setVisible(!symbol.isNull());
  if (!symbol.isNull()) symbol_->setPixmap(symbol);
  setAccessibleName(text);
}

QString StatusBadge::text() const { return text_->text(); }

bool StatusBadge::showsSymbol() const { return !symbol_->isHidden(); }

}  // namespace tw
