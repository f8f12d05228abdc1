// The command palette over a 200-app portfolio: building every row, and ranking them all for
// each key press of a typed query (target: at most 2 ms a key press). The console line batcher at
// 100,000 lines a second.
#include <benchmark/benchmark.h>

#include <time.h>

#include <chrono>
#include <string>
#include <vector>

#include "Tidewell/Window/Shell/CommandPalette.hpp"
#include "Tidewell/Window/Shell/CommandPaletteView.hpp"
#include "Tidewell/Window/Kit/ConsoleLineBatcher.hpp"

namespace {

std::vector<tw::AppSummary> benchPortfolio(int count) {
  std::vector<tw::AppSummary> apps;
  for (int i = 0; i < count; ++i) {
    tw::AppSummary app;
    app.id = "app_" + std::to_string(i);
    app.name = "Weather Now " + std::to_string(i);
    app.androidApplicationId = "com.example.weather" + std::to_string(i);
    if (i % 2 == 0) app.iosBundleId = "com.example.weather.ios" + std::to_string(i);
    app.locales = {"en-US", "de-DE"};
    apps.push_back(std::move(app));
  }
  return apps;
}

void BM_BuildItems200Apps(benchmark::State& state) {
  const auto apps = benchPortfolio(200);
  for (auto _ : state) benchmark::DoNotOptimize(tw::CommandPalette::buildItems(apps, std::string("app_7")));
}
BENCHMARK(BM_BuildItems200Apps);

double threadCPUMilliseconds() {
  timespec now{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Ranks for every key press of "deploy weather 12" over every row of 200 apps; the average wall
// and processor time of one key press (the two differ only on a busy machine).
template <typename RankOnce>
void rankEveryKeyPress(benchmark::State& state, const RankOnce& rankOnce) {
  const std::string typed = "deploy weather 12";
  double wall = 0;
  double cpu = 0;
  std::int64_t presses = 0;
  for (auto _ : state) {
    for (std::size_t length = 1; length <= typed.size(); ++length) {
      const auto start = std::chrono::steady_clock::now();
      const double cpuStart = threadCPUMilliseconds();
      rankOnce(typed.substr(0, length));
      cpu += threadCPUMilliseconds() - cpuStart;
      wall += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
      ++presses;
    }
  }
  state.counters["keyPressWall_ms"] = wall / static_cast<double>(presses);
  state.counters["keyPressCPU_ms"] = cpu / static_cast<double>(presses);
  state.counters["target_ms"] = 2.0;
}

// As the palette does it: the rows were made ready when it opened.
void BM_RankPerKeyPress200Apps(benchmark::State& state) {
  const auto apps = benchPortfolio(200);
  const std::optional<std::string> current = std::string("app_7");
  tw::PaletteMemo memo;
  memo.ranking(apps, current, "");
  rankEveryKeyPress(state, [&](const std::string& query) { benchmark::DoNotOptimize(memo.ranking(apps, current, query)); });
  state.counters["rows"] = static_cast<double>(memo.items.size());
}
BENCHMARK(BM_RankPerKeyPress200Apps)->Unit(benchmark::kMillisecond);

// For comparison: every row split into characters again on each key press.
void BM_RankUnpreparedPerKeyPress200Apps(benchmark::State& state) {
  const auto items = tw::CommandPalette::buildItems(benchPortfolio(200), std::string("app_7"));
  rankEveryKeyPress(state, [&](const std::string& query) { benchmark::DoNotOptimize(tw::CommandPalette::rank(items, query)); });
}
BENCHMARK(BM_RankUnpreparedPerKeyPress200Apps)->Unit(benchmark::kMillisecond);

// 100,000 lines in 25 flushes of 4,000, as the 40 ms flush sees them at that rate.
void BM_ConsoleBatcher100kLines(benchmark::State& state) {
  std::vector<tw::ConsoleLine> visible;
  tw::ConsoleLineBatcher batcher;
  for (auto _ : state) {
    for (int flush = 0; flush < 25; ++flush) {
      for (int line = 0; line < 4000; ++line) {
        batcher.pending.push_back({line, tw::ConsoleLine::Kind::stdOut, "I/flutter (12345): frame rendered in 4.2 ms", std::nullopt});
      }
      batcher.flush(visible);
    }
  }
  state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_ConsoleBatcher100kLines)->Unit(benchmark::kMillisecond);

}  // namespace
