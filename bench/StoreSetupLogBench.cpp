// A chatty provisioning run and a chatty Ship-to-iOS stage, offscreen: 10,000 lines a second for
// 5 s from a worker thread into the Firebase sheet's run pane and into the Ship-to-iOS sheet, each
// line handed to the GUI thread on its own, as the runners do. Reports the longest gap between two
// ticks of a 5 ms heartbeat on the GUI thread, the number of gaps over 16 ms (a missed frame), the
// longest single event, and the lines the model holds at the end.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "Tidewell/Window/Screens/StoreSetup/FirebaseModalModel.hpp"
#include "Tidewell/Window/Screens/StoreSetup/FirebaseModalView.hpp"
#include "Tidewell/Window/Screens/StoreSetup/ShipToIosModal.hpp"

namespace {

using namespace tw;
using Clock = std::chrono::steady_clock;

// Times every event the GUI thread delivers.
class TimedApplication final : public QApplication {
 public:
  using QApplication::QApplication;
  bool notify(QObject* receiver, QEvent* event) override {
    QElapsedTimer timer;
    timer.start();
    const int type = event->type();
    const char* name = receiver->metaObject()->className();
    const bool result = QApplication::notify(receiver, event);
    const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    if (ms > longestEventMs) {
      longestEventMs = ms;
      longestEventType = type;
      longestEventReceiver = name;
    }
    return result;
  }
  double longestEventMs = 0;
  int longestEventType = 0;
  std::string longestEventReceiver;
};

TimedApplication& offscreenBenchApplication() {
  static TimedApplication* application = [] {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "bench_StoreSetupLog";
    static char* argv[] = {name, nullptr};
    return new TimedApplication(argc, argv);
  }();
  return *application;
}

constexpr int rate = 10'000;
constexpr int seconds = 5;

// `rate` lines a second for `seconds`, paced in 1 ms steps.
void produce(const std::function<void(std::string)>& emit) {
  const int perStep = rate / 1000;
  const auto start = Clock::now();
  long line = 0;
  for (int step = 0; step < seconds * 1000; ++step) {
    std::this_thread::sleep_until(start + std::chrono::milliseconds(step));
    for (int i = 0; i < perStep; ++i, ++line)
      emit("✔ [" + std::to_string(line) + "] flutterfire: wrote lib/firebase_options.dart, registered the app — ok");
  }
}

// Lets the first layout and paint of a sheet happen before anything is measured.
void settleFirstPaint(QApplication& application) {
  const auto until = Clock::now() + std::chrono::milliseconds(500);
  while (Clock::now() < until) application.processEvents(QEventLoop::AllEvents, 5);
}

void toMain(std::function<void()> task) { QMetaObject::invokeMethod(qApp, std::move(task), Qt::QueuedConnection); }

// The GUI thread's heartbeat while `running` holds: the longest gap and the gaps over 16 ms.
struct Heartbeat {
  double longestMs = 0;
  long over16Ms = 0;
  QElapsedTimer since;
  QTimer timer;
  Heartbeat() {
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, [this] {
      const double gap = static_cast<double>(since.nsecsElapsed()) / 1e6;
      longestMs = std::max(longestMs, gap);
      over16Ms += gap > 16 ? 1 : 0;
      since.restart();
    });
    since.start();
    timer.start(5);
  }
};

void report(benchmark::State& state, const Heartbeat& beat, TimedApplication& application, std::size_t lines) {
  state.counters["gui_stall_max_ms"] = beat.longestMs;
  state.counters["frames_over_16ms"] = static_cast<double>(beat.over16Ms);
  state.counters["event_max_ms"] = application.longestEventMs;
  state.counters["event_max_type"] = application.longestEventType;
  state.SetLabel("longest event to " + application.longestEventReceiver);
  state.counters["lines_in_model"] = static_cast<double>(lines);
}

