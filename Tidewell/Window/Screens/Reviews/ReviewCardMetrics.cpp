#include "Tidewell/Window/Screens/Reviews/ReviewCardMetrics.hpp"

#include <QFontMetrics>
#include <QRect>
#include <QString>

#include <algorithm>

namespace tw::ReviewCardMetrics {

int bodyHeight(const QString& body, const QFont& font, int cardWidth) {
  const int textWidth = std::max(40, cardWidth - 2 * padding - 2 * bodyPadding - 14);
  const QRect bounds = QFontMetrics(font).boundingRect(QRect(0, 0, textWidth, 100000), Qt::TextWordWrap, body);
  return std::min(bounds.height() + 2 * bodyPadding, bodyMaxHeight);
}

int cardHeight(const QString& body, const QFont& font, int cardWidth, bool drafted) {
  const int lower = drafted ? pickerHeight + spacing + editorHeight + spacing + actionHeight
                            : noteHeight + spacing + skeletonHeight;
  return padding + headerHeight + spacing + bodyHeight(body, font, cardWidth) + spacing + lower + padding;
}

}  // namespace tw::ReviewCardMetrics
