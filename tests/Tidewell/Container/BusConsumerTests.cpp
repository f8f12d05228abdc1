// The event-bus consumer and the config.json watch on a booted container, with debounce waits
// the test lets end.
#include <condition_variable>
#include <thread>

#include "ContainerFixture.hpp"
#include "agent-protocol/catalogue/CommandCatalog.hpp"

namespace tw::testing {
namespace {

using namespace std::chrono_literals;

// Debounce waits that end only when the test releases them (or a newer request stops them).
class HeldSleeps {
 public:
  DebouncedTask::Sleep sleep() {
    return [this](double seconds, std::stop_token stop) {
      std::unique_lock lock(mutex_);
      const std::size_t ticket = begun_++;
      seconds_.push_back(seconds);
      changed_.notify_all();
      const bool released = changed_.wait(lock, stop, [&] { return releasedBelow_ > ticket; });
      if (!released) ++stopped_;
      return released;
    };
  }
  void releaseAll() {
    std::lock_guard lock(mutex_);
    releasedBelow_ = begun_;
    changed_.notify_all();
  }
  bool waitForBegun(std::size_t count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 30s, [&] { return begun_ >= count; });
  }
  std::size_t begun() {
    std::lock_guard lock(mutex_);
    return begun_;
  }
  std::size_t stopped() {
    std::lock_guard lock(mutex_);
    return stopped_;
  }
  std::vector<double> seconds() {
    std::lock_guard lock(mutex_);
    return seconds_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable_any changed_;
  std::size_t begun_ = 0, releasedBelow_ = 0, stopped_ = 0;
  std::vector<double> seconds_;
};

class BusConsumerTest : public ContainerTest {
 protected:
  void SetUp() override {
    ContainerTest::SetUp();
    customize_ = [this](AppServices::Environment& environment) { environment.debounceSleep = sleeps.sleep(); };
  }

  AppServices& bootWithApps() {
    portfolio_ = writePortfolioConfig();
    writeFile(portfolio_ / "tide_chart" / "pubspec.yaml", "name: tide_chart\nversion: 1.0.0+1\n");
    fs::create_directories(portfolio_ / "tide_chart" / "android");
    AppServices& services = make();
    services.boot();
    EXPECT_EQ(services.phase(), AppServices::Phase::ready());
    services.notifications->addObserver(InProcessNotifications::aggregatorSnapshotUpdated,
                                        [this](const InProcessNotifications::UserInfo& info) {
                                          std::lock_guard lock(mutex_);
                                          snapshotTypes_.push_back(info.at("type"));
                                          heardChanged_.notify_all();
                                        });
    services.addObserver([this](AppServices::Property property) {
      std::lock_guard lock(mutex_);
      heard_.push_back(property);
    });
    return services;
  }

  // Waits until the consumer has applied every event published before: events are applied in
  // arrival order, and this last one is heard.
  void settle() {
    const std::string marker = "marker-" + std::to_string(++markers_);
    services_->bus->publish(TWEvent::AggregatorSnapshotUpdated{marker, "now"});
    std::unique_lock lock(mutex_);
    ASSERT_TRUE(heardChanged_.wait_for(lock, 30s, [&] {
      return std::find(snapshotTypes_.begin(), snapshotTypes_.end(), marker) != snapshotTypes_.end();
    }));
  }
  std::size_t heardCount(AppServices::Property property) {
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(std::count(heard_.begin(), heard_.end(), property));
  }
  void forgetHeard() {
    std::lock_guard lock(mutex_);
    heard_.clear();
  }
  std::string versionOf(const std::string& appId) {
    const std::optional<ScanResult> scan = services_->scan();
    for (const auto& app : scan->apps)
      if (app.id == appId) return app.versionLocal;
    return "";
  }
  static bool eventually(const std::function<bool()>& condition) {
    for (int i = 0; i < 3000 && !condition(); ++i) std::this_thread::sleep_for(10ms);
    return condition();
  }

