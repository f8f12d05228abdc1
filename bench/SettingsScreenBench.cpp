// The Settings page over a booted container, offscreen: from its construction to its first
// painted frame (target 100 ms), and until the staged reveal has drawn every section, the reveal
// ticks included (target 300 ms).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>

#include <memory>

#include "Tidewell/Window/Screens/Settings/SettingsPageModel.hpp"
#include "Tidewell/Window/Screens/Settings/SettingsScreen.hpp"
#include "bench/WindowBenchServices.hpp"

namespace {

using namespace tw;
using tw::bench::BootedWindowServices;
using tw::bench::FirstPaint;

void BM_SettingsFirstPaint(benchmark::State& state) {
  BootedWindowServices services(20);
  if (!services.ready()) {
    state.SkipWithError("the container did not boot");
    return;
  }
  FirstPaint watcher;
  qApp->installEventFilter(&watcher);
  for (auto _ : state) {
    watcher.painted = false;
    auto screen = std::make_unique<SettingsScreen>(services.context());
    screen->resize(1000, 700);
    screen->show();
    while (!watcher.painted) QApplication::processEvents(QEventLoop::AllEvents, 5);
    state.PauseTiming();
    screen.reset();
    QApplication::processEvents();
    state.ResumeTiming();
  }
  qApp->removeEventFilter(&watcher);
}
BENCHMARK(BM_SettingsFirstPaint)->Unit(benchmark::kMillisecond);

void BM_SettingsAllSectionsDrawn(benchmark::State& state) {
  BootedWindowServices services(20);
  if (!services.ready()) {
    state.SkipWithError("the container did not boot");
    return;
  }
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    auto screen = std::make_unique<SettingsScreen>(services.context());
    screen->resize(1000, 700);
    screen->show();
    while (screen->page().stage() < SettingsPageModel::lastStage) QApplication::processEvents(QEventLoop::AllEvents, 5);
    QApplication::processEvents();
    state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
    screen.reset();
    QApplication::processEvents();
  }
}
BENCHMARK(BM_SettingsAllSectionsDrawn)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
