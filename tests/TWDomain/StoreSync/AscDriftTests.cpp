#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "TWDomain/StoreSync/AscDrift.hpp"

namespace tw {
namespace {

using std::chrono::seconds;

const Instant base = *ISODate::parse("2026-03-01T09:00:00Z");

AppStoreVersion version(std::string id, std::optional<std::string> versionString,
                        std::optional<Instant> created = std::nullopt, std::optional<std::string> store = std::nullopt) {
  AppStoreVersion v;
  v.versionId = std::move(id);
  v.versionString = std::move(versionString);
  v.createdDate = created;
  v.appStoreState = std::move(store);
  return v;
}

TestFlightBuild build(std::string id, std::optional<std::string> number, std::optional<Instant> uploaded = std::nullopt,
                      std::optional<std::string> processing = std::nullopt) {
  TestFlightBuild b;
  b.buildId = std::move(id);
  b.buildNumber = std::move(number);
  b.uploadedDate = uploaded;
  b.processingState = std::move(processing);
  return b;
}

IosStoreState state(std::vector<AppStoreVersion> versions, std::vector<TestFlightBuild> builds) {
  IosStoreState s;
  s.bundleId = "com.example.app";
  s.appStoreVersions = std::move(versions);
  s.testflightBuilds = std::move(builds);
  return s;
}

TEST(AscDriftTests, StateHashIsTheDigestOfTheCanonicalLines) {
  // "A|1.0\nB|\n--\nC|5" and "--".
  EXPECT_EQ(AscDrift::stateHash(state({version("B", std::nullopt), version("A", "1.0")}, {build("C", "5")})),
            "500de7501f7a5b891bc1c011b9b644baecf8fccbb1b93dd964a27e04fc0deb91");
  EXPECT_EQ(AscDrift::stateHash(state({}, {})), "d8156bae0c4243d3742fc4e9774d8aceabe0410249d720c855f98afc88ff846c");
}

TEST(AscDriftTests, StateHashSeesIdentitiesOnly) {
  const auto reference = state({version("V1", "1.0", base, "PREPARE_FOR_SUBMISSION"), version("V2", "1.1")},
                               {build("B1", "7", base, "PROCESSING"), build("B2", "8")});
  const std::string hash = AscDrift::stateHash(reference);
  EXPECT_EQ(hash.size(), 64u);

  auto reordered = state({reference.appStoreVersions[1], reference.appStoreVersions[0]},
                         {reference.testflightBuilds[1], reference.testflightBuilds[0]});
  EXPECT_EQ(AscDrift::stateHash(reordered), hash);

  auto processed = reference;
  processed.testflightBuilds[0].processingState = "VALID";
  processed.appStoreVersions[0].appStoreState = "READY_FOR_SALE";
  processed.testflightBuilds[0].uploadedDate = base + seconds(5);
  EXPECT_EQ(AscDrift::stateHash(processed), hash);

  auto emptyString = state({version("X", "")}, {});
  EXPECT_EQ(AscDrift::stateHash(emptyString), AscDrift::stateHash(state({version("X", std::nullopt)}, {})));

  auto newBuild = reference;
  newBuild.testflightBuilds.push_back(build("B3", "9"));
  auto renumbered = reference;
  renumbered.testflightBuilds[1].buildNumber = "10";
  auto revised = reference;
  revised.appStoreVersions[1].versionString = "1.2";
  auto removed = reference;
  removed.appStoreVersions.pop_back();
  for (const auto& changed : {newBuild, renumbered, revised, removed}) EXPECT_NE(AscDrift::stateHash(changed), hash);

  // A build is never mistaken for a version with the same line.
  EXPECT_NE(AscDrift::stateHash(state({version("A", "1")}, {})), AscDrift::stateHash(state({}, {build("A", "1")})));
}

TEST(AscDriftTests, LatestActivityTakesTheNewestDateOfBuildsAndVersions) {
  EXPECT_EQ(AscDrift::latestActivity(state({version("V", "1")}, {build("B", "1")})), std::nullopt);
  const auto s = state({version("V1", "1", base + seconds(50)), version("V2", "2")},
                       {build("B1", "1", base + seconds(10)), build("B2", "2", base + seconds(70)), build("B3", "3")});
  EXPECT_EQ(AscDrift::latestActivity(s), base + seconds(70));
  const auto versionNewest = state({version("V1", "1", base + seconds(90))}, {build("B1", "1", base)});
  EXPECT_EQ(AscDrift::latestActivity(versionNewest), base + seconds(90));
}

TEST(AscDriftTests, HasDriftFollowsItsRulesInOrder) {
  const auto dated = state({}, {build("B", "1", base)});
  const std::string datedHash = AscDrift::stateHash(dated);
  struct Case {
    const char* name;
    IosStoreState state;
    std::optional<std::string> seenHash;
    std::optional<Instant> seenTime;
    bool drift;
  };
  const std::vector<Case> cases = {
      {"empty lists, nothing seen", state({}, {}), std::nullopt, std::nullopt, false},
      {"empty lists, old deploy", state({}, {}), "other", base - seconds(100000), false},
      {"seen hash equal, dates newer", dated, datedHash, base - seconds(100000), false},
      {"seen hash equal, never deployed", dated, datedHash, std::nullopt, false},
      {"no dates at all", state({version("V", "1")}, {build("B", "1")}), std::nullopt, std::nullopt, false},
      {"never deployed, one dated build", dated, std::nullopt, std::nullopt, true},
      {"never deployed, another hash seen", dated, "stale", std::nullopt, true},
      {"never deployed, one dated version", state({version("V", "1", base)}, {}), std::nullopt, std::nullopt, true},
      {"exactly 900 s after the deploy", dated, std::nullopt, base - seconds(900), false},
      {"901 s after the deploy", dated, std::nullopt, base - seconds(901), true},
      {"activity before the deploy", dated, std::nullopt, base + seconds(60), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AscDrift::hasDrift(c.state, c.seenHash, c.seenTime), c.drift) << c.name;
    EXPECT_EQ(AscDrift::hasOutsideChanges(c.state, c.seenHash, c.seenTime), c.drift) << c.name;
  }
}

}  // namespace
}  // namespace tw
