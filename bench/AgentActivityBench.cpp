// One activity snapshot applied to the Agents screen's model and turned into the rows its lists
// paint: 500 history calls, 70 connections and the tool table. The screen takes up to four a second.
#include <benchmark/benchmark.h>

#include "Tidewell/Window/Screens/Agents/AgentActivityModel.hpp"
#include "Tidewell/Window/Screens/Agents/AgentActivityRows.hpp"

namespace {

using namespace tw;

ToolActivityLog::Snapshot makeSnapshot(int generation) {
  const Instant now = std::chrono::system_clock::now();
  ToolActivityLog::Snapshot snapshot;
  for (int index = 0; index < 70; ++index) {
    ToolActivityLog::ConnectionRecord connection;
    connection.id = "c" + std::to_string(index);
    connection.connectionID = index;
    connection.caller.origin = index % 3 == 0 ? "cli" : "agent:claude-code";
    connection.caller.cwd = "/home/a/apps/app" + std::to_string(index % 7);
    connection.openedAt = now - std::chrono::minutes(5);
    connection.initializedAt = connection.openedAt;
    if (index % 2 == 0) connection.closedAt = now - std::chrono::minutes(1);
    connection.calls = index;
    snapshot.connections.push_back(connection);
  }
  const char* tools[] = {"job_list", "app_get", "metadata_push", "job_wait", "deploy_plan"};
  for (int index = 0; index < 500; ++index) {
    ToolActivityLog::CallRecord call;
    call.id = "h" + std::to_string(generation * 1000 + index);
    call.tool = tools[(index / 4) % 5];
    call.caller.origin = index % 2 ? "agent:codex" : "cli";
    call.appID = "app" + std::to_string(index % 9);
    call.outcome = index % 11 ? ToolActivityLog::Outcome::ok : ToolActivityLog::Outcome::error;
    call.startedAt = now - std::chrono::seconds(index);
    call.finishedAt = call.startedAt + std::chrono::milliseconds(40);
    call.durationMs = 40;
    call.argumentKeys = {"app", "platform"};
    snapshot.history.push_back(call);
  }
  for (const char* tool : tools) {
    ToolActivityLog::ToolStats stats;
    stats.tool = tool;
    stats.calls = 100;
    snapshot.tools.push_back(stats);
  }
  snapshot.retainedCalls = 800;
  snapshot.lifetimeCalls = 1200;
  return snapshot;
}

void BM_ApplySnapshotAndBuildRows(benchmark::State& state) {
  AgentActivityModel model(AgentActivityModel::Tab::activity);
  const auto first = makeSnapshot(0);
  const auto second = makeSnapshot(1);
  const AppNameOf name = [](const std::string& id) { return id; };
  bool flip = false;
  for (auto _ : state) {
    flip = !flip;
    model.applySnapshot(flip ? first : second, std::chrono::system_clock::now());
    auto history = historyRows(model, name, "/home/a");
    auto connections = connectionRows(model, name, "/home/a");
    auto inflight = inflightRows(model, name, std::chrono::system_clock::now());
    benchmark::DoNotOptimize(history);
    benchmark::DoNotOptimize(connections);
    benchmark::DoNotOptimize(inflight);
    benchmark::DoNotOptimize(model.countsLine());
  }
}
BENCHMARK(BM_ApplySnapshotAndBuildRows)->Unit(benchmark::kMillisecond);

}  // namespace
