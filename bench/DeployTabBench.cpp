// The Deploy tab's off-GUI reads: a 1 MB saved log split into console lines (target: shown
// within 200 ms), and the jobs folder of 10,000 deploy records read back on the tab's poll
// (target: under 50 ms; the first read of a process decodes every file and is reported apart);
// and a click in the upload selection tree at 80 locales (target: under 5 ms).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include <QApplication>
#include <QCheckBox>

#include "TWDomain/Deploy/DeployLane.hpp"
#include "TWDomain/Deploy/DeployPlanner.hpp"
#include "TWDomain/Deploy/DeploySelectionSupport.hpp"
#include "TWDomain/StoreSync/ReleaseHistory.hpp"
#include "Tidewell/Window/Screens/Deploy/DeploySelectionTree.hpp"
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

// A click in the selection tree at 80 locales with 30 screenshots each: the tree writes the
// selection, redraws its checkboxes, counts and summaries, and the sheet sums the selection up
// and plans again (target: under 5 ms).
DeployInventoryBuilder::DeployInventory largeInventory() {
  DeployInventoryBuilder::DeployInventory inventory;
  inventory.appId = "alpha";
  inventory.contract.supported = true;
  for (int l = 0; l < 80; ++l) {
    DeployInventoryBuilder::LocaleInventory locale;
    locale.locale = "l" + std::to_string(100 + l);
    locale.text = {{"title", true}, {"short", true}, {"full", true}, {"video", false}, {"privacy_url", true}};
    locale.changelogs = {"41", "42"};
    DeployInventoryBuilder::LocaleImagesInventory images;
    for (int f = 0; f < 10; ++f) {
      const std::string name = "shot" + std::to_string(f) + ".png";
      images.phoneScreenshots.push_back({name, 1080, 1920});
      images.sevenInchScreenshots.push_back({name, 1200, 1920});
      images.tenInchScreenshots.push_back({name, 1600, 2560});
    }
    locale.images = images;
    inventory.locales.push_back(locale);
  }
  return inventory;
}

void selectionTreeClick(benchmark::State& state, bool planToo) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static int argc = 1;
  static char name[] = "bench_deploy_tab";
  static char* argv[] = {name, nullptr};
  static QApplication application(argc, argv);
  const auto inventory = largeInventory();
  UploadSelection selection = DeploySelectionSupport::defaultSelection(inventory, true, true, true);
  DeployPlanner::Context context;
  context.appId = "alpha";
  context.appName = "Alpha";
  context.pubspec = DeployPlanner::PubspecVersion{"1.2.3", 41};
  context.lanes = {"internal"};
  context.preflightOk = true;
  context.inventory = inventory;
  DeployPlanner::Input input;
  input.lane = *DeployLane::lane("internal");
  std::string summary;
  // Thumbnails are off the clock: the published folders do not exist here.
  DeploySelectionTree tree(
      true, "/nonexistent-project", inventory, [&] { return selection; },
      [&](UploadSelection edited) {
        selection = std::move(edited);
        if (!planToo) return;
        summary = DeploySelectionSupport::selectionSummaryAndroid(selection, inventory);
        input.selection = selection;
        benchmark::DoNotOptimize(DeployPlanner::plan(input, context));
      },
      true, true);
  auto* box = tree.findChild<QCheckBox*>(QStringLiteral("deploy-select-item-android-l140-phoneScreenshots-shot5.png"));
  for (auto _ : state) box->click();
  state.counters["checkboxes"] = static_cast<double>(tree.findChildren<QCheckBox*>().size());
  state.counters["target_ms"] = 5.0;
}
void SelectionTreeClick(benchmark::State& state) { selectionTreeClick(state, true); }
// The tree's own part: the write and the redraw of the clicked panel.
void SelectionTreeClickTreeOnly(benchmark::State& state) { selectionTreeClick(state, false); }
BENCHMARK(SelectionTreeClick)->Unit(benchmark::kMillisecond);
BENCHMARK(SelectionTreeClickTreeOnly)->Unit(benchmark::kMillisecond);

}  // namespace
