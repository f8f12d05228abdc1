#pragma once
#include <QColor>

#include "Tidewell/Window/Screens/Reviews/ReviewInboxModalModel.hpp"

class QFont;
class QPainter;
class QRect;

namespace tw::ReviewCardPaint {

QColor statusColour(ReviewInboxModalModel::ReviewStatus status);
QColor outlineColour(ReviewInboxModalModel::ReviewStatus status);
QColor chipOutline();
QColor bodyFill();
// The card's 1 pt border inside a rounded rectangle of radius 4, in its status's colour.
void outline(QPainter& painter, const QRect& card, ReviewInboxModalModel::ReviewStatus status);
// The whole card as it looks when it is not the one being worked on.
void card(QPainter& painter, const QRect& card, const QFont& bodyFont, const ReviewInboxModalModel& model,
          const ReviewInboxItem& review);

}  // namespace tw::ReviewCardPaint
