// Stat blocks, the analytics empty state and the refreshed-at label with the shared age ticker.
#include <QLabel>

#include <ctime>

#include "../WindowFixture.hpp"
#include "Tidewell/Window/Kit/AgeTicker.hpp"
#include "Tidewell/Window/Kit/InlineNotice.hpp"
#include "Tidewell/Window/Kit/RefreshedAtLabel.hpp"
#include "Tidewell/Window/Kit/StatBlock.hpp"

namespace tw::testing {
namespace {

using namespace std::chrono_literals;

TEST(AnalyticsBlocksTest, AStatBlocksChangeIsSignedAndColouredByDirection) {
  offscreenApplication();
  struct Case {
    std::optional<double> pct;
    std::optional<std::string> caption;
    std::string change;
    bool good;
    bool captionShown;
  };
  const Case cases[] = {
      {12.34, "vs prior 7d", "+12.3%", true, true},
      {0.0, std::nullopt, "+0.0%", true, false},
      {-4.5, "vs prior 30d", "-4.5%", false, true},
      {-0.04, std::nullopt, "-0.0%", false, false},
  };
  for (const Case& c : cases) {
    StatBlock block("Last 7 days", "$12.40", c.pct, c.caption);
    ASSERT_TRUE(block.changeLabel());
    EXPECT_EQ(block.changeLabel()->text().toStdString(), c.change);
    EXPECT_EQ(StatBlock::changeIsGood(*c.pct), c.good) << c.change;
    EXPECT_EQ(block.changeCaption() != nullptr, c.captionShown) << c.change;
  }
  StatBlock bare("Today", "$1.00", std::nullopt, "vs prior 7d");
  EXPECT_FALSE(bare.changeLabel());
  EXPECT_FALSE(bare.changeCaption()) << "a caption shows only with its change";
  EXPECT_FALSE(StatBlock::changeIsGood(std::nan("")));
  bare.show();
  saveScreenshot(&bare, "kit-stat-block-plain");
}

TEST(AnalyticsBlocksTest, TheEmptyStateIsACautionOnlyForExclamationMarks) {
  offscreenApplication();
  for (const auto& [icon, caution] : std::vector<std::pair<std::string, bool>>{
           {"exclamationmark.triangle", true}, {"exclamationmark.triangle.fill", true}, {"info.circle", false},
           {"plus.circle", false}}) {
    EXPECT_EQ(analyticsEmptyStateIsCaution(icon), caution) << icon;
    std::unique_ptr<QWidget> notice(makeAnalyticsEmptyState(icon, "No AdMob app linked", "Link the app first."));
    EXPECT_EQ(notice->objectName(), QStringLiteral("analytics-empty-state"));
    if (caution) saveScreenshot(notice.get(), "kit-analytics-empty-state-caution");
  }
}

TEST(AnalyticsBlocksTest, TheRefreshedAtLabelFollowsTheSharedTicker) {
  offscreenApplication();
  // Noon, local time: an hour either side stays on the same day whenever the test runs.
  std::tm noon{};
  noon.tm_year = 2026 - 1900;
  noon.tm_mon = 5;
  noon.tm_mday = 15;
  noon.tm_hour = 12;
  noon.tm_isdst = -1;
  auto now = std::chrono::system_clock::from_time_t(std::mktime(&noon));
  AgeTicker ticker([&] { return now; });
  const auto fetched = now - 3min;
  RefreshedAtLabel label(fetched, nullptr, &ticker);
  const std::string sameDay = RefreshedAtLabel::stamp(fetched, now);
  EXPECT_EQ(label.text().toStdString(), "updated " + sameDay + " · 3m ago");
  EXPECT_EQ(RefreshedAtLabel::stamp(fetched, fetched + 1h).size(), sameDay.size()) << "the time alone on one day";
  EXPECT_GT(RefreshedAtLabel::stamp(fetched, fetched + 48h).size(), sameDay.size()) << "date and time on another";
  EXPECT_NE(RefreshedAtLabel::textAt(now + 5min, now).find("· 0s ago"), std::string::npos);

  now += 2h;
  ticker.tickNow();
  EXPECT_NE(label.text().toStdString().find("· 2h ago"), std::string::npos) << label.text().toStdString();
}

}  // namespace
}  // namespace tw::testing
