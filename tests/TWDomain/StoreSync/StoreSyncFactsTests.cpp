// Divergence, set-up facts, Play error hints and the reconcile runner.
#include <gtest/gtest.h>

#include "TWDomain/StoreSync/AscReconcileService.hpp"
#include "TWDomain/StoreSync/MetadataDivergence.hpp"
#include "TWDomain/StoreSync/StoreSetupFacts.hpp"

namespace tw::testing {
namespace {

LocaleMetadata iosListing(const std::string& name, const std::string& description) {
  IosLocaleMetadata ios;
  ios.locale = "en-US";
  ios.name.content = name;
  ios.description.content = description;
  return LocaleMetadata{ios};
}

TEST(MetadataDivergenceTest, ComparesOnlyStoredFieldsAndHonoursAcknowledgements) {
  AscPullLast last;
  last.values["en-US"] = {{"name", "Foo"}, {"description", "Same"}, {"privacy_url", "   "}};
  const auto found = MetadataDivergence::compute("en-US", iosListing("Bar", "Same\n"), std::nullopt, last, {});
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].field, "name");
  EXPECT_EQ(found[0].ackKey(), "en-US|name|Foo");
  EXPECT_TRUE(found[0].json()["useAscValueBlocked"]->isNull());
  EXPECT_EQ(found[1].adoptionProblem(), "App Store Connect has no privacy URL to take — keep the local one");
  EXPECT_EQ(MetadataDivergence::compute("en-US", iosListing("Bar", "Same"), std::nullopt, last, {"en-US|name|Foo"}).size(), 1u);
  EXPECT_TRUE(MetadataDivergence::compute("de-DE", iosListing("Bar", ""), std::nullopt, last, {}).empty());
  EXPECT_TRUE(MetadataDivergence::compute("en-US", iosListing("Bar", ""), std::nullopt, std::nullopt, {}).empty());
}

TEST(StoreSetupFactsTest, PresenceAndHints) {
  AppSummary app;
  PlayState notFound;
  notFound.error = "HTTP 404: package not found";
  EXPECT_EQ(StoreSetupFacts::playPresence(notFound, app), PlayAppPresence::missing);
  PlayState denied;
  denied.error = "HTTP 403";
  EXPECT_EQ(StoreSetupFacts::playPresence(denied, app), PlayAppPresence::unknown);
  app.versionPlay = 3;
  EXPECT_EQ(StoreSetupFacts::playPresence(denied, app), PlayAppPresence::present);
  EXPECT_FALSE(playAppPresenceFromString("Present"));

  EXPECT_EQ(PlayErrorHint::hint("HTTP 404 ... has not been used in project 12", std::nullopt)->substr(0, 11), "Turn on the");
  EXPECT_NE(PlayErrorHint::hint("package not found", std::string("com.x"))->find("no app com.x yet"), std::string::npos);
  EXPECT_EQ(PlayErrorHint::hint("HTTP 401 Unauthorized", std::nullopt)->substr(0, 6), "Google");
  EXPECT_FALSE(PlayErrorHint::hint("HTTP 500 oops", std::nullopt));
}

TEST(StoreSetupFactsTest, PlayAppMissingReadsTheSyncError) {
  for (const char* missing : {"Package not found: com.x", "HTTP 404", "http 404 whatever", "error NOT_FOUND here"})
    EXPECT_TRUE(StoreSetupFacts::playAppMissing(missing)) << missing;
  // "http 404" counts only at the start; other failures are no missing app.
  for (const char* other : {"", "HTTP 403 PERMISSION_DENIED", "upstream said http 404", "notfound"})
    EXPECT_FALSE(StoreSetupFacts::playAppMissing(other)) << other;
}

TEST(AscReconcileServiceTest, AFailedStepDoesNotStopTheRunButCancellationDoes) {
  AscReconcileService::Deps deps;
  deps.storeState = [](std::stop_token) -> std::string { throw std::runtime_error("offline"); };
  int rescans = 0;
  deps.rescan = [&] { ++rescans; };
  std::vector<AscReconcileService::Outcome> seen;
  const auto outcomes = AscReconcileService::run({}, deps, [&](const auto& o) { seen.push_back(o); });
  EXPECT_EQ(outcomes, seen);
  ASSERT_EQ(outcomes.size(), 5u);
  EXPECT_EQ(outcomes[1].detail, "not available");
  EXPECT_EQ(AscReconcileService::summary(outcomes).first, "1 of 2 steps ok — store state: offline");
  EXPECT_EQ(rescans, 1);

  std::stop_source stop;
  stop.request_stop();
  const auto cancelled = AscReconcileService::run({}, deps, nullptr, stop.get_token());
  ASSERT_EQ(cancelled.size(), 5u);
  EXPECT_EQ(AscReconcileService::summary(cancelled).first, "0 of 5 steps ok — store state: cancelled");
  EXPECT_EQ(rescans, 1);

  AscPullResult pulled;
  pulled.writtenFiles = {"a", "b"};
  pulled.effectiveSource = "editable";
  pulled.fallbackApplied = true;
  pulled.snapshotID = "s1";
  EXPECT_EQ(AscReconcileService::pullDetail(pulled),
            "2 file(s) from the editable version (no live version yet) · local copy saved as snapshot s1");
}

}  // namespace
}  // namespace tw::testing
