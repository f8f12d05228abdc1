// A chatty job through the live log, offscreen: 10,000 lines a second for 10 s from a worker
// thread into the job engine, followed by the job log model and shown by the job console. Reports
// the longest flush (the model's batch moved into the console's text; wall and CPU time), the
// longest stall of the GUI thread, and the resident memory at the start, after 2 s and at the end
// (the cap of 4,000 lines keeps it flat).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include <time.h>
#include <unistd.h>

#include "TWExecution/JobManager.hpp"
#include "Tidewell/Window/Kit/Console/JobConsoleView.hpp"
#include "Tidewell/Window/Kit/JobLogModel.hpp"

namespace {

using namespace tw;
using Clock = std::chrono::steady_clock;

// Times every event the GUI thread delivers, to name what a stall was.
class TimedApplication final : public QApplication {
 public:
  using QApplication::QApplication;
  bool notify(QObject* receiver, QEvent* event) override {
    QElapsedTimer timer;
    timer.start();
    const int type = event->type();
    const bool result = QApplication::notify(receiver, event);
    const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    if (ms > longestEventMs) {
      longestEventMs = ms;
      longestEventType = type;
    }
    return result;
  }
  double longestEventMs = 0;
  int longestEventType = 0;
};

TimedApplication& offscreenBenchApplication() {
  static TimedApplication* application = [] {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "bench_JobConsole";
    static char* argv[] = {name, nullptr};
    return new TimedApplication(argc, argv);
  }();
  return *application;
}

double residentMegabytes() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0;
  long resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// The calling thread's own CPU time: a flush's cost without the waits of a busy machine.
double threadCpuMs() {
  timespec now{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

WindowScheduler timerScheduler(QObject* context) {
  return [context](std::chrono::milliseconds delay, std::function<void()> task) {
    QTimer::singleShot(delay, context, std::move(task));
  };
}

// `rate` lines a second for `seconds`, paced in 1 ms steps, then the job's end.
void produce(JobManager& jobs, const std::string& jobID, int rate, int seconds) {
  const int perStep = rate / 1000;
  const auto start = Clock::now();
  long line = 0;
  for (int step = 0; step < seconds * 1000; ++step) {
    std::this_thread::sleep_until(start + std::chrono::milliseconds(step));
    for (int i = 0; i < perStep; ++i, ++line) {
      const auto stream = line % 7 == 0 ? JobEvent::Stream::stdErr : JobEvent::Stream::stdOut;
      jobs.append(jobID, JobEvent::log(stream, "I/flutter (12345): [" + std::to_string(line) +
                                                   "] rendered the widget tree in 4.2 ms, cache hit 97% — ok"));
    }
  }
  jobs.append(jobID, JobEvent::done(0));
}

void BM_ConsoleFollows10kLinesPerSecondFor10s(benchmark::State& state) {
  auto& application = offscreenBenchApplication();
  constexpr int rate = 10'000;
  constexpr int seconds = 10;
  for (auto _ : state) {
    auto jobs = std::make_shared<JobManager>();
    const auto job = jobs->create("run");
    JobConsoleView console;
    console.resize(900, 520);
    console.show();
    QObject context;
    JobLogModel model(jobs, job.id, timerScheduler(&context));

    double longestFlushMs = 0;
    double totalFlushMs = 0;
    double longestFlushCpuMs = 0;
    long flushes = 0;
    long flushesOver50Ms = 0;
    model.onChange = [&](JobLogModel::Property property) {
      if (property != JobLogModel::Property::lines) return;
      QElapsedTimer timer;
      timer.start();
      const double cpuBefore = threadCpuMs();
      console.setLines(model.lines());
      const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
      longestFlushCpuMs = std::max(longestFlushCpuMs, threadCpuMs() - cpuBefore);
      longestFlushMs = std::max(longestFlushMs, ms);
      totalFlushMs += ms;
      flushesOver50Ms += ms > 50 ? 1 : 0;
      ++flushes;
    };
    // The GUI thread's heartbeat: the longest gap between two ticks of a 5 ms timer.
    double longestStallMs = 0;
    long stallsOver50Ms = 0;
    QElapsedTimer sinceTick;
    sinceTick.start();
    QTimer heartbeat;
    heartbeat.setTimerType(Qt::PreciseTimer);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
      const double gap = static_cast<double>(sinceTick.nsecsElapsed()) / 1e6;
      longestStallMs = std::max(longestStallMs, gap);
      stallsOver50Ms += gap > 50 ? 1 : 0;
      sinceTick.restart();
    });
    while (jobs->subscriberCount(job.id) == 0) application.processEvents(QEventLoop::AllEvents, 5);
    heartbeat.start(5);

    const double residentAtStart = residentMegabytes();
    double residentAt2s = 0;
    std::thread producer([&] { produce(*jobs, job.id, rate, seconds); });
    const auto started = Clock::now();
    while (!model.done()) {
      application.processEvents(QEventLoop::AllEvents, 5);
      if (residentAt2s == 0 && Clock::now() - started >= std::chrono::seconds(2)) residentAt2s = residentMegabytes();
    }
    producer.join();
    heartbeat.stop();
    const double residentAtEnd = residentMegabytes();

    state.counters["lines_kept"] = static_cast<double>(model.lines().size());
    state.counters["flushes"] = static_cast<double>(flushes);
    state.counters["flush_max_ms"] = longestFlushMs;
    state.counters["flush_max_cpu_ms"] = longestFlushCpuMs;
    state.counters["flush_mean_ms"] = flushes ? totalFlushMs / static_cast<double>(flushes) : 0;
    state.counters["gui_stall_max_ms"] = longestStallMs;
    state.counters["gui_stalls_over_50ms"] = static_cast<double>(stallsOver50Ms);
    state.counters["flushes_over_50ms"] = static_cast<double>(flushesOver50Ms);
    state.counters["event_max_ms"] = application.longestEventMs;
    state.counters["event_max_type"] = application.longestEventType;
    state.counters["rss_start_MB"] = residentAtStart;
    state.counters["rss_2s_MB"] = residentAt2s;
    state.counters["rss_end_MB"] = residentAtEnd;
  }
}
BENCHMARK(BM_ConsoleFollows10kLinesPerSecondFor10s)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
