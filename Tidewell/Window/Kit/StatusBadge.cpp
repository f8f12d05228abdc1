#include "Tidewell/Window/Kit/StatusBadge.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include <algorithm>

#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/SymbolIcons.hpp"
#include "Tidewell/Window/Kit/ThemeFonts.hpp"

namespace tw {

StatusBadge::StatusBadge(const QString& text, Theme::Tone tone, std::optional<std::string> systemImage,
                         QWidget* parent)
    : QWidget(parent), symbol_(new QLabel(this)), text_(new PlainLabel(this)) {
  setObjectName(QStringLiteral("status-badge"));
  QFont font = text_->font();
  font.setPixelSize(11);
  font.setWeight(QFont::DemiBold);
  text_->setFont(font);
  // Inside a button a label would take the button's text role and miss the tone's colour.
  text_->setForegroundRole(QPalette::WindowText);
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
  // Painted and coloured directly: a style sheet per badge made pages with many badges slow to build.
  fill_ = Theme::badgeFill(tone);
  QPalette palette = text_->palette();
  palette.setColor(QPalette::WindowText, colour);
  text_->setPalette(palette);
  update();
  text_->setText(text);
  const bool hasSymbol = systemImage && !symbolIcon(*systemImage).isNull();
  symbol_->setVisible(hasSymbol);
  if (hasSymbol) symbol_->setPixmap(Theme::tintedSymbol(systemImage->c_str(), colour, 11));
  setAccessibleName(text);
}

void StatusBadge::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(fill_);
  const double radius = std::min(8.0, height() / 2.0);
  painter.drawRoundedRect(QRectF(rect()), radius, radius);
}

QString StatusBadge::text() const { return text_->text(); }

bool StatusBadge::showsSymbol() const { return !symbol_->isHidden(); }

}  // namespace tw
