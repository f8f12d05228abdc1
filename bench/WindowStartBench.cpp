// The window from its construction to its first painted frame over a booted 200-app portfolio,
// offscreen: the root view, the sidebar with every app row, the status bar and the menus.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <spdlog/spdlog.h>

#include "Platform/UserDefaults.hpp"
#include "TWCore/ErrorJournal.hpp"
#include "Tidewell/Container/AppServices.hpp"
#include "Tidewell/Window/Shell/MainQueueBridge.hpp"
#include "Tidewell/Window/Shell/MainWindow.hpp"
#include "bench/WindowBenchServices.hpp"
#include "Tidewell/Window/Shell/NavigationModel.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Kit/ToastCenter.hpp"

namespace fs = std::filesystem;

namespace {

using namespace tw;

using tw::bench::BootedWindowServices;
using tw::bench::FirstPaint;

void BM_WindowStartToFirstFrame200Apps(benchmark::State& state) {
  BootedWindowServices services(200);
  if (!services.ready()) {
    state.SkipWithError("the container did not boot");
    return;
  }
  FirstPaint watcher;
  qApp->installEventFilter(&watcher);
  for (auto _ : state) {
    watcher.painted = false;
    auto window = std::make_unique<MainWindow>(services.context());
    window->resize(1100, 700);
    window->show();
    while (!watcher.painted) QApplication::processEvents(QEventLoop::AllEvents, 5);
    state.PauseTiming();
    int rows = 0;
    for (auto* widget : window->findChildren<QWidget*>()) rows += widget->objectName().startsWith(QStringLiteral("sidebar-app-"));
    state.counters["sidebarAppRows"] = rows;
    window.reset();
    QApplication::processEvents();
    state.ResumeTiming();
  }
  qApp->removeEventFilter(&watcher);
}
BENCHMARK(BM_WindowStartToFirstFrame200Apps)->Unit(benchmark::kMillisecond);

}  // namespace
