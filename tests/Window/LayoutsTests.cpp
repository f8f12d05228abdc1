#include <QLabel>
#include <QWidget>

#include <cmath>
#include <limits>

#include "Tidewell/Window/Kit/AdaptiveColumns.hpp"
#include "Tidewell/Window/Kit/FlowLayout.hpp"
#include "Tidewell/Window/Kit/WrapsVertically.hpp"
#include "WindowFixture.hpp"

namespace tw::testing {
namespace {

QWidget* fixedBox(QWidget* parent, int width, int height) {
  auto* box = new QWidget(parent);
  box->setFixedSize(width, height);
  box->setStyleSheet(QStringLiteral("background: rgba(0,122,255,60);"));
  return box;
}

class LayoutsTest : public ::testing::Test {
 protected:
  void SetUp() override { offscreenApplication(); }
};

TEST_F(LayoutsTest, FlowLayoutWrapsWhereTheNextItemWouldPassTheLineWidth) {
  const QList<QSize> sizes{{50, 20}, {60, 30}, {70, 25}};
  EXPECT_EQ(FlowLayout::measure(sizes, 8, 6, 130), QSize(130, 30 + 6 + 25));
  EXPECT_EQ(FlowLayout::measure(sizes, 8, 6, std::nullopt), QSize(196, 30));
  // A first item wider than the line stays and overflows; the next one starts a new line.
  EXPECT_EQ(FlowLayout::measure({{200, 10}, {20, 12}}, 8, 6, 100), QSize(100, 10 + 6 + 12));
  EXPECT_EQ(FlowLayout::measure({}, 8, 6, 100), QSize(100, 0));

  QWidget host;
  auto* flow = new FlowLayout(8, 6, &host);
  std::vector<QWidget*> boxes;
  for (const QSize& size : sizes) {
    boxes.push_back(fixedBox(&host, size.width(), size.height()));
    flow->addWidget(boxes.back());
  }
  EXPECT_EQ(flow->sizeHint(), QSize(196, 30));
  EXPECT_EQ(flow->heightForWidth(130), 61);
  flow->setGeometry(QRect(0, 0, 130, 61));
  EXPECT_EQ(boxes[1]->geometry(), QRect(58, 0, 60, 30));
  EXPECT_EQ(boxes[2]->geometry(), QRect(0, 36, 70, 25));
  host.resize(130, 61);
  saveScreenshot(&host, "flow-layout");
}

TEST_F(LayoutsTest, AdaptiveColumnsBalanceTheRows) {
  AdaptiveColumns grid(220, 4, 12);
  const double roomForFour = 4 * 220 + 3 * 12;
  const std::vector<std::pair<int, int>> cellsToColumns{{1, 1}, {2, 2}, {5, 3}, {6, 3}, {7, 4}, {8, 4}, {9, 3}};
  for (const auto& [cells, columns] : cellsToColumns) {
    EXPECT_EQ(grid.columnCount(roomForFour, cells), columns) << cells << " cells";
  }
  EXPECT_EQ(grid.columnCount(700, 5), 3);
  EXPECT_EQ(grid.columnCount(std::nullopt, 5), 1);
  EXPECT_EQ(grid.columnCount(std::numeric_limits<double>::infinity(), 5), 1);
  EXPECT_EQ(grid.columnCount(150, 5), 1);  // narrower than a column: one narrower column
}

TEST_F(LayoutsTest, AdaptiveColumnsPlaceCellsRowByRowWithTheRowsHeight) {
  QWidget host;
  auto* grid = new AdaptiveColumns(220, 4, 12, &host);
  grid->setCellsFillHeight(true);
  std::vector<QWidget*> cells;
  for (int height : {40, 90, 60, 30, 50}) {
    auto* cell = new QWidget(&host);
    cell->setMinimumHeight(height);
    cell->setStyleSheet(QStringLiteral("background: rgba(52,199,89,80);"));
    grid->addWidget(cell);
    cells.push_back(cell);
  }
  const auto rows = grid->measureRows(3, (700 - 24) / 3.0);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], (AdaptiveColumns::Row{0, 3, 90}));
  EXPECT_EQ(rows[1], (AdaptiveColumns::Row{3, 5, 50}));
  EXPECT_EQ(grid->heightForWidth(700), 90 + 12 + 50);

  grid->setGeometry(QRect(0, 0, 700, 152));
  EXPECT_EQ(cells[1]->x(), 237);
  EXPECT_EQ(cells[0]->width(), 225);
  EXPECT_EQ(cells[0]->height(), 90);  // equally tall within the row
  EXPECT_EQ(cells[3]->pos(), QPoint(0, 102));
  EXPECT_EQ(cells[4]->height(), 50);

  grid->setCellsFillHeight(false);
  grid->setGeometry(QRect(0, 0, 700, 152));
  EXPECT_EQ(cells[0]->height(), 40);  // without the fill a cell keeps its own height

  // No width: one column of the minimum width, every cell stacked.
  EXPECT_EQ(grid->sizeHint(), QSize(220, 40 + 90 + 60 + 30 + 50 + 4 * 12));
  // The smallest layout: four columns of the minimum width, reported at width 0.
  EXPECT_EQ(grid->minimumSize(), QSize(0, 90 + 12 + 50));
  host.resize(700, 152);
  grid->setCellsFillHeight(true);
  grid->setGeometry(QRect(0, 0, 700, 152));
  saveScreenshot(&host, "adaptive-columns");
}

TEST_F(LayoutsTest, WrapsVerticallyGivesALongTextTheHeightItsWidthNeeds) {
  QWidget host;
  auto* text = new QLabel(QString(QStringLiteral("a long line of words that must wrap ")).repeated(8));
  auto* wrapped = wrapsVertically(text, &host);
  ASSERT_TRUE(wrapped->layout()->hasHeightForWidth());
  const int oneLine = QFontMetrics(text->font()).lineSpacing();
  EXPECT_GT(wrapped->layout()->heightForWidth(160), 4 * oneLine);
  EXPECT_EQ(wrapped->layout()->heightForWidth(160), text->heightForWidth(160));

  WrapsVertically empty;
  EXPECT_EQ(empty.sizeHint(), QSize(0, 0));
}

}  // namespace
}  // namespace tw::testing
