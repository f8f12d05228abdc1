// Opening one app's detail screen over a booted 2,000-app portfolio, offscreen, up to the first
// painted frame of its header and the Overview's first section; and one tab switch committed.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>

#include "Tidewell/Window/Screens/AppDetail/AppDetailScreen.hpp"
#include "bench/WindowBenchServices.hpp"

namespace {

using namespace tw;
using tw::bench::BootedWindowServices;
using tw::bench::FirstPaint;

void BM_AppDetailOpenToFirstFrame2000Apps(benchmark::State& state) {
  BootedWindowServices services(2000);
  if (!services.ready()) {
    state.SkipWithError("the container did not boot");
    return;
  }
  while (!services.context().services->scan()) QApplication::processEvents(QEventLoop::AllEvents, 10);
  FirstPaint watcher;
  qApp->installEventFilter(&watcher);
  for (auto _ : state) {
    watcher.painted = false;
    auto screen = std::make_unique<AppDetailScreen>(services.context(), "app_101000");
    screen->resize(1100, 700);
    screen->show();
    while (!watcher.painted) QApplication::processEvents(QEventLoop::AllEvents, 5);
    state.PauseTiming();
    state.counters["overviewShown"] = screen->findChild<QWidget*>("overview-section-glance") != nullptr;
    screen.reset();
    QApplication::processEvents();
    state.ResumeTiming();
  }
  qApp->removeEventFilter(&watcher);
}
BENCHMARK(BM_AppDetailOpenToFirstFrame2000Apps)->Unit(benchmark::kMillisecond);

// The longest single stretch the GUI thread spends on a tab switch: the click's work, then the
// commit's; neither may pass 16 ms.
void BM_AppDetailTabSwitchLongestStep(benchmark::State& state) {
  BootedWindowServices services(2000);
  if (!services.ready()) {
    state.SkipWithError("the container did not boot");
    return;
  }
  while (!services.context().services->scan()) QApplication::processEvents(QEventLoop::AllEvents, 10);
  AppDetailScreen screen(services.context(), "app_101000");
  screen.resize(1100, 700);
  screen.show();
  QApplication::processEvents();
  const DetailTab tabs[] = {DetailTab::git, DetailTab::overview};
  int index = 0;
  double longest = 0;
  double longestClick = 0;
  double longestToOverview = 0;
  double longestToGit = 0;
  for (auto _ : state) {
    const DetailTab next = tabs[index++ % 2];
    QElapsedTimer click;
    click.start();
    screen.model().selectTab(next);
    QApplication::processEvents();
    longestClick = std::max(longestClick, click.nsecsElapsed() / 1e6);
    while (screen.model().tab() != next) {
      QElapsedTimer step;
      step.start();
      QApplication::processEvents(QEventLoop::AllEvents, 5);
      double& commit = next == DetailTab::overview ? longestToOverview : longestToGit;
      commit = std::max(commit, step.nsecsElapsed() / 1e6);
    }
  }
  longest = std::max({longestClick, longestToOverview, longestToGit});
  state.counters["longestStepMs"] = longest;
  state.counters["clickMs"] = longestClick;
  state.counters["commitOverviewMs"] = longestToOverview;
  state.counters["commitGitMs"] = longestToGit;
}
BENCHMARK(BM_AppDetailTabSwitchLongestStep)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
