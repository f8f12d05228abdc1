// Change detection between snapshots, and the service's monitoring and suggestions over a real
// list file and cache folder with fake store functions.
#include "TWDomain/Competitors/CompetitorAggregate.hpp"

#include <gtest/gtest.h>

#include "../DomainTestSupport.hpp"
#include "TWDomain/Competitors/CompetitorStore.hpp"
#include "TWDomain/Competitors/CompetitorsService.hpp"
#include "TWDomain/Handoffs/CSMarkerStore.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using CompetitorAggregate::addedText;
using CompetitorAggregate::isLowSignal;

CompetitorSnapshot seenAt(std::string firstSeen, std::optional<std::string> version, std::optional<double> rating,
                          std::size_t screenshots = 0) {
  CompetitorSnapshot snapshot;
  snapshot.firstSeen = std::move(firstSeen);
  snapshot.version = std::move(version);
  snapshot.rating = rating;
  snapshot.screenshotUrls.assign(screenshots, "https://s");
  return snapshot;
}

TEST(CompetitorAggregateTest, DiffReportsEachRuleInOrder) {
  const auto diff = [](const CompetitorSnapshot& a, const CompetitorSnapshot& b) {
    return CompetitorAggregate::diff(CompetitorStoreKind::apple, "1", "Rival", a, b);
  };
  const auto all = diff(seenAt("t0", "1.2.0", 4.0, 5), seenAt("t1", "1.3.0", 4.2, 6));
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0], (CompetitorChange{CompetitorStoreKind::apple, "1", "Rival", CompetitorChangeType::newVersion,
                                      "1.2.0", "1.3.0", "t1", std::nullopt, false}));
  EXPECT_EQ(all[1].fromValue, "4.0");
  EXPECT_EQ(all[1].toValue, "4.2");
  EXPECT_EQ(all[2].changeType, CompetitorChangeType::screenshotsChanged);
  EXPECT_EQ(all[2].toValue, "6");

  EXPECT_TRUE(diff(seenAt("t0", "1.0", 4.44), seenAt("t1", "1.0", 4.36)).empty());
  EXPECT_TRUE(diff(seenAt("t0", "1.0", std::nullopt), seenAt("t1", "", std::nullopt)).empty());
  const auto gone = diff(seenAt("t0", "1.0", 4.54), seenAt("t1", "1.0", std::nullopt));
  ASSERT_EQ(gone.size(), 1u);
  EXPECT_EQ(gone[0].fromValue, "4.54");
  EXPECT_FALSE(gone[0].toValue);

  CompetitorSnapshot older = seenAt("t0", "1.0", 4.0), newer = seenAt("t1", "1.0", 4.0);
  older.description = "Scan codes fast";
  newer.description = "Scan QR codes very fast";
  newer.releaseNotes = "Bug fixes.";
  const auto text = diff(older, newer);
  ASSERT_EQ(text.size(), 2u);
  EXPECT_TRUE(text[0].lowSignal);
  EXPECT_EQ(text[1].summary, "QR very");
  newer.description = "Scan codes";
  EXPECT_EQ(diff(older, newer).size(), 1u) << "only words lost";
}

TEST(CompetitorAggregateTest, LowSignalAddedTextAndWindows) {
  EXPECT_TRUE(isLowSignal("Minor tweaks."));
  EXPECT_TRUE(isLowSignal("BUG FIXES"));
  EXPECT_TRUE(isLowSignal("optimisations"));
  EXPECT_FALSE(isLowSignal("Performances"));
  EXPECT_FALSE(isLowSignal("Bug fixes. " + std::string(100, 'x')));
  EXPECT_FALSE(isLowSignal(std::nullopt));

  std::string words;
  for (int n = 0; n < 60; ++n) words += "word" + std::to_string(n) + " ";
  const std::string added = addedText(std::nullopt, words);
  EXPECT_EQ(added.substr(added.size() - 3), "\u2026");
  EXPECT_LE(added.size(), 240u + 3);
  EXPECT_NE(added[added.size() - 4], ' ');

  const std::vector<CompetitorSnapshot> history{seenAt("2025-05-01T00:00:00.000000+00:00", "1", 4.0),
                                                seenAt("2025-05-02T00:00:00.000000+00:00", "2", 4.0),
                                                seenAt("2025-05-03T00:00:00.000001+00:00", "3", 4.0)};
  const auto changes = CompetitorAggregate::changes(CompetitorStoreKind::play, "p", "P", history,
                                                    "2025-05-02T00:00:00.000000+00:00");
  ASSERT_EQ(changes.size(), 1u) << "first seen exactly at the cutoff is left out";
  EXPECT_EQ(changes[0].toValue, "3");
}

class CompetitorsServiceMonitorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CompetitorClient::Deps deps;
    deps.cacheDir = dir_.path() / "cache";
    deps.playScrapingEnabled = [] { return false; };
    deps.fetchAppleBatch = [this](const std::vector<std::string>&, const std::string&) {
      ++lookups_;
      if (appleFails_) throw std::runtime_error("offline");
      return std::map<std::string, CompetitorSnapshot>{};
    };
    deps.searchApple = [this](const std::string& term, const std::string&, std::int64_t limit) {
      searches_.push_back(term);
      EXPECT_EQ(limit, 8);
      std::vector<CompetitorSuggestion> found(2);
      found[0].id = "1234";
      found[1].id = "99";
      return found;
    };
    deps.fetchAppleByBundle = [](const std::string&, const std::string&) -> std::optional<JSONValue> {
      return JSONValue::object({{"trackName", "Tide"}, {"primaryGenreName", "Weather"}});
    };
    deps.now = [this] { return now_; };
    client_ = std::make_shared<CompetitorClient>(std::move(deps));
    service_.deps.client = client_;
    service_.deps.defaultCountry = [] { return std::string("us"); };
    service_.deps.defaultLang = [] { return std::string("en"); };
    service_.deps.readIosBundleId = [this](const fs::path&) { return bundleId_; };
    service_.deps.now = [this] { return now_; };
  }
  fs::path project() const { return dir_.path() / "app"; }
  void track(std::vector<CompetitorItem> items) {
    CompetitorConfig config;
    config.competitors = std::move(items);
    CompetitorStore::write(project(), config);
  }

  test::TempDir dir_;
  Instant now_ = *ISODate::parse("2025-05-10T12:00:00Z");
  bool appleFails_ = false;
  int lookups_ = 0;
  std::vector<std::string> searches_;
  std::optional<std::string> bundleId_ = std::string("com.example.tide");
  std::shared_ptr<CompetitorClient> client_;
  CompetitorsService service_;
};

TEST_F(CompetitorsServiceMonitorTest, StatusFollowsListingsAndTheDegradedFlag) {
  fs::create_directories(project());
  const CompetitorMonitorResponse none = service_.monitor("tide", project(), 90);
  EXPECT_EQ(none.status, "no_competitors");
  EXPECT_FALSE(none.asOf);
  EXPECT_EQ(lookups_, 0);

  const CompetitorItem play{CompetitorStoreKind::play, "com.rival", "Rival", {}, false};
  const CompetitorItem apple{CompetitorStoreKind::apple, "1234", "Tracked", {}, false};
  track({play});
  EXPECT_EQ(service_.monitor("tide", project(), 90).status, "degraded");
  track({apple});
  appleFails_ = true;
  EXPECT_EQ(service_.monitor("tide", project(), 90).status, "no_data");

  // Two snapshots of the App Store competitor: one a day ago, one 25 hours ago.
  client_->record(CompetitorStoreKind::apple, "1234", seenAt("", "1.0", 4.0), ISODate::string(now_ - 48h));
  client_->record(CompetitorStoreKind::apple, "1234", seenAt("", "2.0", 4.0), ISODate::string(now_ - 25h));
  const CompetitorMonitorResponse week = service_.monitor("tide", project(), 90);
  EXPECT_EQ(week.status, "ok");
  ASSERT_EQ(week.changes.size(), 1u);
  EXPECT_EQ(week.changes[0].toValue, "2.0");
  EXPECT_TRUE(service_.monitor("tide", project(), 1).changes.empty());
  const JSONValue json = week.toJSON();
  EXPECT_EQ(*(*json["changes"]).arrayValue()->at(0)["changeType"], JSONValue("new_version"));
  EXPECT_EQ(*(*json["competitors"]).arrayValue()->at(0)["lastChecked"], JSONValue(ISODate::string(now_ - 25h)));
}

TEST_F(CompetitorsServiceMonitorTest, SuggestFindsATermAndLeavesTrackedCompetitorsOut) {
  track({{CompetitorStoreKind::apple, "1234", "Tracked", {}, false}});
  const SuggestResponse typed = service_.suggest("tide", project(), std::string("  qr scanner\t"));
  EXPECT_EQ(searches_.back(), "qr scanner");
  EXPECT_EQ(typed.status, "degraded") << "no Google Play search";
  ASSERT_EQ(typed.suggestions.size(), 1u);
  EXPECT_EQ(typed.suggestions[0].id, "99");

  service_.suggest("tide", project(), std::string("   "));
  EXPECT_EQ(searches_.back(), "Weather") << "the app's own App Store genre";
  bundleId_.reset();
  const SuggestResponse none = service_.suggest("tide", project(), std::nullopt);
  EXPECT_EQ(none.status, "no_category");
  EXPECT_TRUE(none.detail);
}

}  // namespace
}  // namespace tw

namespace tw {
namespace {

TEST_F(CompetitorsServiceMonitorTest, MemoInputIsStagedAfterClearingTheEarlierMemo) {
  track({{CompetitorStoreKind::apple, "1234", "Tracked", {}, false}, {CompetitorStoreKind::apple, "5", "Never", {}, false}});
  client_->record(CompetitorStoreKind::apple, "1234", seenAt("", "1.0", 4.0), ISODate::string(now_ - 48h));
  const CSMarkerStore markers{project()};
  markers.writeMarkdown(CSMarkerKind::competitor, "# Old memo");
  markers.writeDone(CSMarkerKind::competitor, "competitor-analysis", ISODate::string(now_), {});
  EXPECT_EQ(service_.memoGenerated(project()).status, "ready");

  const CompetitorMemoGenerateResponse generated = service_.memoGenerate("tide", project(), 90);
  EXPECT_EQ(generated.feature, "competitor_analysis");
  EXPECT_FALSE(generated.skillAvailable) << "no prompt builder";
  EXPECT_EQ(service_.memoGenerated(project()), (CompetitorMemoGeneratedResponse{"pending", std::nullopt, {}}));
  const std::optional<JSONValue::Object> input = markers.readInputJSON(CSMarkerKind::competitor);
  ASSERT_TRUE(input);
  EXPECT_EQ(input->at("pkg"), JSONValue(""));
  EXPECT_EQ(input->at("competitors").arrayValue()->size(), 1u) << "a competitor never fetched has no listing";
}

}  // namespace
}  // namespace tw
