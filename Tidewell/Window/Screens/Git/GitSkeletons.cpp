#include "Tidewell/Window/Screens/Git/GitSkeletons.hpp"

#include <QFrame>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

#include "TWCore/Localization.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/SkeletonCanvas.hpp"
#include "Tidewell/Window/Kit/SkeletonShapes.hpp"

namespace tw {

namespace GitSkeletons {

namespace {

using SkeletonShapes::Piece;
using SkeletonShapes::Pieces;

Piece bar(double x, double y, double width, double height, double opacity = 1) {
  return Piece{QRectF(x, y, width, height), SkeletonShapes::barRadius(height), opacity, std::nullopt, false};
}

Piece pill(double x, double y, double width, double height) {
  return Piece{QRectF(x, y, width, height), height / 2, 1, std::nullopt, false};
}


}  // namespace

double historySubjectFraction(int row) { return SkeletonShapes::rowTitleWidth(row); }

Pieces codePieces(bool gutter, double width) {
  const double lead = gutter ? 8 : 11;
  Pieces pieces = SkeletonShapes::codeLines({48, gutter, 14}, std::max(0.0, width - lead - 11));
  for (auto& piece : pieces) piece.rect.translate(lead, 8);
  return pieces;
}

Pieces historyPieces(double width) {
  Pieces pieces;
  constexpr double rowHeight = 27 + 5 + 5;
  const double textX = 16 + 50 + 8;
  const double textWidth = std::max(0.0, width - textX - 16);
  for (int row = 0; row < 14; ++row) {
    const double y = 6 + row * rowHeight + 5;
    pieces.push_back(bar(16, y + 2, 50, 8));
    pieces.push_back(bar(textX, y, textWidth * historySubjectFraction(row), 9));
    pieces.push_back(bar(textX, y + 9 + 5, 96 + 18 * (row % 3), 7, 0.7));
  }
  return pieces;
}

Pieces headerPieces(double width) {
  Pieces pieces;
  const double y = 10;
  pieces.push_back(pill(16, y + 2, 116, 20));
  pieces.push_back(bar(16 + 116 + 10, y + 7.5, 64, 9));
  pieces.push_back(pill(16 + 116 + 10 + 64 + 10, y, 146, 24));
  // The four action pills sit at the trailing edge.
  double x = width - 16;
  for (double pillWidth : {30.0, 62.0, 66.0, 86.0}) {
    x -= pillWidth;
    pieces.push_back(pill(x, y + 2, pillWidth, 20));
    x -= 6;
  }
  return pieces;
}

Pieces changesRowPieces(double width) {
  Pieces pieces;
  constexpr double rowHeight = 16 + 4 + 4;
  for (int row = 0; row < 9; ++row) {
    const double y = row * (rowHeight + 1) + 4;
    double x = 6 + 8;
    pieces.push_back(Piece{QRectF(x, y + 1.5, 13, 13), 3, 1, std::nullopt, false});
    x += 13 + 6;
    pieces.push_back(bar(x + 2.5, y + 3.5, 9, 9));
    x += 14 + 6;
    const double name = 70 + 16 * ((37 * row) % 5);
    pieces.push_back(bar(x, y + 3.5, name, 9));
    x += name + 6;
    const double folder = 48 + 18 * ((23 * row) % 4);
    if (x + folder <= width - 14) pieces.push_back(bar(x, y + 4.5, folder, 7, 0.6));
  }
  return pieces;
}

Pieces commitBoxPieces(double width) {
  Pieces pieces;
  const double inner = std::max(0.0, width - 24);
  // The message box, with its placeholder line at the top.
  pieces.push_back(Piece{QRectF(12, 12, inner, 72), 8, 0.35, std::nullopt, false});
  pieces.push_back(bar(12 + 9, 12 + 8, 110, 9));
  const double rowY = 12 + 72 + 8;
  pieces.push_back(bar(12, rowY + 6, 62, 10));
  pieces.push_back(pill(12 + inner - 84, rowY, 84, 22));
  pieces.push_back(pill(12 + inner - 84 - 8 - 116, rowY, 116, 22));
  return pieces;
}

Pieces diffHeaderPieces(double) {
  return {bar(12, 8 + 3.5, 9, 9), bar(12 + 9 + 8, 8 + 3.5, 210, 9)};
}

}  // namespace GitSkeletons

namespace {

QString label(const char* english) { return QString::fromStdString(localized(english)); }

// A placeholder that takes the room it is given instead of asking for its pieces' height.
SkeletonCanvas* filling(const QString& text, SkeletonCanvas::Layout layout, const char* name) {
  auto* canvas = new SkeletonCanvas(text, std::move(layout));
  canvas->setObjectName(QString::fromLatin1(name));
  canvas->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
  return canvas;
}

SkeletonCanvas* fixed(const QString& text, SkeletonCanvas::Layout layout, const char* name, int height) {
  auto* canvas = new SkeletonCanvas(text, std::move(layout));
  canvas->setObjectName(QString::fromLatin1(name));
  canvas->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  canvas->setFixedHeight(height);
  return canvas;
}

QFrame* divider(Qt::Orientation orientation) {
  auto* line = new QFrame;
  line->setFrameShape(orientation == Qt::Horizontal ? QFrame::HLine : QFrame::VLine);
  line->setFrameShadow(QFrame::Plain);
  return line;
}

}  // namespace

QWidget* makeGitCodeSkeleton(bool gutter, const QString& text, QWidget* parent) {
  auto* canvas = filling(text, [gutter](double width) { return GitSkeletons::codePieces(gutter, width); },
                         "git-code-skeleton");
  canvas->setParent(parent);
  return canvas;
}

QWidget* makeGitHistorySkeleton(QWidget* parent) {
  auto* canvas = filling(label("Loading history"), GitSkeletons::historyPieces, "git-history-skeleton");
  canvas->setParent(parent);
  return canvas;
}

QWidget* makeGitTabSkeleton(QWidget* parent) {
  auto* page = new QWidget(parent);
  page->setObjectName(QStringLiteral("git-loading"));
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(fixed(label("Loading git status"), GitSkeletons::headerPieces, "git-skeleton-header", 44));
  column->addWidget(divider(Qt::Horizontal));

  auto* body = new QHBoxLayout;
  body->setSpacing(0);
  auto* changes = new QWidget;
  changes->setFixedWidth(380);
  auto* changesColumn = new QVBoxLayout(changes);
  changesColumn->setContentsMargins(0, 0, 0, 0);
  changesColumn->setSpacing(0);
  auto* title = new PlainLabel(label("Changes"));
  title->setObjectName(QStringLiteral("git-skeleton-changes-title"));
  QFont font = title->font();
  font.setBold(true);
  title->setFont(font);
  title->setContentsMargins(12, 8, 12, 8);
  changesColumn->addWidget(title);
  changesColumn->addWidget(filling(label("Loading changes"), GitSkeletons::changesRowPieces, "git-skeleton-changes"), 1);
  changesColumn->addWidget(divider(Qt::Horizontal));
  changesColumn->addWidget(
      fixed(label("Loading commit box"), GitSkeletons::commitBoxPieces, "git-skeleton-commit-box", 12 + 72 + 8 + 22 + 12));
  body->addWidget(changes);
  body->addWidget(divider(Qt::Vertical));

  auto* diff = new QVBoxLayout;
  diff->setSpacing(0);
  diff->addWidget(fixed(label("Loading diff header"), GitSkeletons::diffHeaderPieces, "git-skeleton-diff-header", 32));
  diff->addWidget(divider(Qt::Horizontal));
  diff->addWidget(makeGitCodeSkeleton(false, label("Loading diff")), 1);
  body->addLayout(diff, 1);
  column->addLayout(body, 1);
  return page;
}

}  // namespace tw
