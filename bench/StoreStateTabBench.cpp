// The Store tab opened from cache (target: within 100 ms): the tab made over cached Play and App
// Store Connect states of a busy app (50 reviews, 8 tracks, 30 builds, 30 versions), its first
// load run, and the panel built and laid out, offscreen.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QApplication>

#include <memory>

#include "Tidewell/Window/Screens/StoreState/StoreStateModel.hpp"
#include "Tidewell/Window/Screens/StoreState/StoreStateTab.hpp"

namespace {

using namespace tw;

QApplication& application() {
  static QApplication* app = [] {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "bench_StoreStateTab";
    static char* argv[] = {name, nullptr};
    return new QApplication(argc, argv);
  }();
  return *app;
}

PlayState busyPlay(Instant now) {
  PlayState state;
  state.pkg = "com.example.busy";
  state.fetchedAt = now - std::chrono::minutes(3);
  state.cachedFromDisk = true;
  for (const char* name : {"internal", "alpha", "beta", "production", "qa", "dogfood", "staff", "canary"}) {
    state.tracks.push_back({name, {{{100, 101}, std::string("inProgress"), 0.2,
                                    {{std::string("en-US"), std::string("Bug fixes and a faster start\nmore")}}}}});
  }
  for (int i = 0; i < 50; ++i) {
    state.reviews.push_back({"review-" + std::to_string(i), std::string("Reviewer ") + std::to_string(i), i % 6,
                             std::string("The tide tables are right on time, but the widget could refresh more often "
                                         "when the phone wakes up."),
                             now - std::chrono::hours(i), i % 3 == 0 ? std::optional<std::string>("Thanks!") : std::nullopt});
  }
  return state;
}

IosStoreState busyIos(Instant now) {
  IosStoreState state;
  state.bundleId = "com.example.busy";
  state.appId = "1234";
  state.fetchedAt = now - std::chrono::minutes(3);
  for (int i = 0; i < 30; ++i) {
    TestFlightBuild build;
    build.buildId = "b" + std::to_string(i);
    build.buildNumber = std::to_string(100 + i);
    build.processingState = "VALID";
    build.uploadedDate = now - std::chrono::hours(24 * i);
    state.testflightBuilds.push_back(build);
    AppStoreVersion version;
    version.versionId = "v" + std::to_string(i);
    version.versionString = "1." + std::to_string(i);
    version.appStoreState = "READY_FOR_SALE";
    state.appStoreVersions.push_back(version);
  }
  state.screenshotOrder = std::map<std::string, bool>{{"APP_IPHONE_67", true}, {"APP_IPAD_PRO_3GEN_129", false}};
  return state;
}

std::unique_ptr<StoreStateModel> cachedModel(Platform platform) {
  const Instant now = std::chrono::system_clock::now();
  StoreStateModel::Deps deps;
  deps.playCached = [now](const std::string&) -> std::optional<PlayState> { return busyPlay(now); };
  deps.serviceAccountAvailable = [] { return true; };
  deps.ascCached = [now](const std::string&) -> std::optional<IosStoreState> { return busyIos(now); };
  deps.ascKeyPresent = [] { return true; };
  deps.refresh = [](const AppSummary&, const std::filesystem::path&, Platform platform, bool, bool) {
    StoreStateRefreshFlow::Outcome outcome;
    outcome.platform = platform;
    outcome.debounced = true;
    return outcome;
  };
  deps.settings = [] { return TWConfig::StoreState(); };
  deps.now = [now] { return now; };
  deps.offGui = [](std::function<std::function<void()>(std::stop_token)> work) {
    if (auto continuation = work(std::stop_token())) continuation();
  };
  AppSummary app;
  app.id = "busy";
  app.name = "Busy";
  app.path = "/projects/busy";
  app.androidApplicationId = "com.example.busy";
  app.iosBundleId = "com.example.busy";
  return std::make_unique<StoreStateModel>(std::move(deps), app, platform);
}

void OpenFromCache(benchmark::State& state) {
  application();
  const Platform platform = state.range(0) == 0 ? Platform::android : Platform::ios;
  for (auto _ : state) {
    auto model = cachedModel(platform);
    AppSummary app = model->initialApp();
    StoreStateTab tab(WindowContext{}, app, platform, std::move(model));
    tab.resize(1200, 900);
    tab.show();
    QApplication::processEvents();
    QApplication::processEvents();
    benchmark::DoNotOptimize(tab.panel());
  }
}
BENCHMARK(OpenFromCache)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
