// The Deploy tab's off-GUI reads: a 1 MB saved log split into console lines (target: shown
// within 200 ms), and the jobs folder of 10,000 deploy records read back on the tab's poll
// (target: under 50 ms; the first read of a process decodes every file and is reported apart).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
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
      // Finished jobs: written long before the tab reads them.
      std::filesystem::last_write_time(path / (id + ".json"),
                                       std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
    }
    return path;
  }();
  return folder;
}

void TenThousandRecords(benchmark::State& state) {
  const auto folder = recordsFolder();
  const auto start = std::chrono::steady_clock::now();
  ReleaseHistory::records(folder);  // the first read decodes every file; later ones only look
  state.counters["firstReadMs"] =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  for (auto _ : state) {
    auto records = ReleaseHistory::records(folder);
    benchmark::DoNotOptimize(records);
  }
  state.counters["records"] = 10'000;
}
BENCHMARK(TenThousandRecords)->Unit(benchmark::kMillisecond);

// What the tab reads on its poll: one app's 250 records out of the 10,000.
void OneAppOfTenThousandRecords(benchmark::State& state) {
  const auto folder = recordsFolder();
  ReleaseHistory::records(folder);
  for (auto _ : state) {
    auto records = ReleaseHistory::appRecords(folder, "app7");
    benchmark::DoNotOptimize(records);
  }
}
BENCHMARK(OneAppOfTenThousandRecords)->Unit(benchmark::kMillisecond);

}  // namespace
