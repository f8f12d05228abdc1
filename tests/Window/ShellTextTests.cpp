#include <gtest/gtest.h>

#include "Tidewell/Window/Kit/ConsoleLineBatcher.hpp"
#include "Tidewell/Window/Shell/JobKinds.hpp"
#include "Tidewell/Window/Shell/QuitConfirmation.hpp"
#include "Tidewell/Window/Shell/StatusBarText.hpp"

namespace tw {
namespace {

using namespace std::chrono_literals;

TEST(StatusBarTextTest, GitAndJobLines) {
  const auto now = std::chrono::system_clock::now();
  const AppServices::GitActivity pull{"1", "alpha", "pull", now - 12700ms};
  EXPECT_EQ(StatusBarText::gitSummary(pull, 1), "git pull · alpha");
  EXPECT_EQ(StatusBarText::gitSummary(pull, 3), "git pull · alpha  +2 more");
  EXPECT_EQ(StatusBarText::gitTooltipLine(pull, now), "alpha — git pull (12s)");
  EXPECT_EQ(StatusBarText::gitTooltipLine({"2", "beta", "push", now + 5s}, now), "beta — git push (0s)");

  JobSummary laneOnly{"abc", "deploy", now, {{"lane", "beta"}}};
  EXPECT_EQ(StatusBarText::jobLine(laneOnly), "Deploy (beta)");
  EXPECT_EQ(StatusBarText::jobsLabel(1), "1 job running");
  EXPECT_EQ(StatusBarText::jobsLabel(2), "2 jobs running");
  EXPECT_EQ(StatusBarText::jobsTooltip({laneOnly}), "Deploy (beta)\nClick to open the Queue");
}

TEST(StatusBarTextTest, QuotaBandsAndResetTexts) {
  using Band = StatusBarText::QuotaBand;
  const std::vector<std::tuple<std::int64_t, std::int64_t, Band>> bands = {
      {5, 0, Band::tertiary}, {499, 1000, Band::tertiary}, {50, 100, Band::primary},
      {80, 100, Band::orange}, {95, 100, Band::red},        {150, 100, Band::red}};
  for (const auto& [count, limit, band] : bands) EXPECT_EQ(StatusBarText::quotaBand(count, limit), band) << count;

  const auto now = std::chrono::system_clock::now();
  const std::vector<std::pair<std::chrono::seconds, std::string>> resets = {
      {0s, "soon"}, {-5s, "soon"}, {20s, "0m"}, {30s, "1m"}, {3569s, "59m"}, {3570s, "1h"}, {3660s, "1h 1m"}, {7200s, "2h"}};
  for (const auto& [left, text] : resets) EXPECT_EQ(StatusBarText::resetText(now + left, now), text) << left.count();
}

TEST(ConsoleLineBatcherTest, MovesPendingLinesAndTrimsPastTheSlack) {
  ConsoleLineBatcher batcher;
  std::vector<ConsoleLine> visible(5000);
  batcher.scheduled = true;
  EXPECT_FALSE(batcher.flush(visible));
  EXPECT_FALSE(batcher.scheduled);
  EXPECT_EQ(visible.size(), 5000u);  // nothing pending: not trimmed either

  visible.assign(4499, ConsoleLine{});
  batcher.pending.push_back({1, ConsoleLine::Kind::stdOut, "last", std::nullopt});
  EXPECT_TRUE(batcher.flush(visible));
  EXPECT_EQ(visible.size(), 4500u);
  batcher.pending.push_back({2, ConsoleLine::Kind::stdOut, "newest", std::nullopt});
  EXPECT_TRUE(batcher.flush(visible));
  ASSERT_EQ(visible.size(), 4000u);
  EXPECT_EQ(visible.back().text, "newest");
  EXPECT_EQ(visible[3998].text, "last");
}

TEST(JobKindsTest, TablesAndDetails) {
  EXPECT_EQ(std::string(JobKinds::symbol("run")), "play.fill");
  EXPECT_EQ(JobKinds::tone("appcheck-token"), Theme::Tone::caution);
  EXPECT_EQ(std::string(JobKinds::symbol("mystery")), "gearshape.fill");
  EXPECT_EQ(JobKinds::cancelDescription(std::nullopt),
            "The job is stopped where it is; some jobs finish their current step first.");
  JobSummary job{"abc", "run", {}, {{"deviceId", "emulator-5554"}, {"mode", "debug"}, {"lane", "internal"}}};
  EXPECT_EQ(JobKinds::details(job), "emulator-5554 · debug · lane: internal");
  job.meta.clear();
  EXPECT_FALSE(JobKinds::details(job));
}

TEST(QuitConfirmationTest, ListsSixLabelsThenCountsTheRest) {
  EXPECT_EQ(QuitConfirmation::message(1), "A task is still running");
  EXPECT_EQ(QuitConfirmation::message(8), "8 tasks are still running");
  std::vector<std::string> labels;
  for (int i = 1; i <= 8; ++i) labels.push_back("job " + std::to_string(i));
  const auto text = QuitConfirmation::informative(labels);
  EXPECT_NE(text.find("• job 6\n• …and 2 more\n\nQuitting cancels them"), std::string::npos) << text;
  EXPECT_EQ(text.find("job 7"), std::string::npos);
}

}  // namespace
}  // namespace tw
