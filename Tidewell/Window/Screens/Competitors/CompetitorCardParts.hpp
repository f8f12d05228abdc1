#pragma once
// Small pieces of the competitors card and its manage panel.
#include <QColor>

#include <string>

#include "TWDomain/Competitors/CompetitorRecords.hpp"

class QLabel;
class QPushButton;
class QWidget;

namespace tw {

// The store's small outlined tag: "App Store" or "Play".
QLabel* storeBadge(CompetitorStoreKind store, QWidget* parent);
// A message on its tint at 8 %: "info.circle" for the secondary colour, a warning symbol otherwise.
QWidget* tintedNote(const std::string& message, const QColor& tint, QWidget* parent);
// A plain label in the callout font, in the given colour (none: the primary text colour).
QLabel* competitorsText(const std::string& text, QWidget* parent, const QColor& colour = QColor());
// A small button in the caption font.
QPushButton* competitorsSmallButton(const std::string& title, const QString& identifier, QWidget* parent);
// "%.2f", as the card and the panel show ratings.
std::string competitorRatingText(double rating);

}  // namespace tw
