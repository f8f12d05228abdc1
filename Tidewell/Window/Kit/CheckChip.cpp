#include "Tidewell/Window/Kit/CheckChip.hpp"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>

#include "TWCore/Localization.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Kit/ThemeFonts.hpp"

namespace tw {

CheckChip::CheckChip(const std::string& label, bool ok, const std::optional<std::string>& help, const QFont& font,
                     QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("check-chip"));
  setFont(font);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(4);
  QColor faint = Theme::secondaryText();
  faint.setAlphaF(faint.alphaF() * 0.6f);
  const int side = QFontMetrics(font).height();
  auto* symbol = new PlainLabel(this);
  symbol->setObjectName(QStringLiteral("check-chip-symbol"));
  symbol->setPixmap(ok ? Theme::tintedSymbol("checkmark.circle.fill", Theme::toneColor(Theme::Tone::positive), side)
                       : Theme::tintedSymbol("circle", faint, side));
  row->addWidget(symbol);
  auto* text = new PlainLabel(QString::fromStdString(label), this);
  text->setObjectName(QStringLiteral("check-chip-label"));
  if (!ok) text->setStyleSheet(QStringLiteral("color: palette(placeholder-text);"));
  row->addWidget(text);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setToolTip(plainToolTip(QString::fromStdString(help.value_or(label))));
  setAccessibleName(QString::fromStdString(label));
  setAccessibleDescription(QString::fromStdString(ok ? localized("done") : localized("not done")));
}

}  // namespace tw
