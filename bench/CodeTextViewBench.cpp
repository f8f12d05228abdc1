// The code view over a 1.5 MB file with CR LF breaks: what the worker spends preparing it
// (normalising, counting lines, building the styled text), and what the GUI thread spends
// showing it: applying the text with 20,000 find hits and painting the first screen (target:
// no stretch of GUI-thread work over 60 ms).
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <time.h>

#include <QApplication>
#include <QString>

#include <vector>

#include "Tidewell/Window/Kit/CodeText/CodeLineNumberRuler.hpp"
#include "Tidewell/Window/Kit/CodeText/GitCodeTextView.hpp"
#include "Tidewell/Window/Kit/CodeText/PreparedCodeText.hpp"

namespace {

using namespace tw;

QApplication& offscreenBenchApplication() {
  static QApplication* application = [] {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "bench_CodeTextView";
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

QString largeSource() {
  QString source;
  const QString line = QStringLiteral("    final value = compute(index, \"some text\", weight * 3); // note\r\n");
  while (source.size() < 1'500'000) source += line;
  return source;
}

std::vector<TextRange> hits(const QString& text, const QString& word) {
  std::vector<TextRange> ranges;
  for (qsizetype at = text.indexOf(word); at >= 0; at = text.indexOf(word, at + 1))
    ranges.push_back({static_cast<int>(at), static_cast<int>(word.size())});
  return ranges;
}

void BM_PrepareLargeFileOnWorker(benchmark::State& state) {
  offscreenBenchApplication();
  const QString source = largeSource();
  for (auto _ : state) benchmark::DoNotOptimize(prepareCodeText(source));
  state.counters["bytes"] = static_cast<double>(source.size());
}
BENCHMARK(BM_PrepareLargeFileOnWorker)->Unit(benchmark::kMillisecond);

void BM_ShowLargeFileOnGuiThread(benchmark::State& state) {
  offscreenBenchApplication();
  const QString source = largeSource();
  double worst = 0;
  double total = 0;
  std::int64_t shows = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const PreparedCodeText prepared = prepareCodeText(source);
    const std::vector<TextRange> matches = hits(prepared.text, QStringLiteral("weight"));
    GitCodeTextView view(GitCodeTextView::Inputs{.showLineNumbers = true});
    view.resize(900, 700);
    view.show();
    QApplication::processEvents();
    state.ResumeTiming();

    const double start = threadCPUMilliseconds();
    view.apply(GitCodeTextView::Inputs{.attributed = prepared.attributed, .version = 1, .showLineNumbers = true,
                                       .lineStarts = prepared.lineStarts, .findMatches = matches, .findVersion = 1});
    const double applied = threadCPUMilliseconds();
    view.viewport()->repaint();
    view.ruler()->repaint();
    const double painted = threadCPUMilliseconds();
    worst = std::max({worst, applied - start, painted - applied});
    total += painted - start;
    ++shows;
  }
  state.counters["longestStretch_ms"] = worst;
  state.counters["applyAndPaintCPU_ms"] = total / static_cast<double>(shows);
  state.counters["target_ms"] = 60.0;
}
BENCHMARK(BM_ShowLargeFileOnGuiThread)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
