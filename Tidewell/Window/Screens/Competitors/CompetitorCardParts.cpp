#include "Tidewell/Window/Screens/Competitors/CompetitorCardParts.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

#include "TWCore/Localization.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Kit/ThemeFonts.hpp"
#include "Tidewell/Window/Kit/TintedPanel.hpp"

namespace tw {

QLabel* storeBadge(CompetitorStoreKind store, QWidget* parent) {
  auto* badge = new PlainLabel(QString::fromStdString(localized(store == CompetitorStoreKind::apple ? "App Store" : "Play")),
                               parent);
  badge->setObjectName(QStringLiteral("competitors-store-badge"));
  QFont font = Theme::captionFont();
  font.setPixelSize(std::max(9, font.pixelSize() > 0 ? font.pixelSize() - 1 : 10));
  badge->setFont(font);
  QColor border = Theme::secondaryText();
  border.setAlphaF(0.3f);
  badge->setStyleSheet(QStringLiteral("QLabel { color: %1; border: 1px solid %2; border-radius: 3px; padding: 1px 4px; }")
                           .arg(Theme::cssColor(Theme::secondaryText()), Theme::cssColor(border)));
  badge->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  return badge;
}

QWidget* tintedNote(const std::string& message, const QColor& tint, QWidget* parent) {
  auto* panel = new TintedPanel(tint, 6, parent);
  panel->setCornerRadius(3);
  auto* row = new QHBoxLayout();
  row->setSpacing(6);
  const char* symbol = tint == Theme::secondaryText() ? "info.circle" : "exclamationmark.triangle";
  auto* icon = new QLabel(panel);
  icon->setObjectName(QStringLiteral("competitors-note-symbol"));
  icon->setProperty("symbol", QString::fromLatin1(symbol));
  icon->setPixmap(Theme::tintedSymbol(symbol, tint, 14));
  row->addWidget(icon, 0, Qt::AlignTop);
  auto* text = competitorsText(message, panel, tint);
  text->setObjectName(QStringLiteral("competitors-note-text"));
  row->addWidget(text, 1);
  panel->content()->addLayout(row);
  return panel;
}

QLabel* competitorsText(const std::string& text, QWidget* parent, const QColor& colour) {
  auto* label = new PlainLabel(QString::fromStdString(text), parent);
  label->setFont(Theme::calloutFont());
  label->setWordWrap(true);
  if (colour.isValid()) label->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::cssColor(colour)));
  return label;
}

QPushButton* competitorsSmallButton(const std::string& title, const QString& identifier, QWidget* parent) {
  auto* button = new QPushButton(QString::fromStdString(title), parent);
  button->setObjectName(identifier);
  button->setFont(Theme::captionFont());
  Theme::styleButton(button, Theme::ButtonKind::secondary);
  button->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);  // never cut its title
  return button;
}

std::string competitorRatingText(double rating) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.2f", rating);
  return buffer;
}

}  // namespace tw
