// The tiles inside the real window: they read the sweeps saved in the data folder off the GUI
// thread, reload when an aggregator announces a new snapshot, and open their sheets from the
// portfolio screen.
#include <QDialog>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include "TWDomain/Analytics/PortfolioCrashSnapshot.hpp"
#include "TWDomain/Reviews/ReviewAggregatorState.hpp"
#include "Tidewell/Container/InProcessNotifications.hpp"
#include "Tidewell/Window/Screens/Insights/Tiles/PortfolioInsightTiles.hpp"
#include "Tidewell/Window/Screens/Insights/Tiles/PortfolioTile.hpp"
#include "Tidewell/Window/Screens/Insights/Tiles/PortfolioTileModels.hpp"
#include "Tidewell/Window/Screens/Portfolio/PortfolioModel.hpp"
#include "Tidewell/Window/Screens/Portfolio/PortfolioScreen.hpp"
#include "tests/Window/Screens/Insights/Tiles/TileFixture.hpp"
#include "tests/Window/WindowFixture.hpp"

namespace tw::testing {
namespace {

using namespace std::chrono_literals;

class PortfolioTilesWindowTest : public WindowTest {
 protected:
  // The visible tile of that name (both layouts carry the tiles; one is on screen).
  PortfolioTile* visibleTile(const char* name) {
    for (auto* widget : window_->findChildren<QWidget*>(QString::fromLatin1(name)))
      if (auto* tile = dynamic_cast<PortfolioTile*>(widget); tile && tile->isVisible()) return tile;
    return nullptr;
  }
  QString countOf(const char* name) {
    PortfolioTile* tile = visibleTile(name);
    auto* count = tile ? tile->findChild<QLabel*>(QStringLiteral("tile-count")) : nullptr;
    return count ? count->text() : QString();
  }
  QDialog* shownSheet(const char* name) {
    for (auto* sheet : QApplication::topLevelWidgets())
      if (sheet->objectName() == QLatin1String(name) && sheet->isVisible()) return qobject_cast<QDialog*>(sheet);
    return nullptr;
  }
};

TEST_F(PortfolioTilesWindowTest, TheTilesReadTheSavedSweepsReloadOnNoticeAndOpenTheirSheets) {
  PortfolioCrashSnapshot crashes;
  crashes.fetchedAt = std::chrono::system_clock::now() - 1h;
  crashes.status = AggregatorStatus::fresh;
  crashes.totalUrgent = 2;
  crashes.topCrashes = {tileCrash("shop", "a1"), tileCrash("notes", "b2")};
  std::filesystem::create_directories(root_);
  CrashAggregatorState::write(root_, crashes);
  PortfolioReviewSnapshot reviews;
  reviews.fetchedAt = std::chrono::system_clock::now() - 1h;
  reviews.status = AggregatorStatus::fresh;
  reviews.apps = {tileBucket("shop", 2, 1)};
  reviews.totalUnanswered = 3;
  ReviewAggregatorState::save(reviews, root_);

  open();
  auto* screen = find<PortfolioScreen>("portfolio-screen");
  ASSERT_TRUE(screen);
  PortfolioModel::Inputs inputs;
  inputs.scan = ScanResult{};
  AppSummary app;
  app.id = "shop";
  app.name = "Shop";
  app.path = (home_ / "apps" / "shop").string();
  inputs.scan->apps.push_back(app);
  screen->model().setInputs(std::move(inputs));
  ASSERT_TRUE(pumpUntil([&] { return countOf("inbox-crashes-tile") == QStringLiteral("2"); }));
  ASSERT_TRUE(pumpUntil([&] { return countOf("inbox-reviews-tile") == QStringLiteral("3"); }));
  // Both layouts show the same models.
  std::vector<PortfolioInsightTiles*> panels;
  for (auto* widget : window_->findChildren<QWidget*>(QStringLiteral("portfolio-insight-tiles")))
    if (auto* panel = dynamic_cast<PortfolioInsightTiles*>(widget)) panels.push_back(panel);
  ASSERT_EQ(panels.size(), 2u);
  EXPECT_EQ(&panels[0]->models(), &panels[1]->models());
  saveScreenshot(window_.get(), "insight-portfolio-tiles");

  crashes.topCrashes.push_back(tileCrash("shop", "c3"));
  crashes.totalUrgent = 3;
  CrashAggregatorState::write(root_, crashes);
  services_->notifications->post(InProcessNotifications::aggregatorSnapshotUpdated, {{"type", "crashes"}});
  ASSERT_TRUE(pumpUntil([&] { return countOf("inbox-crashes-tile") == QStringLiteral("3"); }));

  visibleTile("inbox-crashes-tile")->activate();
  ASSERT_TRUE(pumpUntil([&] { return shownSheet("inbox-crashes-modal") != nullptr; }));
  shownSheet("inbox-crashes-modal")->reject();
  ASSERT_TRUE(pumpUntil([&] { return !panels[0]->models().crashInbox->open(); }));
  visibleTile("intel-plan-tile")->activate();
  ASSERT_TRUE(pumpUntil([&] { return shownSheet("intel-plan-modal") != nullptr; }));
  shownSheet("intel-plan-modal")->reject();
  ASSERT_TRUE(pumpUntil([&] { return !panels[0]->models().sheets->planOpen(); }));
}

}  // namespace
}  // namespace tw::testing
