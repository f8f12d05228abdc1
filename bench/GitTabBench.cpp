// The Git tab against its targets, offscreen over real git: a toggle in a list of 5,000 changed
// files (target 16 ms of GUI-thread work), showing a 400,000-character diff (no GUI-thread
// stretch over 60 ms), an unchanged refresh (no model reset, the scroll position kept), and the
// portfolio's git glances over 2,000 apps (reads only for the rows on screen, at most 3 at once).
#include <benchmark/benchmark.h>

#include <time.h>
#include <unistd.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QListView>
#include <QScrollBar>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "Tidewell/Container/GitStatusCache.hpp"
#include "Tidewell/Window/Kit/CodeText/CodeLineNumberRuler.hpp"
#include "Tidewell/Window/Kit/CodeText/CodeTextBuilding.hpp"
#include "Tidewell/Window/Kit/CodeText/GitCodeTextView.hpp"
#include "Tidewell/Window/Screens/Git/GitTab.hpp"
#include "Tidewell/Window/Screens/Git/GitTabModel.hpp"
#include "Tidewell/Window/Screens/Portfolio/PortfolioGlances.hpp"
#include "Tidewell/Window/Screens/Portfolio/PortfolioModel.hpp"
#include "Tidewell/Window/Screens/Portfolio/PortfolioScreen.hpp"
#include "bench/WindowBenchServices.hpp"

