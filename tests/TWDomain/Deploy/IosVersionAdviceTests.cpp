// The App Store version gate and the advice pills over cached App Store Connect states.
#include <gtest/gtest.h>

#include "TWDomain/Deploy/IosVersionAdvice.hpp"

namespace tw {
namespace {

AppStoreVersion version(std::optional<std::string> text, std::optional<std::string> state) {
  AppStoreVersion entry;
  entry.versionString = std::move(text);
  entry.appStoreState = std::move(state);
  return entry;
}

IosStoreState stateWith(std::vector<AppStoreVersion> versions, std::vector<std::string> builds) {
  IosStoreState state;
  state.appId = "123";
  state.appStoreVersions = std::move(versions);
  for (const std::string& number : builds) {
    TestFlightBuild build;
    build.buildNumber = number;
    state.testflightBuilds.push_back(build);
  }
  return state;
}

TEST(IosAppStoreVersionGateTest, PlansFollowTheVersionStates) {
  using Kind = IosDeliverVersionPlan::Kind;
  struct Case {
    std::vector<AppStoreVersion> versions;
    std::optional<std::string> pubspec;
    IosDeliverVersionPlan plan;
  };
  const Case cases[] = {
      {{version("1.2.0", "READY_FOR_SALE"), version("1.3.0", "PREPARE_FOR_SUBMISSION")}, {}, {Kind::useExisting, "1.3.0", "PREPARE_FOR_SUBMISSION"}},
      {{version("1.3.0", "REJECTED"), version("1.10.0", "PREPARE_FOR_SUBMISSION")}, {}, {Kind::useExisting, "1.10.0", "PREPARE_FOR_SUBMISSION"}},
      {{version("1.2.0", "READY_FOR_SALE"), version("1.3.0", "IN_REVIEW")}, {}, {Kind::blocked, "1.3.0", "IN_REVIEW"}},
      {{version("1.2.0", "READY_FOR_SALE")}, "1.2.0", {Kind::create, "1.2.1", ""}},
      {{version("1.2.0", "READY_FOR_SALE")}, "1.5.0", {Kind::create, "1.5.0", ""}},
      {{version("1.2.0", "READY_FOR_SALE")}, " ", {Kind::create, "1.2.1", ""}},
      {{version("1.2.0", std::nullopt)}, "1.0.0", {}},
      {{}, "1.0.0", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(IosAppStoreVersionGate::plan(c.versions, c.pubspec), c.plan);
  EXPECT_EQ(IosAppStoreVersionGate::compareVersions("1.2", "1.2.0"), 0);
  EXPECT_EQ(IosAppStoreVersionGate::compareVersions("1.10", "1.9"), 1);
  EXPECT_EQ(IosAppStoreVersionGate::compareVersions("1.2.a", "1.2.3"), 1);
  EXPECT_EQ(IosAppStoreVersionGate::nextVersion(std::nullopt, {}), "1.0.0");
}

TEST(IosVersionAdviceTest, ConflictsGiveAMatchTarget) {
  struct Case {
    std::string name;
    std::string pv;
    std::int64_t pb;
    IosStoreState state;
    std::optional<IosVersionAdvice::MatchTarget> match;
    std::string lastPill;
  };
  const Case cases[] = {
      {"live version", "1.2.0", 7, stateWith({version("1.2.0", "READY_FOR_SALE")}, {"5", "12"}),
       IosVersionAdvice::MatchTarget{"1.2.1", 13}, "pubspec 1.2.0+7 ≠ ASC 1.2.0 (12)"},
      {"pubspec ahead", "1.4.0", 20, stateWith({version("1.3.0", "READY_FOR_SALE")}, {"12"}), std::nullopt,
       "TestFlight max build 12"},
      {"build taken", "1.3.0", 12, stateWith({version("1.3.0", "PREPARE_FOR_SUBMISSION")}, {"12", "12a"}),
       IosVersionAdvice::MatchTarget{"1.3.0", 13}, "pubspec 1.3.0+12 ≠ ASC 1.3.0 (12)"},
      {"below version", "1.2.0", 30, stateWith({version("1.3.0", "PREPARE_FOR_SUBMISSION")}, {"12"}),
       IosVersionAdvice::MatchTarget{"1.3.0", 31}, "pubspec 1.2.0+30 ≠ ASC 1.3.0 (12)"},
      {"no versions", "1.0.0", 12, stateWith({}, {"12"}), IosVersionAdvice::MatchTarget{"1.0.0", 13},
       "pubspec 1.0.0+12 ≠ ASC (12)"},
      {"top of range", "1.0.0", 9223372036854775807, stateWith({}, {"9223372036854775807"}), std::nullopt,
       "pubspec 1.0.0+9223372036854775807 ≠ ASC (9223372036854775807)"},
  };
  for (const Case& c : cases) {
    const IosVersionAdvice::Result result = IosVersionAdvice::advise(c.pv, c.pb, c.state);
    EXPECT_EQ(result.matchAsc, c.match) << c.name;
    ASSERT_FALSE(result.pills.empty()) << c.name;
    EXPECT_EQ(result.pills.back().text, c.lastPill) << c.name;
  }
  const auto live = IosVersionAdvice::advise("1.2.0", 7, cases[0].state);
  EXPECT_EQ(live.pills[0].text, "ASC 1.2.0 · ready_for_sale");
  EXPECT_NE(live.pills[0].help.find("needs 1.2.1 or above"), std::string::npos);
  EXPECT_NE(live.pills.back().help.find("(1.2.1+13)"), std::string::npos);
}

TEST(IosVersionAdviceTest, MissingStateAndMissingAppRecord) {
  EXPECT_EQ(IosVersionAdvice::advise("1.0.0", 1, std::nullopt), IosVersionAdvice::Result{});
  IosStoreState synced;
  synced.fetchedAt = std::chrono::system_clock::now();
  const auto advice = IosVersionAdvice::advise("1.0.0", 1, synced);
  ASSERT_EQ(advice.pills.size(), 1u);
  EXPECT_EQ(advice.pills[0].text, "no App Store Connect app yet");
  EXPECT_TRUE(IosVersionAdvice::isLower("1.2", "1.10"));
  EXPECT_FALSE(IosVersionAdvice::isLower("1..2", "1.2"));
}

}  // namespace
}  // namespace tw
