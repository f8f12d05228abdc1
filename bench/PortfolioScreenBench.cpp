// The portfolio screen over 2,000 apps, offscreen: the first painted frame after the scan
// arrives, a key press in the search, and how many widgets the grid and the table take.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QApplication>
#include <QListView>
#include <QPushButton>
#include <QTableView>

#include <memory>
#include <string>

#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Screens/Portfolio/PortfolioGlances.hpp"
#include "Tidewell/Window/Screens/Portfolio/PortfolioModel.hpp"
#include "Tidewell/Window/Screens/Portfolio/PortfolioScreen.hpp"

namespace {

using namespace tw;

QApplication& offscreenBenchApplication() {
  static QApplication* application = [] {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "bench_PortfolioScreen";
    static char* argv[] = {name, nullptr};
    auto* created = new QApplication(argc, argv);
    created->setStyleSheet(Theme::applicationStyleSheet());
    return created;
  }();
  return *application;
}

PortfolioModel::Inputs portfolioOf(int count) {
  PortfolioModel::Inputs inputs;
  inputs.scan = ScanResult{};
  inputs.config = TWConfig();
  inputs.config->portfolioRoots.emplace_back("/bench/apps", std::string("Apps"));
  for (int index = 0; index < count; ++index) {
    AppSummary app;
    app.id = "app_" + std::to_string(index);
    app.name = "Bench App " + std::to_string(index);
    app.path = "/bench/apps/" + app.id;
    app.androidApplicationId = "com.bench.app" + std::to_string(index);
    app.glyph = "B";
    app.iconTint = "#4a7bd0";
    app.platforms = {Platform::android, Platform::ios};
    app.versionLocal = "1.0.0+" + std::to_string(index);
    app.versionName = "1.0.0";
    app.buildNumber = index;
    app.track = Track::beta;
    app.iosTrack = IosTrack::live;
    inputs.scan->apps.push_back(std::move(app));
  }
  return inputs;
}

std::unique_ptr<PortfolioScreen> makeScreen() {
  offscreenBenchApplication();
  auto screen = std::make_unique<PortfolioScreen>(WindowContext{});
  screen->resize(1200, 800);
  screen->show();
  QApplication::processEvents();
  return screen;
}

void BM_PortfolioFirstPaintAfterScan(benchmark::State& state) {
  const auto inputs = portfolioOf(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    auto screen = makeScreen();
    state.ResumeTiming();
    screen->model().setInputs(inputs);
    screen->repaint();
    QApplication::processEvents();
    state.PauseTiming();
    screen.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_PortfolioFirstPaintAfterScan)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_PortfolioSearchKeyPress(benchmark::State& state) {
  auto screen = makeScreen();
  screen->model().setInputs(portfolioOf(2000));
  QApplication::processEvents();
  const std::string queries[] = {"app_1", "app_12", "app_1", "bench"};
  std::size_t next = 0;
  for (auto _ : state) {
    screen->model().setFilter(queries[next++ % 4]);
    screen->repaint();
  }
}
BENCHMARK(BM_PortfolioSearchKeyPress)->Unit(benchmark::kMillisecond);

// The same key presses without the repaint: filtering and the views' bookkeeping alone.
void BM_PortfolioSearchFilterOnly(benchmark::State& state) {
  auto screen = makeScreen();
  screen->model().setInputs(portfolioOf(2000));
  QApplication::processEvents();
  const std::string queries[] = {"app_1", "app_12", "app_1", "bench"};
  std::size_t next = 0;
  for (auto _ : state) screen->model().setFilter(queries[next++ % 4]);
}
BENCHMARK(BM_PortfolioSearchFilterOnly)->Unit(benchmark::kMillisecond);

void BM_PortfolioWidgetsAndReads(benchmark::State& state) {
  auto screen = makeScreen();
  screen->model().setInputs(portfolioOf(2000));
  QApplication::processEvents();
  std::size_t grid = 0;
  std::size_t table = 0;
  for (auto _ : state) {
    screen->model().setLayout(PortfolioLayout::grid);
    screen->repaint();
    grid = static_cast<std::size_t>(screen->findChildren<QWidget*>().size());
    screen->model().setLayout(PortfolioLayout::table);
    screen->repaint();
    table = static_cast<std::size_t>(screen->findChildren<QWidget*>().size());
  }
  state.counters["grid_widgets"] = static_cast<double>(grid);
  state.counters["table_widgets"] = static_cast<double>(table);
}
BENCHMARK(BM_PortfolioWidgetsAndReads)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
