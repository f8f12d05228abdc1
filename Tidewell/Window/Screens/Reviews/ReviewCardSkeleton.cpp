#include "Tidewell/Window/Screens/Reviews/ReviewCardSkeleton.hpp"

#include <QFrame>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <QVBoxLayout>

#include "TWCore/Localization.hpp"
#include "Tidewell/Window/Kit/SkeletonCanvas.hpp"
#include "Tidewell/Window/Kit/SkeletonShapes.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Kit/ThemeFonts.hpp"

namespace tw {

namespace {


using SkeletonShapes::Piece;
using SkeletonShapes::Pieces;

Piece piece(const QRectF& rect, double cornerRadius) {
  Piece made;
  made.rect = rect;
  made.cornerRadius = cornerRadius;
  return made;
}

Pieces cardPieces(int index, double width) {
  Pieces pieces;
  const auto bar = [&](double x, double y, double w, double h) {
    pieces.push_back(piece(QRectF(x, y, w, h), SkeletonShapes::barRadius(h)));
  };
  const auto pill = [&](double x, double y, double w, double h) { pieces.push_back(piece(QRectF(x, y, w, h), h / 2)); };
  // Header: stars, author, language chip, status word.
  const double author = index % 2 == 1 ? 124 : 90;
  bar(0, 1.5, 58, 9);
  bar(66, 1.5, author, 9);
  pill(66 + author + 8, 0, 30, 12);
  bar(std::max(0.0, width - 44), 2, 44, 8);
  // The review text.
  double y = 20;
  const double fraction = SkeletonShapes::rowTitleWidth(index + 1);
  for (auto piece : SkeletonShapes::text({3, 8, 6, fraction}, std::max(0.0, width - 12))) {
    piece.rect.translate(6, y + 6);
    pieces.push_back(piece);
  }
  y += 36 + 12 + 8;
  // The variation picker and the reply editor.
  for (int i = 0; i < 3; ++i) pill(i * 64, y, 58, 18);
  y += 18 + 8;
  pieces.push_back(piece(QRectF(0, y, width, 64), 5));
  return pieces;
}

}  // namespace

QWidget* makeReviewCardSkeleton(int index, QWidget* parent) {
  auto* frame = new QFrame(parent);
  frame->setObjectName(QStringLiteral("review-inbox-skeleton-%1").arg(index));
  QColor outline = Theme::isDarkAppearance() ? QColor(Qt::white) : QColor(Qt::black);
  outline.setAlphaF(0.1f);
  frame->setStyleSheet(QStringLiteral("QFrame#%1 { border: 1px solid %2; border-radius: 4px; }")
                           .arg(frame->objectName(), Theme::cssColor(outline)));
  auto* layout = new QVBoxLayout(frame);
  layout->setContentsMargins(10, 10, 10, 10);
  layout->addWidget(new SkeletonCanvas(QString::fromStdString(localized("Fetching reviews")),
                                       [index](double width) { return cardPieces(index, width); }, true, frame));
  return frame;
}

}  // namespace tw