void BM_FirebaseRunLogTakes10kLinesPerSecond(benchmark::State& state) {
  auto& application = offscreenBenchApplication();
  for (auto _ : state) {
    std::atomic<bool> produced{false};
    FirebaseModalBackend backend;
    backend.appState = [](const std::filesystem::path&) {
      FirebaseStateResponse state;
      state.platforms = {"android"};
      return state;
    };
    backend.cliStatus = [] { return FirebaseCliStatus{}; };
    backend.listProjects = [] { return FirebaseProjectsResponse{}; };
    backend.listAnalyticsAccounts = [] { return AnalyticsAccountsResponse{}; };
    backend.deployRunning = [](const std::string&, const std::string&) { return false; };
    backend.withTreeLane = [](const std::string&, std::chrono::milliseconds, const std::function<void()>& body,
                              std::stop_token) { body(); };
    backend.provision = [&](const FlutterfireRunner::Request&, const FirebaseModalBackend::Emit& emit, std::stop_token) {
      produce([&](std::string line) { emit(JobEvent::log(JobEvent::Stream::stdOut, std::move(line))); });
      emit(JobEvent::done(0));
      produced = true;
    };
    backend.toast = [](ToastTone, const std::string&, const std::optional<std::string>&) {};
    std::vector<std::jthread> workers;
    backend.background = [&](std::function<void(std::stop_token)> work) {
      workers.emplace_back([work = std::move(work)](std::stop_token stop) { work(stop); });
    };
    backend.toMain = toMain;
    AppSummary app;
    app.id = "bench";
    app.path = "/tmp";
    app.name = "Bench";
    auto model = FirebaseModalModel::make(backend, app);
    FirebaseModalView sheet(model, {}, [] {});
    sheet.show();
    while (!model->projects()) application.processEvents(QEventLoop::AllEvents, 5);
    model->provision("bench-project", false);
    settleFirstPaint(application);  // the run page's first paint; the producer has begun
    application.longestEventMs = 0;
    Heartbeat beat;
    while (model->running() || !produced) application.processEvents(QEventLoop::AllEvents, 5);
    for (auto& worker : workers) worker.join();
    report(state, beat, application, model->runLog().size());
  }
}
BENCHMARK(BM_FirebaseRunLogTakes10kLinesPerSecond)->Iterations(1)->Unit(benchmark::kSecond);

void BM_ShipLogTakes10kLinesPerSecond(benchmark::State& state) {
  auto& application = offscreenBenchApplication();
  for (auto _ : state) {
    ShipToIosBackend backend;
    std::vector<std::jthread> workers;
    backend.makeStages = [](const AppSummary&, const std::string& lane, std::function<void(const std::string&)> log,
                            std::function<void(const std::string&)>) {
      ShipToIosBackend::Stages stages;
      stages.lane = lane;
      auto wired = std::make_shared<std::atomic<bool>>(false);
      stages.audit = [wired] {
        IosShipAudit::Readiness readiness;
        readiness.canRun = true;
        for (auto stage : IosShipAudit::allStages())
          readiness.stages.push_back({stage,
                                      stage == IosShipAudit::Stage::wiring && !*wired ? IosShipAudit::Status::autoRun
                                                                                      : IosShipAudit::Status::done,
                                      "", std::nullopt});
        return readiness;
      };
      stages.execute = [log, wired](IosShipAudit::Stage, const IosShipAudit::Readiness&, std::stop_token) {
        produce([&](std::string line) { log(line); });
        *wired = true;
      };
      stages.forgetMissingAscApp = [] {};
      return stages;
    };
    backend.runs = std::make_shared<ShipIosRunGuard>();
    backend.toast = [](ToastTone, const std::string&, const std::optional<std::string>&) {};
    backend.background = [&](std::function<void(std::stop_token)> work) {
      workers.emplace_back([work = std::move(work)](std::stop_token stop) { work(stop); });
    };
    backend.toMain = toMain;
    AppSummary app;
    app.id = "bench";
    app.path = "/tmp";
    app.name = "Bench";
    auto model = ShipToIosModel::make(backend, app);
    ShipToIosModal sheet(model, {}, [] {});
    sheet.show();
    while (model->auditing()) application.processEvents(QEventLoop::AllEvents, 5);
    settleFirstPaint(application);
    application.longestEventMs = 0;
    Heartbeat beat;
    model->runPipeline();
    while (model->running()) application.processEvents(QEventLoop::AllEvents, 5);
    for (auto& worker : workers) worker.join();
    report(state, beat, application, model->runLog().size());
  }
}
BENCHMARK(BM_ShipLogTakes10kLinesPerSecond)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
