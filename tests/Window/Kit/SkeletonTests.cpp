// The skeleton shapes from their fixed tables, and the placeholder's appearance, sheen and swap.
#include <QLabel>

#include "../WindowFixture.hpp"
#include "Tidewell/Window/Kit/Controls/ControlEnvironment.hpp"
#include "Tidewell/Window/Kit/SkeletonCanvas.hpp"
#include "Tidewell/Window/Kit/SkeletonShapes.hpp"

namespace tw::testing {
namespace {

namespace S = SkeletonShapes;

TEST(SkeletonShapesTest, ShapesFollowTheirFixedTables) {
  EXPECT_EQ(S::barRadius(6), 3);
  EXPECT_EQ(S::barRadius(20), 4);
  EXPECT_EQ(S::offeredWidth(std::nullopt), 160);

  const S::Pieces text = S::text({3, 9, 6, 0.6}, 100);
  ASSERT_EQ(text.size(), 3u);
  EXPECT_DOUBLE_EQ(text[0].rect.width(), 100);
  EXPECT_DOUBLE_EQ(text[1].rect.width(), 94);
  EXPECT_DOUBLE_EQ(text[2].rect.width(), 60);
  EXPECT_EQ(S::text({0, 9, 6, 0.6}, 100).size(), 1u) << "never fewer than one line";

  const S::Pieces rows = S::rows({9, std::nullopt, false, false, 30, 10, true}, 100);
  // Titles of rows 0 and 8 (0.62, 0.46 repeated), dividers between rows only.
  EXPECT_DOUBLE_EQ(rows[0].rect.width(), 62);
  int dividers = 0;
  for (const S::Piece& piece : rows) dividers += piece.rect.height() == 1 ? 1 : 0;
  EXPECT_EQ(dividers, 8);

  const S::Pieces form = S::formRows({5, 28}, 400);
  const double labels[] = {70, 84, 98, 70};
  const double values[] = {90, 112, 134, 156, 90};
  for (int row = 0; row < 4; ++row) EXPECT_DOUBLE_EQ(form[2 * row].rect.width(), labels[row]) << row;
  for (int row = 0; row < 5; ++row) EXPECT_DOUBLE_EQ(form[2 * row + 1].rect.width(), values[row]) << row;

  const S::Pieces code = S::codeLines({15, false, 18}, 200);
  EXPECT_EQ(code.size(), 14u) << "line 7 is blank";
  EXPECT_DOUBLE_EQ(code.back().rect.width(), code.front().rect.width()) << "line 14 repeats line 0";

  const S::Pieces bars = S::chart({S::Chart::Kind::bars, 120, true}, 300);
  EXPECT_EQ(bars.size(), 12u + 5u);
  EXPECT_DOUBLE_EQ(bars[8].rect.height(), 104 * 0.9);
  const S::Pieces tiny = S::chart({S::Chart::Kind::line, 20, true}, 300);
  EXPECT_DOUBLE_EQ(tiny[0].rect.height(), 10);
  EXPECT_DOUBLE_EQ(S::wave(QRectF(0, 0, 70, 40), true).boundingRect().bottom(), 40) << "closed: down to the bottom";
  EXPECT_DOUBLE_EQ(S::wave(QRectF(0, 5, 70, 0), false).boundingRect().height(), 0) << "flat over no height";

  EXPECT_EQ(S::page(0, 400).size(), 3u) << "no rows: the header alone";
}

TEST(SkeletonCanvasTest, AppearsAfterSixtyMillisecondsWithASheenThatReduceMotionStops) {
  offscreenApplication();
  SkeletonCanvas canvas(QStringLiteral("Loading reviews"),
                        [](double width) { return S::rows({4, 16.0, true, true, 30, 10, true}, width); });
  canvas.resize(360, canvas.heightForWidth(360));
  EXPECT_EQ(canvas.accessibleName(), QStringLiteral("Loading reviews"));
  EXPECT_TRUE(canvas.testAttribute(Qt::WA_TransparentForMouseEvents));
  canvas.show();
  EXPECT_FALSE(canvas.isShown()) << "a load ending within 60 ms never shows it";
  ASSERT_TRUE(pumpUntil([&] { return canvas.isShown(); }));
  EXPECT_TRUE(canvas.sheenRunning());
  saveScreenshot(&canvas, "kit-skeleton-rows");
  canvas.hide();
  EXPECT_FALSE(canvas.sheenRunning());

  ControlEnvironment::setSystemReduceMotion(true);
  canvas.show();
  ASSERT_TRUE(pumpUntil([&] { return canvas.isShown(); }));
  EXPECT_FALSE(canvas.sheenRunning());
  ControlEnvironment::setSystemReduceMotion(false);
  EXPECT_DOUBLE_EQ(SkeletonCanvas::sheenPhase(0), -340);
  EXPECT_DOUBLE_EQ(SkeletonCanvas::sheenPhase(0.95), 960);
}

TEST(SkeletonCanvasTest, TheSwapFadesInContentOnlyAfterAVisibleSkeleton) {
  offscreenApplication();
  auto* content = new QLabel(QStringLiteral("Loaded"));
  SkeletonSwap quick(new SkeletonCanvas(QStringLiteral("Loading"), [](double w) { return S::text({}, w); }), content);
  quick.setLoading(false);  // loaded before the skeleton was ever on screen
  quick.show();
  EXPECT_FALSE(quick.lastRevealFaded());
  EXPECT_TRUE(content->isVisible());

  SkeletonSwap slow(new SkeletonCanvas(QStringLiteral("Loading"), [](double w) { return S::text({}, w); }),
                    new QLabel(QStringLiteral("Loaded")));
  slow.show();
  QTest::qWait(SkeletonCanvas::appearDelayMs + 40);
  slow.setLoading(false);
  EXPECT_TRUE(slow.lastRevealFaded());
}

}  // namespace
}  // namespace tw::testing
