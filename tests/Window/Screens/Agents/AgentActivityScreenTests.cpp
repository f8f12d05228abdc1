#include <QAbstractButton>
#include <QAbstractItemView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "../../WindowFixture.hpp"
#include "TWDomain/Gateway/ToolActivityLog.hpp"
#include "Tidewell/Window/Kit/ConfirmDialog.hpp"
#include "Tidewell/Window/Kit/Controls/SegmentedPicker.hpp"
#include "Tidewell/Window/Kit/StatusBadge.hpp"
#include "Tidewell/Window/Screens/Agents/AgentActivityFeed.hpp"
#include "Tidewell/Window/Screens/Agents/AgentActivityModel.hpp"
#include "Tidewell/Window/Kit/AXID.hpp"
#include "Tidewell/Window/Screens/Agents/AgentActivityScreen.hpp"
#include "Tidewell/Window/Screens/Agents/AgentRowList.hpp"

namespace tw::testing {
namespace {

using Kind = NavigationModel::Route::Kind;

class AgentActivityScreenTest : public WindowTest {
 protected:
  AgentActivityScreen* openAgents() {
    open();
    navigation_->navigate(NavigationModel::Route::of(Kind::agents));
    AgentActivityScreen* screen = nullptr;
    EXPECT_TRUE(pumpUntil([&] { return (screen = find<AgentActivityScreen>("agent-activity-screen")) != nullptr; }));
    return screen;
  }

  ToolActivityLog& log() { return *host_->activity; }

  // One agent connection that made `calls` calls of `tool`, left open.
  void connectAgent(std::int64_t connection, const std::string& origin, const std::string& tool, int calls,
                    ToolActivityLog::Completion completion = ToolActivityLog::Completion::ok(120, false)) {
    const Instant now = std::chrono::system_clock::now();
    AgentContext context;
    context.origin = origin;
    context.connectionID = connection;
    context.cwd = home_.string() + "/apps/sudoku";
    log().connectionOpened(connection, 4242, now);
    log().connectionInitialized(connection, context, "full", std::string("2025-06-18"), now);
    for (int index = 0; index < calls; ++index) {
      const auto seq = log().callStarted(connection, "r" + std::to_string(index), context, tool, std::nullopt, nullptr,
                                         {"app"}, std::string("sudoku"), now);
      log().finishCall(seq, completion, std::chrono::milliseconds(35), now);
    }
  }

  StatusBadge* badge(const char* name) { return find<StatusBadge>(name); }

