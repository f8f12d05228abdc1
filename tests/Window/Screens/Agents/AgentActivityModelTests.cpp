#include <gtest/gtest.h>

#include "TWCore/ISODate.hpp"
#include "Tidewell/Window/Screens/Agents/AgentActivityModel.hpp"
#include "Tidewell/Window/Screens/Agents/AgentBurstText.hpp"

namespace tw {
namespace {

using namespace std::chrono_literals;
using Call = ToolActivityLog::CallRecord;
using Connection = ToolActivityLog::ConnectionRecord;
using Field = AgentActivityModel::Field;

const Instant t0 = *ISODate::parse("2026-05-01T12:00:00Z");

ToolActivityLog::Caller caller(std::string origin, std::optional<std::string> cwd = std::nullopt) {
  ToolActivityLog::Caller made;
  made.origin = std::move(origin);
  made.cwd = std::move(cwd);
  return made;
}

Call call(std::string id, std::string tool, std::optional<ToolActivityLog::Outcome> outcome = ToolActivityLog::Outcome::ok,
          std::string origin = "agent:claude-code") {
  Call made;
  made.id = std::move(id);
  made.tool = std::move(tool);
  made.outcome = outcome;
  made.caller = caller(std::move(origin));
  made.startedAt = t0;
  if (outcome) made.finishedAt = t0;
  return made;
}

Connection connection(std::string id, std::string origin, bool open, std::optional<std::string> cwd = std::nullopt) {
  Connection made;
  made.id = std::move(id);
  made.caller = caller(std::move(origin), std::move(cwd));
  made.openedAt = t0;
  made.initializedAt = t0;
  if (!open) made.closedAt = t0 + 1s;
  return made;
}

struct Recorder {
  std::vector<Field> fields;
  void attach(AgentActivityModel& model) {
    model.setObserver([this](Field field) { fields.push_back(field); });
  }
  int count(Field field) const { return static_cast<int>(std::count(fields.begin(), fields.end(), field)); }
};

TEST(AgentActivityModelTest, StartsOnTheGivenTabWithEverythingEmpty) {
  AgentActivityModel model(AgentActivityModel::Tab::activity, t0);
  EXPECT_EQ(model.tab(), AgentActivityModel::Tab::activity);
  EXPECT_EQ(model.section(), AgentActivityModel::Section::history);
  EXPECT_TRUE(model.showClosed());
  EXPECT_FALSE(model.gatewayKnown());
  EXPECT_TRUE(model.filteredHistory().empty());
  EXPECT_TRUE(model.listedConnections().empty());
  EXPECT_TRUE(model.inflightCalls().empty());
  EXPECT_TRUE(model.originChoices().empty());
  EXPECT_FALSE(model.canClearHistory());
  model.setSearch("x");
  EXPECT_TRUE(model.hasActiveFilters());
  EXPECT_EQ(AgentActivityModel::title(AgentActivityModel::Section::tools), "By tool");
}

TEST(AgentActivityModelTest, SettersAndSnapshotsNotifyOnlyOnRealChange) {
  AgentActivityModel model(AgentActivityModel::Tab::overview, t0);
  Recorder recorder;
  recorder.attach(model);
  ToolActivityLog::Snapshot snapshot;
  snapshot.history = {call("c1", "job_list")};
  model.applySnapshot(snapshot, t0);
  model.applySnapshot(snapshot, t0);
  EXPECT_EQ(recorder.count(Field::snapshot), 1);
  model.setOutcomeFilter("all");
  model.setShowClosed(true);
  EXPECT_EQ(recorder.count(Field::outcomeFilter) + recorder.count(Field::showClosed), 0);

  // Without a one-shot client or a burst the tick changes nothing.
  model.tickPresence(t0 + 5s);
  EXPECT_EQ(model.presenceAt(), t0);
}

TEST(AgentActivityModelTest, GatewayWithoutContainerPathFallsBackToTheDefaultSocket) {
  AgentActivityModel model;
  Recorder recorder;
  recorder.attach(model);
  model.applyGateway({std::nullopt, std::string("bind failed"), std::nullopt}, "/data/run/agent.sock");
  EXPECT_TRUE(model.gatewayKnown());
  EXPECT_FALSE(model.gatewayStats());
  EXPECT_FALSE(model.gatewayLive());
  EXPECT_EQ(model.socketPath(), "/data/run/agent.sock");
  EXPECT_EQ(model.gatewayError(), "bind failed");
  model.applyGateway({std::nullopt, std::string("bind failed"), std::nullopt}, "/data/run/agent.sock");
  EXPECT_EQ(recorder.count(Field::gateway), 1);
}

TEST(AgentActivityModelTest, ASecondProbeCheckWhileOneRunsIsDropped) {
  AgentActivityModel model;
  EXPECT_TRUE(model.beginProbeCheck());
  EXPECT_FALSE(model.beginProbeCheck());
  EXPECT_TRUE(model.probes().empty());
  EXPECT_FALSE(model.lastProbeAt());
  model.finishProbeCheck({{"agent.socket", "Socket", "ok", "", {}, {}, {}}}, t0);
  EXPECT_FALSE(model.checkingProbes());
  EXPECT_EQ(model.probes().size(), 1u);
  EXPECT_EQ(model.lastProbeAt(), t0);
  EXPECT_TRUE(model.beginProbeCheck());
}

TEST(AgentActivityModelTest, HistoryFiltersAndTheirMemo) {
  AgentActivityModel model(AgentActivityModel::Tab::overview, t0);
  ToolActivityLog::Snapshot snapshot;
  auto failed = call("c2", "app_get", ToolActivityLog::Outcome::error, "cli");
  failed.errorCode = "not_found";
  failed.appID = "sudoku";
  snapshot.history = {call("c1", "job_list"), failed, call("c3", "job_list", std::nullopt, "agent:codex")};
  model.applySnapshot(snapshot, t0);

  struct Case {
    std::string search, origin, outcome;
    std::optional<std::string> tool;
    std::vector<std::string> ids;
  } cases[] = {
      {"   ", "all", "all", {}, {"c1", "c2", "c3"}},     // spaces are a filter that matches all
      {" JOB ", "all", "all", {}, {"c1", "c3"}},         // trimmed, case-insensitive
      {"", "all", "ok", {}, {"c1"}},                     // a call without outcome fails "ok"
      {"", "all", "all", std::string("app_get"), {"c2"}},
      {"", "cli", "all", {}, {"c2"}},
      {"error", "all", "all", {}, {}},                   // the outcome is not searched
      {"not_found", "all", "all", {}, {"c2"}},
      {"sudoku cli", "all", "all", {}, {"c2"}},          // across neighbouring fields
      {"codex", "all", "all", {}, {"c3"}},               // the caller's display title
  };
  for (const auto& test : cases) {
    model.setSearch(test.search);
    model.setOriginFilter(test.origin);
    model.setOutcomeFilter(test.outcome);
    model.setToolFilter(test.tool);
    std::vector<std::string> ids;
    for (const auto& row : model.filteredHistory()) ids.push_back(row.id);
    EXPECT_EQ(ids, test.ids) << "search '" << test.search << "'";
    EXPECT_TRUE(model.hasActiveFilters());
  }

  model.clearFilters();
  const auto runs = model.historyFilterRuns();
  model.filteredHistory();
  model.filteredHistory();
  EXPECT_EQ(model.historyFilterRuns(), runs + 1);
  model.setOutcomeFilter("ok");
  model.filteredHistory();
  model.setOutcomeFilter("all");
  model.filteredHistory();
  EXPECT_EQ(model.historyFilterRuns(), runs + 3);  // the memo holds only the last key

  // A new call at the top changes the key.
  snapshot.history.insert(snapshot.history.begin(), call("c0", "job_list"));
  model.applySnapshot(snapshot, t0);
  EXPECT_EQ(model.filteredHistory().size(), 4u);
}

TEST(AgentActivityModelTest, ListedConnectionsHideYoungCommandLineAndSilentOnes) {
  AgentActivityModel model(AgentActivityModel::Tab::activity, t0);
  ToolActivityLog::Snapshot snapshot;
  auto cliYoung = connection("cli-young", "cli", true);
  cliYoung.openedAt = t0 - 1900ms;
  auto cliOld = connection("cli-old", "cli", true);
  cliOld.openedAt = t0 - 2s;
  auto agentYoung = connection("agent-young", "agent:codex", true);
  auto silent = connection("silent", "agent:codex", true);
  silent.initializedAt.reset();
  auto firstCall = silent;
  firstCall.id = "first-call";
  firstCall.calls = 1;
  auto closed = connection("closed", "agent:codex", false);
  snapshot.connections = {cliYoung, cliOld, agentYoung, silent, firstCall, closed};
  model.applySnapshot(snapshot, t0);

  auto ids = [&] {
    std::vector<std::string> result;
    for (const auto& record : model.listedConnections()) result.push_back(record.id);
    return result;
  };
  EXPECT_EQ(ids(), (std::vector<std::string>{"cli-old", "agent-young", "first-call", "closed"}));
  model.setShowClosed(false);
  EXPECT_EQ(ids(), (std::vector<std::string>{"cli-old", "agent-young", "first-call"}));
  EXPECT_TRUE(model.hasClosedConnections());
  EXPECT_TRUE(model.canClearHistory());
  EXPECT_EQ(model.originChoices(), (std::vector<std::string>{"agent:codex", "cli"}));
}

TEST(AgentActivityModelTest, BurstingCallersLeaveTheInFlightList) {
  AgentActivityModel model(AgentActivityModel::Tab::overview, t0);
  ToolActivityLog::Snapshot snapshot;
  auto busy = call("busy", "job_wait", std::nullopt, "cli");
  busy.finishedAt.reset();
  auto other = call("other", "app_get", std::nullopt, "agent:codex");
  other.finishedAt.reset();
  snapshot.active = {busy, other};
  // A caller calling job_wait 80 times in 12 seconds makes a burst.
  for (int index = 0; index < 80; ++index) {
    auto done = call("h" + std::to_string(index), "job_wait", ToolActivityLog::Outcome::ok, "cli");
    done.startedAt = t0 - std::chrono::milliseconds(150 * index);
    done.finishedAt = done.startedAt + 10ms;
    snapshot.history.push_back(done);
  }
  model.applySnapshot(snapshot, t0);
  ASSERT_FALSE(model.presence().bursts.empty());
  ASSERT_EQ(model.inflightCalls().size(), 1u);
  EXPECT_EQ(model.inflightCalls().front().id, "other");

  // A burst ages out with the tick even when the log does not change.
  model.tickPresence(t0 + 30s);
  EXPECT_EQ(model.presenceAt(), t0 + 30s);
  EXPECT_TRUE(model.presence().bursts.empty());
  EXPECT_EQ(model.inflightCalls().size(), 2u);
}

TEST(AgentActivityModelTest, ShowCallsResetsFiltersAndMovesToHistory) {
  AgentActivityModel model(AgentActivityModel::Tab::overview, t0);
  model.setSearch("x");
  model.setOutcomeFilter("error");
  model.setSection(AgentActivityModel::Section::tools);
  model.setSelectedCallID(std::string("c1"));
  model.showCalls(std::optional<std::string>("job_list"));
  EXPECT_EQ(model.search(), "");
  EXPECT_EQ(model.originFilter(), "all");
  EXPECT_EQ(model.outcomeFilter(), "all");
  EXPECT_EQ(model.toolFilter(), "job_list");
  EXPECT_EQ(model.section(), AgentActivityModel::Section::history);
  EXPECT_EQ(model.tab(), AgentActivityModel::Tab::activity);
  EXPECT_EQ(model.selectedCallID(), "c1");

  model.showCalls("cli", std::nullopt);
  EXPECT_EQ(model.originFilter(), "cli");
  EXPECT_FALSE(model.toolFilter());

  model.setSearch("keep");
  model.setToolFilter(std::string("t"));
  model.resetForClear();
  EXPECT_EQ(model.search(), "keep");
  EXPECT_FALSE(model.toolFilter());
  EXPECT_EQ(model.originFilter(), "all");
  EXPECT_FALSE(model.selectedCallID());

  model.toggleSelection("c9");
  EXPECT_EQ(model.selectedCallID(), "c9");
  model.toggleSelection("c9");
  EXPECT_FALSE(model.selectedCallID());
  model.toggleRun("run-a");
  model.toggleRun("run-b");
  model.toggleRun("run-a");
  EXPECT_EQ(model.expandedRuns(), std::set<std::string>{"run-b"});
}

TEST(AgentActivityModelTest, CountsLineShowsOnlyThePartsThatApply) {
  AgentActivityModel model(AgentActivityModel::Tab::activity, t0);
  ToolActivityLog::Snapshot snapshot;
  for (int index = 0; index < 500; ++index) {
    snapshot.history.push_back(call("c" + std::to_string(index), index < 12 ? "match" : "other"));
  }
  snapshot.retainedCalls = 800;
  snapshot.lifetimeCalls = 1000;
  model.applySnapshot(snapshot, t0);
  model.setToolFilter(std::string("match"));
  EXPECT_EQ(model.countsLine(), "12 of 500 shown · newest 500 of 800 retained · 1000 lifetime");
  snapshot.retainedCalls = 500;
  snapshot.lifetimeCalls = 500;
  model.applySnapshot(snapshot, t0);
  EXPECT_EQ(model.countsLine(), "12 of 500 shown");
}

TEST(AgentActivityItemsTest, ConnectionGroupsGatherClosedCommandLineCallsPerCaller) {
  EXPECT_TRUE(groupConnectionItems({}).empty());
  const auto openA = connection("A", "cli", true, std::string("/k"));
  const auto closedB = connection("B", "cli", false, std::string("/k"));
  const auto openK = connection("K", "cli", true, std::string("/k"));
  const auto otherC = connection("C", "agent:codex", false);
  const auto closedD = connection("D", "cli", false, std::string("/k"));
  const auto closedE = connection("E", "cli", false, std::string("/j"));
  const auto items = groupConnectionItems({openA, closedB, openK, otherC, closedD, closedE});
  ASSERT_EQ(items.size(), 5u);
  EXPECT_EQ(items[0].id(), "A");
  EXPECT_EQ(items[1].kind, ConnectionItem::Kind::oneShots);
  EXPECT_EQ(items[1].id(), "one-shot:cli|||/k");
  ASSERT_EQ(items[1].records.size(), 2u);
  EXPECT_EQ(items[1].records[1].id, "D");
  EXPECT_EQ(items[2].id(), "K");
  EXPECT_EQ(items[3].id(), "C");
  EXPECT_EQ(items[4].records.size(), 1u);
}

TEST(AgentActivityItemsTest, HistoryRunsKeepTheirIdsAsTheHistoryMoves) {
  auto a = [](std::string id) { return call(std::move(id), "job_list"); };
  auto b = [](std::string id) { return call(std::move(id), "app_get"); };
  auto ids = [](const std::vector<HistoryItem>& items) {
    std::vector<std::string> result;
    for (const auto& item : items) result.push_back(item.id());
    return result;
  };
  const std::string keyA = runKey(a("x"));
  EXPECT_EQ(ids(foldHistoryRuns({a("1"), a("2"), b("3"), a("4"), a("5"), a("6")})),
            (std::vector<std::string>{"1", "2", "3", "run-tail-" + keyA}));
  EXPECT_EQ(ids(foldHistoryRuns({a("0"), a("1"), a("2"), b("3"), a("4"), a("5"), a("6")})),
            (std::vector<std::string>{"run-2", "3", "run-tail-" + keyA}));
  EXPECT_EQ(ids(foldHistoryRuns({a("n"), a("0"), a("1"), a("2"), b("3")})), (std::vector<std::string>{"run-2", "3"}));
  EXPECT_EQ(ids(foldHistoryRuns({a("1"), a("2")})), (std::vector<std::string>{"1", "2"}));
  auto failed = a("f");
  failed.outcome = ToolActivityLog::Outcome::error;
  EXPECT_NE(runKey(failed), keyA);
}

TEST(AgentActivityItemsTest, UptimeTexts) {
  const std::pair<std::chrono::seconds, std::string> cases[] = {
      {59s, "under a minute"}, {60s, "1m"},        {3599s, "59m"},          {3600s, "1h 00m"},
      {86399s, "23h 59m"},     {86400s, "1d 0h"},   {90060s, "1d 1h"},       {-5s, "under a minute"},
  };
  for (const auto& [elapsed, text] : cases) EXPECT_EQ(formatUptime(t0, t0 + elapsed), text);
}

TEST(AgentBurstTextTest, RateFolderAndAdvice) {
  AgentPresence::Burst burst{"cli|||/home/a/x", "cli", "CLI", std::string("/home/a/x"), 30, 0.5, "job_wait"};
  EXPECT_EQ(AgentBurstText::rate(burst), 30);
  EXPECT_EQ(AgentBurstText::title(burst, "/home/a"), "CLI in ~/x is calling job_wait about 30 times a second");
  EXPECT_NE(AgentBurstText::detail(burst).find("tw job wait <id> --follow"), std::string::npos);
  burst.calls = 25;
  burst.seconds = 10;
  EXPECT_EQ(AgentBurstText::rate(burst), 3);
  burst.calls = 24;
  EXPECT_EQ(AgentBurstText::rate(burst), 2);
  burst.tool = "app_get";
  EXPECT_EQ(AgentBurstText::detail(burst).find("tw job wait"), std::string::npos);

  const std::pair<std::optional<std::string>, std::optional<std::string>> folders[] = {
      {std::string("/"), std::nullopt},         {std::string(""), std::nullopt},
      {std::nullopt, std::nullopt},             {std::string("/home/a"), std::string("~")},
      {std::string("/home/ab"), std::string("/home/ab")},
  };
  for (const auto& [cwd, shown] : folders) {
    burst.cwd = cwd;
    EXPECT_EQ(AgentBurstText::folder(burst, "/home/a"), shown);
  }
  burst.cwd = "/";
  EXPECT_EQ(AgentBurstText::title(burst, "/home/a"), "CLI is calling app_get about 2 times a second");
}

}  // namespace
}  // namespace tw
