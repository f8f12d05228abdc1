#include <gtest/gtest.h>

#include "TWDomain/Updates/AppUpdateRules.hpp"

namespace tw {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::system_clock;

UpdateRelease releaseOf(std::int64_t build, std::string version = "1.0", bool critical = false) {
  UpdateRelease release;
  release.version = std::move(version);
  release.build = build;
  release.critical = critical;
  return release;
}

TEST(AppUpdateRulesTest, ComparesDottedVersionsPieceByPiece) {
  struct Case {
    const char* a;
    const char* b;
    int expected;
  };
  for (const Case& c : {Case{"1.10", "1.9", 1}, Case{"1.2", "1.2.0", 0}, Case{"2", "10", -1}, Case{"1..2", "1.2", 0},
                        Case{"", "0", 0}, Case{"1.2-beta", "1.0", 0}, Case{".1.", "1", 0}, Case{"+3", "2", 1},
                        Case{"99999999999999999999", "1", -1}}) {
    EXPECT_EQ(AppUpdateRules::compareVersions(c.a, c.b), c.expected) << c.a << " vs " << c.b;
  }
}

TEST(AppUpdateRulesTest, NewerByBuildWhenKnownElseByVersion) {
  EXPECT_TRUE(AppUpdateRules::isNewer(releaseOf(42, "1.0"), InstalledVersion{"9.9", 41}));
  EXPECT_FALSE(AppUpdateRules::isNewer(releaseOf(42, "2.0"), InstalledVersion{"1.0", 42}));
  EXPECT_TRUE(AppUpdateRules::isNewer(releaseOf(1, "1.3"), InstalledVersion{"1.2.9", std::nullopt}));
  EXPECT_FALSE(AppUpdateRules::isNewer(releaseOf(99, "1.2"), InstalledVersion{"1.2", std::nullopt}));
}

TEST(AppUpdateRulesTest, MinimumSystemVersion) {
  UpdateRelease release = releaseOf(2);
  EXPECT_FALSE(AppUpdateRules::needsNewerOS(release, {26, 0, 1}));
  release.minimumOS = "26";
  EXPECT_FALSE(AppUpdateRules::needsNewerOS(release, {26, 0, 1}));
  release.minimumOS = "26.1";
  EXPECT_TRUE(AppUpdateRules::needsNewerOS(release, {26, 0, 1}));
  release.minimumOS = "26.0.1";
  EXPECT_FALSE(AppUpdateRules::needsNewerOS(release, {26, 0, 1}));
}

TEST(AppUpdateRulesTest, ReleaseNotesFollowPreferredLanguages) {
  UpdateRelease release = releaseOf(2);
  release.notes = {{"pt", "pt text"}, {"en", "en text"}};
  EXPECT_EQ(AppUpdateRules::releaseNotes(release, {"pt-BR", "en-US"}), "pt text");
  EXPECT_EQ(AppUpdateRules::releaseNotes(release, {"PT_br"}), "pt text");
  EXPECT_EQ(AppUpdateRules::releaseNotes(release, {}), "en text");
  release.notes = {{"fr", "fr text"}, {"es", "es text"}};
  EXPECT_EQ(AppUpdateRules::releaseNotes(release, {"de"}), "es text");
  release.notes = {{"EN", "upper"}, {"fr", "fr text"}};
  EXPECT_EQ(AppUpdateRules::releaseNotes(release, {"en"}), "upper");  // only as the first sorted key
  release.notes.clear();
  EXPECT_EQ(AppUpdateRules::releaseNotes(release, {"en"}), std::nullopt);
}

TEST(AppUpdateRulesTest, RenotifiesAfterThreeDaysOrOneDayWhenCritical) {
  const Clock::time_point now = Clock::time_point{} + 1000h;
  AppUpdateRecord told;
  told.notifiedBuild = 7;
  told.notifiedAt = now - 48h;
  EXPECT_FALSE(AppUpdateRules::shouldNotify(releaseOf(7), told, now));
  EXPECT_TRUE(AppUpdateRules::shouldNotify(releaseOf(7, "1.0", true), told, now));
  EXPECT_TRUE(AppUpdateRules::shouldNotify(releaseOf(8), told, now));
  told.notifiedAt = now - 72h;
  EXPECT_TRUE(AppUpdateRules::shouldNotify(releaseOf(7), told, now));
  EXPECT_TRUE(AppUpdateRules::shouldNotify(releaseOf(7), AppUpdateRecord{}, now));
}

TEST(AppUpdateRulesTest, SnoozeHoldsTheOfferUntilItsEnd) {
  const Clock::time_point now = Clock::time_point{} + 1000h;
  AppUpdateRecord snoozed;
  snoozed.snoozedBuild = 7;
  snoozed.snoozedUntil = now + 1s;
  EXPECT_FALSE(AppUpdateRules::mayOffer(releaseOf(7), snoozed, now));
  EXPECT_TRUE(AppUpdateRules::mayOffer(releaseOf(7, "1.0", true), snoozed, now));
  EXPECT_TRUE(AppUpdateRules::mayOffer(releaseOf(8), snoozed, now));
  snoozed.snoozedUntil = now;
  EXPECT_TRUE(AppUpdateRules::mayOffer(releaseOf(7), snoozed, now));
}

}  // namespace
}  // namespace tw
