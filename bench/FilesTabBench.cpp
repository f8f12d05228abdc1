// The Files tab under load: matching the filter over a 100,000-file index (target 20 ms) and
// building that index (once per refresh, on a worker); an arrow key in a 20,000-entry folder
// through the tree view, drawing the rows it changed or the whole viewport (target 16 ms); and the GUI thread's share of previewing a 1.5 MB file
// (target: no stretch over 60 ms). The git decoration's cache is shown by refreshing an unchanged
// 20,000-entry tree: the ignore query is asked once, not on every refresh.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QKeyEvent>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Tidewell/Window/Screens/Files/FileFilterIndex.hpp"
#include "Tidewell/Window/Screens/Files/FileTreeView.hpp"
#include "Tidewell/Window/Screens/Files/FilesTabModel.hpp"

namespace {

namespace fs = std::filesystem;
using namespace tw;

QApplication& offscreenBenchApplication() {
  static QApplication* application = [] {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "bench_FilesTab";
    static char* argv[] = {name, nullptr};
    return new QApplication(argc, argv);
  }();
  return *application;
}

double threadCPUMilliseconds() {
  timespec now{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

struct GeneratedFolders {
  std::vector<fs::path> roots;
  ~GeneratedFolders() {
    std::error_code ignored;
    for (const auto& root : roots) fs::remove_all(root, ignored);
  }
};
GeneratedFolders generated;

// A project whose "big" folder holds `entries` files, in a git repository with an ignore rule.
fs::path bigProject(int entries) {
  const fs::path root = fs::temp_directory_path() / ("tw-bench-files-" + std::to_string(::getpid()));
  if (fs::exists(root / "big")) return root;
  generated.roots.push_back(root);
  fs::create_directories(root / "big");
  for (int i = 0; i < entries; ++i) std::ofstream(root / "big" / ("item" + std::to_string(i) + ".dart")) << i << "\n";
  std::ofstream(root / ".gitignore") << "*.log\n";
  std::string text;
  const std::string line = "    final value = compute(index, \"some text\", weight * 3); // note\r\n";
  while (text.size() < 1'500'000) text += line;
  std::ofstream(root / "large.dart") << text;
  if (std::system(("cd '" + root.string() + "' && git init -q -b main").c_str()) != 0) std::abort();
  return root;
}

template <class Start>
void settle(Start start) {
  bool finished = false;
  start([&] { finished = true; });
  while (!finished) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
}

std::unique_ptr<FilesTabModel> loadedModel(const fs::path& root) {
  AppSummary app;
  app.id = "bench";
  app.path = root.string();
  auto model = std::make_unique<FilesTabModel>(nullptr, app);
  settle([&](auto done) { model->load(done); });
  return model;
}

void expandBig(FilesTabModel& model) {
  std::optional<FileExplorer::Entry> big;
  for (const auto& row : model.rows()) {
    if (row.entry.name == "big") big = row.entry;
  }
  if (big) model.toggleExpansion(*big);
}

std::vector<std::string> manyPaths(int count) {
  std::vector<std::string> paths;
  paths.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    paths.push_back("lib/feature" + std::to_string(i % 400) + "/src/" + (i % 7 == 0 ? "widget_" : "model_") +
                    std::to_string(i) + ".dart");
  }
  return paths;
}

void BM_FilterIndexBuild100k(benchmark::State& state) {
  const auto paths = manyPaths(100'000);
  for (auto _ : state) benchmark::DoNotOptimize(FileFilterIndex::fromPaths(paths, std::nullopt, "/p"));
}
BENCHMARK(BM_FilterIndexBuild100k)->Unit(benchmark::kMillisecond);

void BM_FilterMatch100k(benchmark::State& state) {
  const auto index = FileFilterIndex::fromPaths(manyPaths(100'000), std::nullopt, "/p");
  for (auto _ : state) benchmark::DoNotOptimize(FileFilterIndex::match(index, "widget_9", FileFilterIndex::resultLimit));
  state.counters["target_ms"] = 20.0;
}
BENCHMARK(BM_FilterMatch100k)->Unit(benchmark::kMillisecond);

void BM_ArrowKeyIn20kFolder(benchmark::State& state) {
  offscreenBenchApplication();
  const auto root = bigProject(20'000);
  auto model = loadedModel(root);
  expandBig(*model);
  while (!model->children().contains((root / "big").string())) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
  FileTreeView view(*model);
  view.resize(300, 700);
  view.show();
  QApplication::processEvents();
  model->setSelectedPath((root / "big").string());
  double worst = 0;
  double total = 0;
  for (auto _ : state) {
    const double start = threadCPUMilliseconds();
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(&view, &down);
    if (state.range(0) == 1) {
      // Every visible row drawn again, as when the list jumps by a page.
      view.viewport()->repaint();
    } else {
      // The frame the key asks for: what the view marked dirty, drawn and flushed.
      QApplication::sendPostedEvents(&view, QEvent::UpdateRequest);
    }
    const double spent = threadCPUMilliseconds() - start;
    worst = std::max(worst, spent);
    total += spent;
    state.PauseTiming();
    QApplication::processEvents();
    state.ResumeTiming();
  }
  // The GUI thread's own time: the pool's preview reads run beside it and are not counted.
  state.counters["mean_ms"] = total / static_cast<double>(state.iterations());
  state.counters["longest_ms"] = worst;
  state.counters["rows"] = static_cast<double>(model->rows().size());
  state.counters["target_ms"] = 16.0;
}
// 0: the rows the key changed are drawn; 1: the whole viewport is.
BENCHMARK(BM_ArrowKeyIn20kFolder)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(200);

void BM_RefreshUnchanged20kTree(benchmark::State& state) {
  offscreenBenchApplication();
  const auto root = bigProject(20'000);
  auto model = loadedModel(root);
  expandBig(*model);
  while (!model->children().contains((root / "big").string())) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
  settle([&](auto done) { model->reload(done); });
  const auto asked = model->ignoreQueries();
  for (auto _ : state) settle([&](auto done) { model->reload(done); });
  state.counters["ignoreQueriesDuringRefreshes"] = static_cast<double>(model->ignoreQueries() - asked);
}
BENCHMARK(BM_RefreshUnchanged20kTree)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_PreviewLargeFileGuiThreadShare(benchmark::State& state) {
  offscreenBenchApplication();
  const auto root = bigProject(20'000);
  auto model = loadedModel(root);
  const auto file = (root / "large.dart").string();
  double worst = 0;
  for (auto _ : state) {
    model->clearPreview();
    bool finished = false;
    double busiest = 0;
    double start = threadCPUMilliseconds();
    model->loadPreview(file, [&] { finished = true; });
    busiest = threadCPUMilliseconds() - start;
    while (!finished) {
      start = threadCPUMilliseconds();
      QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
      busiest = std::max(busiest, threadCPUMilliseconds() - start);
    }
    worst = std::max(worst, busiest);
  }
  state.counters["longestGuiStretch_ms"] = worst;
  state.counters["target_ms"] = 60.0;
}
BENCHMARK(BM_PreviewLargeFileGuiThreadShare)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