  void choose(const char* pickerName, int segment) {
    auto* picker = find<SegmentedPicker>(pickerName);
    ASSERT_NE(picker, nullptr);
    QTest::mouseClick(picker->track()->segments()[static_cast<std::size_t>(segment)], Qt::LeftButton);
  }
};

TEST_F(AgentActivityScreenTest, LoadsTheLogAndShowsBadgesOnTheOverview) {
  connectAgent(1, "agent:claude-code", "job_list", 2);
  auto* screen = openAgents();
  ASSERT_NE(screen, nullptr);
  saveScreenshot(screen, "agents-loading");
  ASSERT_TRUE(pumpUntil([&] { return badge("agent-activity-connected")->isVisible(); }));
  EXPECT_FALSE(find<QWidget>("agent-activity-counts-loading")->isVisible());
  EXPECT_EQ(badge("agent-activity-connected")->text(), "1 connected");
  EXPECT_EQ(badge("agent-activity-connected")->tone(), Theme::Tone::positive);
  EXPECT_EQ(badge("agent-activity-inflight")->text(), "0 in flight");
  EXPECT_EQ(badge("agent-activity-inflight")->tone(), Theme::Tone::neutral);
  EXPECT_EQ(badge("agent-activity-retained")->text(), "2 retained");
  ASSERT_TRUE(pumpUntil([&] { return screen->model().gatewayKnown(); }));
  EXPECT_TRUE(find<QWidget>("agent-activity-inflight-empty")->isVisible());
  EXPECT_FALSE(find<QWidget>("agent-activity-show-closed")->isVisible());  // Activity only
  EXPECT_TRUE(find<QPushButton>("agent-activity-clear-history")->isEnabled());
  ASSERT_TRUE(pumpUntil([&] { return find<QPushButton>("agent-activity-recheck")->isEnabled(); }));
  EXPECT_EQ(find<QLabel>("agent-activity-access-headline")->text(), "Agents allowed");
  EXPECT_TRUE(find<QLabel>("agent-activity-clients")->text().contains("lifetime  2 calls · 0 errors (0%)"));
  // The live graph draws the connected client and the tool it called; a click on the tool
  // shows that tool's calls in Activity.
  const std::string toolBox = "agent-activity-node-tool-" + AXID::slug("job_list");
  auto* tool = find<QAbstractButton>(toolBox.c_str());
  ASSERT_NE(tool, nullptr);
  saveScreenshot(screen, "agents-overview");
  tool->click();
  EXPECT_EQ(screen->model().tab(), AgentActivityModel::Tab::activity);
  EXPECT_EQ(screen->model().toolFilter(), std::optional<std::string>("job_list"));
}

TEST_F(AgentActivityScreenTest, ActivityTabListsHistoryFiltersAndClearsWithConfirmation) {
  connectAgent(1, "agent:codex", "job_list", 4);
  connectAgent(2, "agent:claude-code", "app_get", 1, ToolActivityLog::Completion::error("not_found"));
  auto* screen = openAgents();
  ASSERT_TRUE(pumpUntil([&] { return screen->model().snapshot().has_value(); }));
  choose("agent-activity-view", 1);
  ASSERT_EQ(screen->model().tab(), AgentActivityModel::Tab::activity);
  auto* history = find<AgentRowList>("agent-activity-history");
  // Four like calls fold into one run; the error call stands alone.
  ASSERT_TRUE(pumpUntil([&] { return history->rowsModel()->rowCount() == 2; }));
  EXPECT_TRUE(find<QWidget>("agent-activity-show-closed")->isVisible());
  EXPECT_EQ(find<AgentRowList>("agent-activity-connections")->rowsModel()->rowCount(), 2);
  QTest::qWait(300);  // only for the picture: the picker's thumb slides and the page lays out
  saveScreenshot(screen, "agents-activity");

  // Expanding the run lists its calls under it.
  const int runRow = history->rowsModel()->rows()[0].kind == AgentRow::Kind::run ? 0 : 1;
  QTest::mouseClick(history->viewport(), Qt::LeftButton, {},
                    history->visualRect(history->model()->index(runRow, 0)).center());
  ASSERT_TRUE(pumpUntil([&] { return history->rowsModel()->rowCount() == 6; }));

  // A filter that matches nothing offers to clear the filters.
  auto* search = find<QLineEdit>("agent-activity-search");
  QTest::keyClicks(search, "nothing-like-this");
  QPushButton* clearFilters = nullptr;
  ASSERT_TRUE(pumpUntil([&] {
    clearFilters = find<QPushButton>("agent-activity-clear-filters");
    return clearFilters != nullptr && clearFilters->isVisible();
  }));
  EXPECT_EQ(find<QLabel>("agent-activity-counts")->text(), "0 of 5 shown");
  saveScreenshot(screen, "agents-no-match");
  QTest::mouseClick(clearFilters, Qt::LeftButton);
  ASSERT_TRUE(pumpUntil([&] { return history->isVisible() && search->text().isEmpty(); }));

  // The By tool table jumps back to History with the tool as the filter.
  choose("agent-activity-section", 1);
  auto* tools = find<QAbstractItemView>("agent-activity-tools");
  ASSERT_TRUE(pumpUntil([&] { return tools->isVisible() && tools->model()->rowCount() == 2; }));
  saveScreenshot(screen, "agents-by-tool");
  QTest::mouseClick(tools->viewport(), Qt::LeftButton, {}, tools->visualRect(tools->model()->index(0, 0)).center());
  ASSERT_TRUE(pumpUntil([&] { return screen->model().section() == AgentActivityModel::Section::history; }));
  EXPECT_EQ(screen->model().toolFilter(), "job_list");
  auto* chip = find<QPushButton>("agent-activity-clear-tool-filter");
  ASSERT_TRUE(pumpUntil([&] { return chip->isVisible(); }));
  EXPECT_EQ(chip->text(), "tool: job_list");

  // Clearing drops the tool filter at once, keeps the search, and empties the history.
  screen->model().setSearch("job");
  QTest::mouseClick(find<QPushButton>("agent-activity-clear-history"), Qt::LeftButton);
  ASSERT_TRUE(pumpUntil([&] { return screen->clearDialog() != nullptr; }));
  EXPECT_EQ(screen->clearDialog()->cancelButton()->text(), "Keep");
  QTest::mouseClick(screen->clearDialog()->confirmButton(), Qt::LeftButton);
  EXPECT_FALSE(screen->model().toolFilter());
  EXPECT_EQ(screen->model().search(), "job");
  ASSERT_TRUE(pumpUntil([&] { return screen->model().snapshot() && screen->model().snapshot()->history.empty(); }));
  ASSERT_TRUE(pumpUntil([&] { return badge("agent-activity-retained")->text() == "0 retained"; }));
  // The connections stay open, so only the calls are gone.
  EXPECT_EQ(screen->model().snapshot()->connections.size(), 2u);
  EXPECT_FALSE(find<QPushButton>("agent-activity-clear-history")->isEnabled());
  screen->model().setSearch("");
  saveScreenshot(screen, "agents-cleared");
}

TEST_F(AgentActivityScreenTest, EmptyLogShowsNoticesAndBurstsWarnWithAJumpToTheirCalls) {
  auto* screen = openAgents();
  ASSERT_TRUE(pumpUntil([&] { return badge("agent-activity-connected")->isVisible(); }));
  EXPECT_EQ(badge("agent-activity-connected")->text(), "0 connected");
  EXPECT_EQ(badge("agent-activity-connected")->tone(), Theme::Tone::neutral);
  EXPECT_FALSE(find<QPushButton>("agent-activity-clear-history")->isEnabled());
  saveScreenshot(screen, "agents-empty");

  // A caller polling one tool in a tight loop.
  connectAgent(3, "cli", "job_wait", 160);
  QPushButton* showCalls = nullptr;
  ASSERT_TRUE(pumpUntil([&] {
    const auto buttons = screen->findChildren<QPushButton*>();
    for (auto* button : buttons) {
      if (button->objectName().startsWith("agent-activity-burst-calls-")) showCalls = button;
    }
    return showCalls != nullptr && showCalls->isVisible();
  }));
  saveScreenshot(screen, "agents-burst");
  QTest::mouseClick(showCalls, Qt::LeftButton);
  EXPECT_EQ(screen->model().tab(), AgentActivityModel::Tab::activity);
  EXPECT_EQ(screen->model().originFilter(), "cli");
  EXPECT_EQ(screen->model().toolFilter(), "job_wait");
}

TEST_F(AgentActivityScreenTest, ChangesCollapseIntoFewSnapshots) {
  auto* screen = openAgents();
  ASSERT_TRUE(pumpUntil([&] { return screen->model().snapshot().has_value(); }));
  const auto before = screen->feed().snapshotsApplied();
  for (int index = 0; index < 20; ++index) connectAgent(10 + index, "agent:codex", "job_list", 1);
  ASSERT_TRUE(pumpUntil([&] { return screen->model().snapshot()->history.size() == 20; }));
  // The log keeps only the newest undelivered change and the follower pauses between reads.
  EXPECT_LT(screen->feed().snapshotsApplied() - before, 20u);
}

}  // namespace
}  // namespace tw::testing
