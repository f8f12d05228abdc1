#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "../DomainTestSupport.hpp"
#include "TWCore/EventBus.hpp"
#include "TWDomain/StoreSync/StoreStateRefreshFlow.hpp"
#include "agent-protocol/AgentError.hpp"

namespace tw {
namespace {

using std::chrono::seconds;

const Instant start = *ISODate::parse("2026-03-01T09:15:42Z");

// Fake store clients and follow-ups that record every call, with a settable clock.
struct Fakes {
  std::mutex mutex;
  Instant clock = start;
  std::vector<std::string> calls;
  PlayState play;
  IosStoreState ios;
  bool drift = false;
  bool inferThrows = false;
  std::shared_ptr<EventBus> bus = std::make_shared<EventBus>();

  void note(std::string call) {
    std::lock_guard lock(mutex);
    calls.push_back(std::move(call));
  }

  StoreStateRefreshFlow::Deps deps() {
    StoreStateRefreshFlow::Deps deps;
    deps.playSync = [this](const std::string& pkg, bool force) {
      note("play " + pkg + (force ? " force" : ""));
      return play;
    };
    deps.ascSync = [this](const std::string& bundle, bool force) {
      note("asc " + bundle + (force ? " force" : ""));
      return ios;
    };
    deps.inferSubmissions = [this](const std::filesystem::path& folder, const IosStoreState&) {
      note("infer " + folder.filename().string());
      if (inferThrows) throw std::runtime_error("questionnaires unreadable");
    };
    deps.driftCheck = [this](const std::string& id, const std::string& name, const IosStoreState&) {
      note("drift " + id + " " + name);
      return drift;
    };
    deps.rescan = [this] { note("rescan"); };
    deps.now = [this] { return clock; };
    deps.bus = bus;
    return deps;
  }
};

AppSummary app(std::optional<std::string> pkg = "com.example.app", std::optional<std::string> bundle = "com.example.ios") {
  AppSummary summary;
  summary.id = "myapp";
  summary.name = "My App";
  summary.androidApplicationId = std::move(pkg);
  summary.iosBundleId = std::move(bundle);
  return summary;
}

TEST(StoreStateRefreshFlowTests, IosRefreshRunsTheFollowUpsInOrderAndReportsTheState) {
  Fakes fakes;
  fakes.drift = true;
  fakes.ios.bundleId = "com.example.ios";
  fakes.ios.fetchedAt = start;
  fakes.ios.rateLimited = true;
  fakes.ios.nextSyncAt = start + seconds(60);
  fakes.ios.error = "HTTP 500";
  auto events = fakes.bus->subscribe();
  StoreStateRefreshFlow flow(fakes.deps());

  auto outcome = flow.refresh(app(), "/tmp/projects/myapp", Platform::ios, true, true);
  EXPECT_EQ(fakes.calls, (std::vector<std::string>{"asc com.example.ios force", "infer myapp", "drift myapp My App",
                                                   "rescan"}));
  EXPECT_EQ(outcome.platform, Platform::ios);
  EXPECT_FALSE(outcome.debounced);
  EXPECT_TRUE(outcome.rateLimited);
  EXPECT_EQ(outcome.nextSyncAt, start + seconds(60));
  EXPECT_EQ(outcome.fetchedAt, start);
  EXPECT_EQ(outcome.error, "HTTP 500");
  EXPECT_TRUE(outcome.driftDetected);
  EXPECT_EQ(outcome.ios, fakes.ios);
  EXPECT_EQ(outcome.play, std::nullopt);
  auto event = events.tryReceive();
  ASSERT_TRUE(event.has_value());
  EXPECT_EQ(*event, TWEvent(TWEvent::StoreStateUpdated{"myapp", "ios"}));
}

TEST(StoreStateRefreshFlowTests, AndroidRefreshSyncsThePackage) {
  Fakes fakes;
  fakes.play.pkg = "com.example.app";
  fakes.play.fetchedAt = start;
  fakes.play.error = "quota";
  fakes.drift = true;
  auto events = fakes.bus->subscribe();
  StoreStateRefreshFlow flow(fakes.deps());

  auto outcome = flow.refresh(app(), "/tmp/projects/myapp", Platform::android, false, true);
  EXPECT_EQ(fakes.calls, (std::vector<std::string>{"play com.example.app", "rescan"}));
  EXPECT_EQ(outcome.error, "quota");
  EXPECT_FALSE(outcome.driftDetected);
  EXPECT_EQ(outcome.play, fakes.play);
  EXPECT_EQ(outcome.ios, std::nullopt);
  auto event = events.tryReceive();
  ASSERT_TRUE(event.has_value());
  EXPECT_EQ(*event, TWEvent(TWEvent::StoreStateUpdated{"myapp", "android"}));
}

TEST(StoreStateRefreshFlowTests, DebounceWindowPerAppAndPlatform) {
  struct Case {
    const char* name;
    Platform secondPlatform;
    int secondsLater;
    bool debounceFlag;
    bool debounced;
  };
  const std::vector<Case> cases = {
      {"10 s later", Platform::ios, 10, true, true},
      {"29.999 s later is still recent", Platform::ios, 29, true, true},
      {"exactly 30 s later", Platform::ios, 30, true, false},
      {"clock set back", Platform::ios, -120, true, true},
      {"without the debounce flag", Platform::ios, 1, false, false},
      {"the other platform", Platform::android, 1, true, false},
  };
  for (const auto& c : cases) {
    Fakes fakes;
    StoreStateRefreshFlow flow(fakes.deps());
    flow.refresh(app(), "/p/myapp", Platform::ios, false, true);
    fakes.calls.clear();
    auto events = fakes.bus->subscribe();
    fakes.clock = start + seconds(c.secondsLater) + (c.secondsLater == 29 ? std::chrono::milliseconds(999) : std::chrono::milliseconds(0));
    auto outcome = flow.refresh(app(), "/p/myapp", c.secondPlatform, false, c.debounceFlag);
    EXPECT_EQ(outcome.debounced, c.debounced) << c.name;
    EXPECT_EQ(fakes.calls.empty(), c.debounced) << c.name;
    EXPECT_EQ(events.tryReceive().has_value(), !c.debounced) << c.name;
    if (c.debounced) {
      EXPECT_EQ(outcome.fetchedAt, start) << c.name;
      EXPECT_EQ(outcome.ios, std::nullopt) << c.name;
    }
  }
}

TEST(StoreStateRefreshFlowTests, DebouncedOutcomeJSON) {
  test::GermanLocaleScope german;
  Fakes fakes;
  StoreStateRefreshFlow flow(fakes.deps());
  flow.refresh(app(), "/p/myapp", Platform::android, false, true);
  fakes.clock = start + seconds(10);
  auto outcome = flow.refresh(app(), "/p/myapp", Platform::android, false, true);
  EXPECT_EQ(outcome.json(), JSONValue::object({{"platform", "android"},
                                               {"debounced", true},
                                               {"rateLimited", false},
                                               {"nextSyncAt", nullptr},
                                               {"fetchedAt", "2026-03-01T09:15:42Z"},
                                               {"error", nullptr},
                                               {"driftDetected", false}}));
}

TEST(StoreStateRefreshFlowTests, OutcomeJSONWritesUTCTimesWithoutFractions) {
  test::GermanLocaleScope german;
  StoreStateRefreshFlow::Outcome outcome;
  outcome.platform = Platform::ios;
  outcome.rateLimited = true;
  outcome.nextSyncAt = *ISODate::parse("2026-03-01T10:16:42.750+01:00");
  outcome.fetchedAt = start;
  outcome.error = "HTTP 500";
  outcome.driftDetected = true;
  outcome.ios = IosStoreState{};
  EXPECT_EQ(outcome.json(), JSONValue::object({{"platform", "ios"},
                                               {"debounced", false},
                                               {"rateLimited", true},
                                               {"nextSyncAt", "2026-03-01T09:16:42Z"},
                                               {"fetchedAt", "2026-03-01T09:15:42Z"},
                                               {"error", "HTTP 500"},
                                               {"driftDetected", true}}));
}

TEST(StoreStateRefreshFlowTests, BundleIdFallsBackToTheXcodeProject) {
  test::TempDir dir;
  const auto project = dir / "myapp";
  test::writeFile(project / "ios" / "Runner.xcodeproj" / "project.pbxproj",
                  "buildSettings = {\n  INFOPLIST_FILE = Runner/Info.plist;\n  PRODUCT_BUNDLE_IDENTIFIER = "
                  "com.example.fromxcode;\n};\n");
  Fakes fakes;
  StoreStateRefreshFlow flow(fakes.deps());
  flow.refresh(app("pkg", ""), project, Platform::ios, false, true);
  ASSERT_FALSE(fakes.calls.empty());
  EXPECT_EQ(fakes.calls[0], "asc com.example.fromxcode");
}

TEST(StoreStateRefreshFlowTests, MissingIdentifiersFailWithoutLeavingADebounce) {
  test::TempDir dir;
  struct Case {
    Platform platform;
    AppSummary summary;
    const char* message;
    const char* reason;
  };
  const std::vector<Case> cases = {
      {Platform::ios, app("pkg", std::nullopt), "myapp has no iOS bundle id", "no_bundle_id"},
      {Platform::ios, app("pkg", ""), "myapp has no iOS bundle id", "no_bundle_id"},
      {Platform::android, app(std::nullopt, "b"), "myapp has no Android applicationId", "no_package"},
      {Platform::android, app("", "b"), "myapp has no Android applicationId", "no_package"},
  };
  for (const auto& c : cases) {
    Fakes fakes;
    StoreStateRefreshFlow flow(fakes.deps());
    try {
      flow.refresh(c.summary, dir.path(), c.platform, false, true);
      ADD_FAILURE() << c.reason << ": no error";
    } catch (const AgentError& error) {
      EXPECT_EQ(error.code, AgentError::Code::preconditionFailed);
      EXPECT_EQ(error.message, c.message);
      EXPECT_EQ(error.detail.at("reason"), JSONValue(c.reason));
    }
    EXPECT_TRUE(fakes.calls.empty());
    // Once the identifier is known, the next refresh goes to the store at once.
    auto fixed = flow.refresh(app(), dir.path(), c.platform, false, true);
    EXPECT_FALSE(fixed.debounced) << c.reason;
  }
}

TEST(StoreStateRefreshFlowTests, MissingCredentialsReplaceTheErrorText) {
  Fakes fakes;
  fakes.play.serviceAccountAvailable = false;
  fakes.ios.ascApiKeyAvailable = false;
  fakes.ios.error = "no ASC API key configured";
  StoreStateRefreshFlow flow(fakes.deps());
  EXPECT_EQ(flow.refresh(app(), "/p/a", Platform::android, false, false).error,
            "No Google Play service account is set up — choose its key file in Settings → Keys & credentials");
  EXPECT_EQ(flow.refresh(app(), "/p/a", Platform::ios, false, false).error,
            "No App Store Connect API key is set up — add one in Settings → Keys & credentials");
}

TEST(StoreStateRefreshFlowTests, FailedFollowUpKeepsTheFreshState) {
  Fakes fakes;
  fakes.inferThrows = true;
  fakes.drift = true;
  fakes.ios.fetchedAt = start;
  StoreStateRefreshFlow flow(fakes.deps());
  auto outcome = flow.refresh(app(), "/p/myapp", Platform::ios, false, false);
  EXPECT_EQ(outcome.fetchedAt, start);
  EXPECT_TRUE(outcome.driftDetected);
  EXPECT_EQ(fakes.calls.back(), "rescan");
}

TEST(StoreStateRefreshFlowTests, RefreshArrivingDuringASyncIsDebounced) {
  Fakes fakes;
  std::mutex mutex;
  std::condition_variable changed;
  bool syncing = false;
  bool release = false;
  auto deps = fakes.deps();
  deps.playSync = [&](const std::string&, bool) {
    std::unique_lock lock(mutex);
    syncing = true;
    changed.notify_all();
    changed.wait(lock, [&] { return release; });
    return PlayState{};
  };
  StoreStateRefreshFlow flow(deps);
  std::thread first([&] { flow.refresh(app(), "/p/myapp", Platform::android, false, true); });
  {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return syncing; });
  }
  auto second = flow.refresh(app(), "/p/myapp", Platform::android, false, true);
  {
    std::lock_guard lock(mutex);
    release = true;
  }
  changed.notify_all();
  first.join();
  EXPECT_TRUE(second.debounced);
  EXPECT_EQ(second.fetchedAt, start);
}

}  // namespace
}  // namespace tw
