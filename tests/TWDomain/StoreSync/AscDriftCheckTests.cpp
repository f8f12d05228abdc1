#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "../DomainTestSupport.hpp"
#include "TWDomain/StoreSync/AscDrift.hpp"
#include "TWDomain/StoreSync/AscDriftCheck.hpp"

namespace tw {
namespace {

using std::chrono::seconds;

const Instant deployEnd = *ISODate::parse("2026-03-01T12:00:00Z");

// Fakes for the container's collaborators: a stored state that the update changes, and the
// toasts shown.
struct Harness {
  std::optional<Instant> lastDeploy;
  bool lookupThrows = false;
  IosStoreState stored;
  int updates = 0;
  std::vector<std::pair<std::string, std::string>> toasts;
  std::vector<std::string> lookedUp;

  AscDriftCheck check() {
    AscDriftCheck check;
    check.lastIosDeploy = [this](const std::string& appId) -> std::optional<Instant> {
      lookedUp.push_back(appId);
      if (lookupThrows) throw std::runtime_error("jobs folder unreadable");
      return lastDeploy;
    };
    check.toast = [this](const std::string& title, const std::string& detail) { toasts.emplace_back(title, detail); };
    check.updateStoredState = [this](const std::string& bundleId, const std::function<void(IosStoreState&)>& change) {
      EXPECT_EQ(bundleId, "com.example.app");
      ++updates;
      change(stored);
    };
    return check;
  }
};

IosStoreState stateWithBuildAt(std::optional<Instant> uploaded) {
  IosStoreState state;
  state.bundleId = "com.example.app";
  TestFlightBuild build;
  build.buildId = "b-1";
  build.buildNumber = "12";
  build.uploadedDate = uploaded;
  state.testflightBuilds.push_back(build);
  return state;
}

TEST(AscDriftCheckTests, OutsideBuildToastsOnceAndRemembersTheState) {
  Harness harness;
  harness.lastDeploy = deployEnd;
  auto check = harness.check();
  auto state = stateWithBuildAt(deployEnd + seconds(901));

  EXPECT_TRUE(check("myapp", "My App", state));
  ASSERT_EQ(harness.toasts.size(), 1u);
  EXPECT_EQ(harness.toasts[0].first, "Changes made outside Tidewell — My App");
  EXPECT_EQ(harness.toasts[0].second,
            "App Store Connect has builds or versions newer than the last deploy from here. "
            "Overview → Sync from ASC… brings the app back in line.");
  EXPECT_EQ(harness.stored.twSeenStateHash, AscDrift::stateHash(state));
  EXPECT_EQ(harness.lookedUp, std::vector<std::string>{"myapp"});

  // The next refresh brings the same builds with the stored hash.
  state.twSeenStateHash = harness.stored.twSeenStateHash;
  EXPECT_FALSE(check("myapp", "My App", state));
  EXPECT_EQ(harness.toasts.size(), 1u);
  EXPECT_EQ(harness.updates, 1);
}

TEST(AscDriftCheckTests, OutcomesByDeployAndState) {
  IosStoreState empty;
  empty.bundleId = "com.example.app";
  struct Case {
    const char* name;
    IosStoreState state;
    std::optional<Instant> lastDeploy;
    bool lookupThrows;
    bool drift;
    bool hashStored;
  };
  const std::vector<Case> cases = {
      {"899 s after the deploy", stateWithBuildAt(deployEnd + seconds(899)), deployEnd, false, false, true},
      {"never deployed, dated build", stateWithBuildAt(deployEnd), std::nullopt, false, true, true},
      {"records unreadable count as never deployed", stateWithBuildAt(deployEnd), deployEnd + seconds(5000), true, true,
       true},
      {"no builds or versions", empty, std::nullopt, false, false, true},
  };
  for (const auto& c : cases) {
    Harness harness;
    harness.lastDeploy = c.lastDeploy;
    harness.lookupThrows = c.lookupThrows;
    EXPECT_EQ(harness.check()("app", "App", c.state), c.drift) << c.name;
    EXPECT_EQ(harness.toasts.size(), c.drift ? 1u : 0u) << c.name;
    EXPECT_EQ(harness.stored.twSeenStateHash == AscDrift::stateHash(c.state), c.hashStored) << c.name;
  }
}

TEST(AscDriftCheckTests, RateLimitedFailedOrUnkeyedStatesAreLeftAlone) {
  auto limited = stateWithBuildAt(deployEnd);
  limited.rateLimited = true;
  auto failed = stateWithBuildAt(deployEnd);
  failed.error = "HTTP 500";
  auto unkeyed = stateWithBuildAt(deployEnd);
  unkeyed.bundleId.reset();
  for (const auto& state : {limited, failed, unkeyed}) {
    Harness harness;
    EXPECT_FALSE(harness.check()("app", "App", state));
    EXPECT_TRUE(harness.toasts.empty());
    EXPECT_EQ(harness.updates, 0);
    EXPECT_TRUE(harness.lookedUp.empty());
  }
}

TEST(AscDriftCheckTests, FailingToastOrStoreDoesNotFailTheCheck) {
  AscDriftCheck check;
  check.toast = [](const std::string&, const std::string&) { throw std::runtime_error("no window"); };
  check.updateStoredState = [](const std::string&, const std::function<void(IosStoreState&)>&) {
    throw std::runtime_error("disk full");
  };
  EXPECT_TRUE(check("app", "App", stateWithBuildAt(deployEnd)));
}

TEST(AscDriftCheckTests, LastDeployIsTheNewestSucceededIosRelease) {
  test::GermanLocaleScope german;
  test::TempDir dir;
  const auto jobs = dir / "jobs";
  auto write = [&](const std::string& id, const std::string& app, const std::string& platform, const std::string& lane,
                   const std::string& status, const std::string& start, const std::string& finish) {
    test::writeFile(jobs / (id + ".json"),
                    "{\"id\": \"" + id + "\", \"appId\": \"" + app + "\", \"lane\": \"" + lane + "\", \"platform\": \"" +
                        platform + "\", \"status\": \"" + status + "\", \"startedAt\": \"" + start +
                        "\", \"finishedAt\": " + (finish.empty() ? "null" : "\"" + finish + "\"") + "}");
  };
  write("ok", "app", "ios", "ios_testflight", "succeeded", "2026-03-01T10:00:00+01:00", "2026-03-01T10:30:00+01:00");
  write("failed", "app", "ios", "ios_app_store", "failed", "2026-03-02T10:00:00Z", "2026-03-02T10:20:00Z");
  write("android", "app", "android", "production", "succeeded", "2026-03-03T10:00:00Z", "2026-03-03T10:20:00Z");
  write("meta", "app", "ios", "ios_metadata_only", "succeeded", "2026-03-04T10:00:00Z", "2026-03-04T10:20:00Z");
  write("elsewhere", "other", "ios", "ios_testflight", "succeeded", "2026-03-05T10:00:00Z", "2026-03-05T10:20:00Z");
  write("unfinished", "late", "ios", "ios_testflight", "succeeded", "2026-03-05T10:00:00Z", "");

  EXPECT_EQ(AscDriftCheck::lastSuccessfulIosDeploy(jobs, "app"), ISODate::parse("2026-03-01T09:30:00Z"));
  EXPECT_EQ(AscDriftCheck::jobsFolderLookup(jobs)("app"), ISODate::parse("2026-03-01T09:30:00Z"));
  EXPECT_EQ(AscDriftCheck::lastSuccessfulIosDeploy(jobs, "late"), std::nullopt);
  EXPECT_EQ(AscDriftCheck::lastSuccessfulIosDeploy(jobs, "nobody"), std::nullopt);
  EXPECT_EQ(AscDriftCheck::lastSuccessfulIosDeploy(dir / "missing", "app"), std::nullopt);
}

}  // namespace
}  // namespace tw