namespace {

using namespace tw;
namespace fs = std::filesystem;

double threadCPUMilliseconds() {
  timespec now{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

void run(const fs::path& folder, const std::string& command) {
  const std::string line = "cd '" + folder.string() + "' && " + command + " >/dev/null 2>&1";
  if (std::system(line.c_str()) != 0) std::fprintf(stderr, "failed: %s\n", line.c_str());
}

// A repository with one commit and `count` new files in the index (listed one by one, where
// untracked folders would collapse to one row).
fs::path repositoryWithChanges(const fs::path& folder, int count) {
  fs::create_directories(folder);
  run(folder, "git init -q -b main && git config user.name Bench && git config user.email bench@example.com");
  bench::writeBenchFile(folder / "README.md", "bench\n");
  run(folder, "git add README.md && git commit -q -m first");
  for (int i = 0; i < count; ++i) {
    bench::writeBenchFile(folder / "lib" / ("part_" + std::to_string(i / 100)) / ("file_" + std::to_string(i) + ".dart"),
                          "// generated " + std::to_string(i) + "\n");
  }
  if (count > 0) run(folder, "git add -A");
  return folder;
}

template <class Condition>
bool pumpUntil(Condition condition, std::chrono::seconds deadline = std::chrono::seconds(60)) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

bool settled(const GitTab& tab) {
  const auto& model = tab.model();
  return model.state() && !model.refreshing() && !model.diffLoading() && !model.opLabel();
}

struct TabOverChanges {
  explicit TabOverChanges(int count) : services(0) {
    folder = repositoryWithChanges(fs::temp_directory_path() / ("tw-git-bench-" + std::to_string(::getpid())), count);
    tab = std::make_unique<GitTab>(services.context(), "bench", folder.string());
    tab->resize(1200, 800);
    tab->show();
    pumpUntil([&] { return settled(*tab); });
  }
  ~TabOverChanges() {
    tab.reset();
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
  bench::BootedWindowServices services;
  fs::path folder;
  std::unique_ptr<GitTab> tab;
};

// One click on a row's check box: the model flips the path, the tab redraws what changed.
void BM_GitToggleIn5000Changes(benchmark::State& state) {
  TabOverChanges fixture(5000);
  auto* list = fixture.tab->findChild<QListView*>(QStringLiteral("git-changes"));
  QAbstractItemModel* rows = list->model();
  double worst = 0;
  double total = 0;
  int toggles = 0;
  for (auto _ : state) {
    const QModelIndex row = rows->index(toggles % 40, 0);
    const double start = threadCPUMilliseconds();
    rows->setData(row, row.data(Qt::CheckStateRole).toInt() == Qt::Checked ? Qt::Unchecked : Qt::Checked,
                  Qt::CheckStateRole);
    list->viewport()->repaint();
    const double spent = threadCPUMilliseconds() - start;
    worst = std::max(worst, spent);
    total += spent;
    ++toggles;
  }
  state.counters["rows"] = rows->rowCount();
  state.counters["worstToggle_ms"] = worst;
  state.counters["meanToggle_ms"] = total / std::max(1, toggles);
  state.counters["target_ms"] = 16;
}
BENCHMARK(BM_GitToggleIn5000Changes)->Iterations(200)->Unit(benchmark::kMillisecond);

// A refresh that finds the same 5,000 files: no reset of the list, the scroll position kept.
void BM_GitUnchangedRefreshOf5000Changes(benchmark::State& state) {
  TabOverChanges fixture(5000);
  auto* list = fixture.tab->findChild<QListView*>(QStringLiteral("git-changes"));
  list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum() / 2);
  const int scrolled = list->verticalScrollBar()->value();
  int resets = 0;
  QObject::connect(list->model(), &QAbstractItemModel::modelReset, [&] { ++resets; });
  for (auto _ : state) {
    bool done = false;
    fixture.tab->model().refresh([&] { done = true; });
    pumpUntil([&] { return done && settled(*fixture.tab); });
  }
  state.counters["modelResets"] = resets;
  state.counters["scrollKept"] = list->verticalScrollBar()->value() == scrolled ? 1 : 0;
}
BENCHMARK(BM_GitUnchangedRefreshOf5000Changes)->Iterations(5)->Unit(benchmark::kMillisecond);

std::string diffOf(std::size_t characters) {
  std::string text = "diff --git a/big.txt b/big.txt\nindex 1..2 100644\n--- a/big.txt\n+++ b/big.txt\n@@ -1,9000 +1,9000 @@\n";
  for (int line = 0; text.size() < characters; ++line) {
    text += (line % 3 == 0 ? "-" : line % 3 == 1 ? "+" : " ") + std::string("generated line ") + std::to_string(line) +
            " of a long diff with some words\n";
  }
  text.resize(characters);
  return text;
}

// Worker side: classifying and styling the diff (off the GUI thread).
void BM_GitDiff400kStyleOnWorker(benchmark::State& state) {
  bench::offscreenBenchApplication();
  const std::string text = diffOf(400'000);
  for (auto _ : state) benchmark::DoNotOptimize(buildDiffText(GitTabModel::parseDiffLines(text)));
}
BENCHMARK(BM_GitDiff400kStyleOnWorker)->Unit(benchmark::kMillisecond);

// GUI side: handing the styled 400,000 characters to the code view and painting it.
void BM_GitDiff400kShowOnGuiThread(benchmark::State& state) {
  bench::offscreenBenchApplication();
  const BuiltAttributedText built = buildDiffText(GitTabModel::parseDiffLines(diffOf(400'000)));
  double worst = 0;
  std::int64_t version = 0;
  for (auto _ : state) {
    state.PauseTiming();
    GitCodeTextView view(GitCodeTextView::Inputs{});
    view.resize(900, 700);
    view.show();
    QApplication::processEvents();
    state.ResumeTiming();
    const double start = threadCPUMilliseconds();
    view.apply(GitCodeTextView::Inputs{.attributed = built, .version = ++version});
    const double applied = threadCPUMilliseconds();
    view.viewport()->repaint();
    const double painted = threadCPUMilliseconds();
    worst = std::max({worst, applied - start, painted - applied});
  }
  state.counters["longestStretch_ms"] = worst;
  state.counters["target_ms"] = 60;
}
BENCHMARK(BM_GitDiff400kShowOnGuiThread)->Iterations(5)->Unit(benchmark::kMillisecond);

// The portfolio table over 2,000 apps: how many statuses the glances ask for, and the most git
// reads the container runs at one time while they are answered.
void BM_GitGlancesOver2000Apps(benchmark::State& state) {
  // The container scans 2,000 real project folders; the screen shows what it scanned.
  bench::BootedWindowServices services(2000);
  std::size_t requests = 0;
  int mostAtOnce = 0;
  for (auto _ : state) {
    PortfolioScreen screen(services.context());
    std::size_t answered = 0;
    QObject::connect(&screen.glances(), &PortfolioGlances::glanceReady, [&] { ++answered; });
    screen.resize(1200, 800);
    screen.show();
    screen.model().setLayout(PortfolioLayout::table);
    if (!pumpUntil([&] { return screen.model().visible().size() == 2000; })) {
      state.SkipWithError("the scan never reached the screen");
      break;
    }
    screen.repaint();
    const auto cache = services.context().services->gitStatusCache;
    const bool settledInTime = pumpUntil([&] {
      mostAtOnce = std::max(mostAtOnce, cache->readsRunning());
      return screen.glances().gitRequests() > 0 && answered >= screen.glances().gitRequests();
    });
    if (!settledInTime) {
      state.SkipWithError("the glances were not all answered within a minute");
      break;
    }
    requests = screen.glances().gitRequests();
  }
  state.counters["apps"] = 2000;
  state.counters["statusReads"] = static_cast<double>(requests);
  state.counters["mostReadsAtOnce"] = mostAtOnce;
  state.counters["readLimit"] = GitStatusCache::maxConcurrentReads;
}
BENCHMARK(BM_GitGlancesOver2000Apps)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
