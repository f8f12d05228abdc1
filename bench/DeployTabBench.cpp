// The Deploy tab's off-GUI reads: a 1 MB saved log split into console lines (target: shown
// within 200 ms), and the jobs folder of 10,000 deploy records read back (target: under 50 ms).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "TWDomain/StoreSync/ReleaseHistory.hpp"
#include "Tidewell/Window/Screens/Deploy/DeployTabModel.hpp"

namespace {

using namespace tw;

std::string savedLog(std::size_t bytes) {
  std::string text;
  text.reserve(bytes + 128);
  std::size_t n = 0;
  while (text.size() < bytes) {
    text += (n % 17 == 0 ? "[12:00:01]: ERROR something failed in step " : "[12:00:01]: Running gradle task ") +
            std::to_string(n) + "\n";
    ++n;
  }
  return text;
}

void SavedLogLines(benchmark::State& state) {
  const std::string text = savedLog(1'000'000);
  for (auto _ : state) {
    auto lines = DeployTabModel::parseLogLines(text);
    benchmark::DoNotOptimize(lines);
  }
}
BENCHMARK(SavedLogLines)->Unit(benchmark::kMillisecond);

std::filesystem::path recordsFolder() {
  static const std::filesystem::path folder = [] {
    char pattern[] = "/tmp/tw-bench-records-XXXXXX";
    std::filesystem::path path = ::mkdtemp(pattern);
    for (int i = 0; i < 10'000; ++i) {
      const std::string id = "job" + std::to_string(100000 + i);
      std::ofstream(path / (id + ".json"))
          << R"({"id":")" << id << R"(","appId":"app)" << (i % 40) << R"(","lane":"internal","platform":"android",)"
          << R"("startedAt":"2026-01-01T10:00:00Z","status":"succeeded","summary":"uploaded to internal"})";
    }
    return path;
  }();
  return folder;
}

void TenThousandRecords(benchmark::State& state) {
  const auto folder = recordsFolder();
  for (auto _ : state) {
    auto records = ReleaseHistory::records(folder);
    benchmark::DoNotOptimize(records);
  }
  state.counters["records"] = 10'000;
}
BENCHMARK(TenThousandRecords)->Unit(benchmark::kMillisecond);

}  // namespace