  HeldSleeps sleeps;
  fs::path portfolio_;
  std::mutex mutex_;
  std::condition_variable heardChanged_;
  std::vector<std::string> snapshotTypes_;
  std::vector<AppServices::Property> heard_;
  int markers_ = 0;
};

TEST_F(BusConsumerTest, FileEventsOfAppsCoalesceIntoOneReadOfThoseApps) {
  AppServices& services = bootWithApps();
  writeFile(portfolio_ / "weather_now" / "pubspec.yaml", "name: weather_now\nversion: 2.10.0+15\n");
  writeFile(portfolio_ / "tide_chart" / "pubspec.yaml", "name: tide_chart\nversion: 3.0.0+700\n");
  forgetHeard();
  const std::size_t before = sleeps.begun();
  for (const char* app : {"weather_now", "tide_chart", "weather_now"})
    services.bus->publish(TWEvent::File{FileEventKind::pubspec, std::string(app), "pubspec.yaml", FileChange::modified});
  settle();
  ASSERT_TRUE(sleeps.waitForBegun(before + 3));
  // Other waits (the config check's) may begin meanwhile: wait for the three rescan waits, each
  // request cancelling the wait before it.
  const auto rescanWaits = [&] {
    const std::vector<double> waits = sleeps.seconds();
    return std::count(waits.begin(), waits.end(), 0.3);
  };
  EXPECT_TRUE(eventually([&] { return rescanWaits() >= 3 && sleeps.stopped() >= 2u; }))
      << rescanWaits() << " rescan waits, " << sleeps.stopped() << " stopped";
  EXPECT_EQ(versionOf("weather_now"), "1.2.3+4");

  // The file watch may add its own requests for these apps meanwhile: every wait is let end.
  ASSERT_TRUE(eventually([&] {
    sleeps.releaseAll();
    return versionOf("weather_now") == "2.10.0+15" && versionOf("tide_chart") == "3.0.0+700";
  }));
  EXPECT_EQ(heardCount(AppServices::Property::isScanning), 0u);  // only the named apps were read
}

TEST_F(BusConsumerTest, AnEventWithoutAnAppOrAScannerWithoutAnEarlierResultMeansAFullRescan) {
  AppServices& services = bootWithApps();
  for (bool withoutApp : {true, false}) {
    SCOPED_TRACE(withoutApp);
    forgetHeard();
    services.bus->publish(TWEvent::File{FileEventKind::pubspec, std::string("weather_now"), "p", FileChange::modified});
    if (withoutApp) {
      services.bus->publish(TWEvent::File{FileEventKind::pubspec, std::nullopt, "p", FileChange::modified});
    } else {
      services.scanner->invalidate();
    }
    settle();
    EXPECT_TRUE(eventually([&] {
      sleeps.releaseAll();
      return heardCount(AppServices::Property::isScanning) >= 2;
    }));
  }
}

TEST_F(BusConsumerTest, OutsideDeploysAndDestructiveAgentToolsShowToasts) {
  AppServices& services = bootWithApps();
  const std::string destructive = CommandCatalog::destructiveToolNames().front();
  const std::size_t before = toasts_->all().size();
  services.bus->publish(TWEvent::DeployStarted{"weather_now", "android", "j1", "gui"});
  services.bus->publish(TWEvent::DeployStarted{"weather_now", "android", "j2", "cli"});
  services.bus->publish(TWEvent::AgentMutation{"metadata", std::string("weather_now"), "cli", "portfolio_list"});
  services.bus->publish(TWEvent::AgentMutation{"metadata", std::string("weather_now"), "cli", "no_such_tool"});
  services.bus->publish(TWEvent::AgentMutation{"roots", std::nullopt, "cli", destructive});
  services.bus->publish(TWEvent::AgentMutation{"app", std::string("weather_now"), "cli", destructive});
  settle();
  const auto shown = toasts_->all();
  ASSERT_EQ(shown.size(), before + 3);
  EXPECT_EQ(shown[before], std::make_tuple(ToastTone::info, std::string("Deploy of weather_now (android) started by CLI"),
                                           std::string()));
  EXPECT_EQ(shown[before + 1], std::make_tuple(ToastTone::warn, destructive + " by CLI", std::string("roots")));
  EXPECT_EQ(std::get<2>(shown[before + 2]), "weather_now \u00b7 app");
}

TEST_F(BusConsumerTest, DeviceRunAndStoreStateChangesAreQueuedForTheTabsInOrder) {
  AppServices& services = bootWithApps();
  const RunDeviceHint pixel{"emulator-5554", "Pixel", RunDeviceHint::Platform::android, true};
  // Two hot-plugs before the window's next turn: both reach it, not only the latest.
  services.bus->publish(TWEvent::RunDeviceChanged{{pixel}, {}});
  services.bus->publish(TWEvent::RunDeviceChanged{{}, {"emulator-5554"}});
  services.bus->publish(TWEvent::RunStateChanged{"weather_now", std::string("j1")});
  services.bus->publish(TWEvent::RunStateChanged{"weather_now", std::nullopt});
  services.bus->publish(TWEvent::StoreStateUpdated{"weather_now", "ios"});
  settle();
  EXPECT_EQ(services.runDeviceChangeCount(), 2);
  EXPECT_EQ(services.lastRunDeviceChange(), (AppServices::RunDeviceChange{{}, {"emulator-5554"}}));
  EXPECT_EQ(heardCount(AppServices::Property::runDeviceChange), 2u);
  using Devices = SequencedChanges<AppServices::RunDeviceChange>::Since;
  EXPECT_EQ(services.runDeviceChangesSince(0),
            (Devices{{AppServices::RunDeviceChange{{pixel}, {}}, AppServices::RunDeviceChange{{}, {"emulator-5554"}}},
                     false,
                     2}));
  EXPECT_EQ(services.runDeviceChangesSince(1).changes.size(), 1u);
  EXPECT_TRUE(services.runDeviceChangesSince(2).changes.empty());

  EXPECT_EQ(heardCount(AppServices::Property::runStateChange), 2u);
  EXPECT_EQ(services.runStateChangeCount(), 2);
  using Runs = SequencedChanges<AppServices::RunStateChange>::Since;
  EXPECT_EQ(services.runStateChangesSince(0),
            (Runs{{{"weather_now", std::string("j1")}, {"weather_now", std::nullopt}}, false, 2}));

  EXPECT_EQ(heardCount(AppServices::Property::storeStateChange), 1u);
  using Stores = SequencedChanges<AppServices::StoreStateChange>::Since;
  EXPECT_EQ(services.storeStateChangesSince(0), (Stores{{{"weather_now", "ios"}}, false, 1}));
}

TEST_F(BusConsumerTest, ConfigurationEventsRefreshOnlyWhatDependsOnAChangedSection) {
  AppServices& services = bootWithApps();
  ASSERT_TRUE(host_->gateway);
  const std::string roots =
      "{\"portfolioRoots\": [{\"path\": \"" + portfolio_.string() + "\", \"label\": \"Apps\"}]";

  // Only the agent section: agents hear of it; nothing is scanned again.
  forgetHeard();
  writeFile(root_ / "config.json", roots + ", \"agent\": {\"enabled\": true, \"defaultProfile\": \"core\"}}");
  services.bus->publish(TWEvent::ConfigSettingsChanged{});
  settle();
  EXPECT_EQ(host_->gateway->listChanged, 1);
  EXPECT_EQ(services.config()->agent->defaultProfile, "core");
  EXPECT_EQ(heardCount(AppServices::Property::isScanning), 0u);

  // Only the excluded folders: a full rescan, agents hear nothing.
  forgetHeard();
  writeFile(root_ / "config.json",
            roots + ", \"agent\": {\"enabled\": true, \"defaultProfile\": \"core\"}, \"excludeDirs\": [\"tide_chart\"]}");
  services.bus->publish(TWEvent::ConfigSettingsChanged{});
  settle();
  EXPECT_EQ(host_->gateway->listChanged, 1);
  EXPECT_EQ(services.config()->excludeDirs, std::vector<std::string>{"tide_chart"});
  EXPECT_GE(heardCount(AppServices::Property::isScanning), 2u);

  // Nothing changed, yet a roots event restarts the watch and rescans.
  forgetHeard();
  services.bus->publish(TWEvent::ConfigRootsChanged{});
  settle();
  EXPECT_EQ(host_->gateway->listChanged, 1);
  EXPECT_GE(heardCount(AppServices::Property::isScanning), 2u);
}

// ---- config.json watch ----

TEST_F(BusConsumerTest, ABurstOfSavesIsReloadedOnceAndTheStoresOwnSaveNotAtAll) {
  AppServices& services = bootWithApps();
  auto events = services.bus->subscribe();
  auto saveByRename = [&](const std::string& org) {
    writeFile(root_ / "config.json.tmp", "{\"portfolioRoots\": [{\"path\": \"" + portfolio_.string() +
                                             "\", \"label\": \"Apps\"}], \"flutter\": {\"org\": \"" + org + "\"}}");
    fs::rename(root_ / "config.json.tmp", root_ / "config.json");
  };
  const std::size_t before = sleeps.begun();
  for (const char* org : {"com.one", "com.two", "com.three"}) saveByRename(org);
  ASSERT_TRUE(sleeps.waitForBegun(before + 1));
  ASSERT_TRUE(eventually([&] {
    sleeps.releaseAll();
    return services.config()->flutter.org == "com.three";
  }));
  const std::vector<double> waits = sleeps.seconds();
  EXPECT_NE(std::find(waits.begin(), waits.end(), 0.6), waits.end());
  settle();
  int reloads = 0;
  while (auto event = events.tryReceive()) reloads += event->is<TWEvent::ConfigRootsChanged>() ? 1 : 0;
  EXPECT_EQ(reloads, 1);

  // The store's own write recorded its stamp: the check that follows finds nothing to reload.
  TWConfig config = *services.config();
  config.flutter.org = "com.own";
  // Counted before the save: its events may start their waits before this thread runs again.
  const std::size_t beforeSave = sleeps.begun();
  services.configStore->save(config);
  ASSERT_TRUE(sleeps.waitForBegun(beforeSave + 1));
  for (int round = 0; round < 3; ++round) {
    sleeps.releaseAll();
    queue_->drain();
  }
  settle();
  while (auto event = events.tryReceive()) EXPECT_FALSE(event->is<TWEvent::ConfigRootsChanged>());
  EXPECT_EQ(services.config()->flutter.org, "com.three");
  EXPECT_EQ(toasts_->count("config.json could not be reloaded"), 0u);
}

TEST_F(BusConsumerTest, ABrokenFileIsReportedOncePerVersionAndARepairSaysNothing) {
  AppServices& services = bootWithApps();
  const std::string title = "config.json could not be reloaded";
  // Every wait is let end until the condition holds, or for a while when nothing should happen.
  auto releaseUntil = [&](const std::function<bool()>& condition) {
    return eventually([&] {
      sleeps.releaseAll();
      return condition();
    });
  };
  auto releaseForAWhile = [&] {
    for (int round = 0; round < 20; ++round) {
      sleeps.releaseAll();
      queue_->drain();
      std::this_thread::sleep_for(10ms);
    }
  };
  const fs::path file = root_ / "config.json";
  writeFile(file, "{ broken");
  EXPECT_TRUE(releaseUntil([&] { return toasts_->count(title) == 1; }));

  writeFile(root_ / "unrelated.txt", "x");
  releaseForAWhile();
  EXPECT_EQ(toasts_->count(title), 1u);

  writeFile(file, "{ broken");
  fs::last_write_time(file, fs::last_write_time(file) + 5s);
  writeFile(root_ / "unrelated.txt", "y");  // the new time is seen at the folder's next event
  EXPECT_TRUE(releaseUntil([&] { return toasts_->count(title) == 2; }));

  const std::size_t shownBefore = toasts_->all().size();
  writePortfolioConfig(", \"flutter\": {\"org\": \"com.fixed\"}");
  EXPECT_TRUE(releaseUntil([&] { return services.config()->flutter.org == "com.fixed"; }));
  EXPECT_EQ(toasts_->all().size(), shownBefore);
}

}  // namespace
}  // namespace tw::testing
