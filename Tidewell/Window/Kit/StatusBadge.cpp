#include "Tidewell/Window/Kit/StatusBadge.hpp"

#include <QHBoxLayout>
#include <QLabel>

#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/SymbolIcons.hpp"
#include "Tidewell/Window/Kit/ThemeFonts.hpp"

namespace tw {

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
  setStyleSheet(QStringLiteral("QWidget[twBadge=\"true\"] { background: %1; border-radius: 8px; }"
                               " QLabel { color: %2; font-size: 11px; font-weight: 600; background: transparent; }")
                    .arg(Theme::cssColor(Theme::badgeFill(tone)), Theme::cssColor(colour)));
  text_->setText(text);
  const bool hasSymbol = systemImage && !symbolIcon(*systemImage).isNull();
  symbol_->setVisible(hasSymbol);
  if (hasSymbol) symbol_->setPixmap(Theme::tintedSymbol(systemImage->c_str(), colour, 11));
  setAccessibleName(text);
}

QString StatusBadge::text() const { return text_->text(); }

bool StatusBadge::showsSymbol() const { return !symbol_->isHidden(); }

}  // namespace tw
