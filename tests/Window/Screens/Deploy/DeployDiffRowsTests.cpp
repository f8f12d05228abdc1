#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Tidewell/Window/Screens/Deploy/DeployDiffRows.hpp"

namespace tw {
namespace {

// Each row as "mark subject: detail", "…" for a detail that waits, "[play code]" for the placeholder.
std::vector<std::string> shown(const std::vector<DeployDiffRow>& rows) {
  std::vector<std::string> out;
  for (const auto& row : rows) {
    if (row.kind == DeployDiffRow::Kind::playVersionCodePlaceholder) {
      out.push_back("[play code]");
      continue;
    }
    out.push_back(row.mark + " " + row.subject + ": " + (row.loading ? "…" : row.detail));
  }
  return out;
}

DeployPlanner::Plan plan(std::string before, std::string after,
                         std::optional<DeployPlanner::PubspecVersion> iosOverride = std::nullopt) {
  DeployPlanner::Plan made;
  made.version.before = std::move(before);
  made.version.after = std::move(after);
  made.iosOverride = std::move(iosOverride);
  return made;
}

DeployDiffInput input(Platform platform, std::string lane, bool builds, bool bump,
                      const DeployPlanner::Plan* plan = nullptr) {
  DeployDiffInput made;
  made.platform = platform;
  made.laneId = std::move(lane);
  made.laneBuilds = builds;
  made.bump = bump;
  made.plan = plan;
  return made;
}

constexpr const char* aab = "build/app/outputs/bundle/release/app-release.aab";

TEST(DeployDiffRowsTests, AndroidRowsFollowTheLaneTheLoadAndTheBump) {
  DeployDiffInput production = input(Platform::android, "production", true, true);
  EXPECT_EQ(shown(deployDiffRows(production)),
            (std::vector<std::string>{"~ pubspec.yaml version: …", std::string("+ ") + aab + ": rebuild",
                                      "~ Play Console track: production", "[play code]", "~ metadata + images: …"}));

  const auto bumped = plan("1.2.0+7", "1.2.1+8");
  production.plan = &bumped;
  production.playLiveVersionCode = 7;
  EXPECT_EQ(shown(deployDiffRows(production)),
            (std::vector<std::string>{"~ pubspec.yaml version: 1.2.0+7 → 1.2.1+8", std::string("+ ") + aab + ": rebuild",
                                      "~ Play Console track: production", "= last AAB version code on Play: 7",
                                      "~ metadata + images: full subset"}));

  // No build and no track for the listing lane; no version code row when Play has no live release.
  DeployDiffInput listing = input(Platform::android, "metadata_only", false, false, &bumped);
  listing.selectionSummary = "2 locales, 5 screenshots";
  EXPECT_EQ(shown(deployDiffRows(listing)),
            (std::vector<std::string>{"= pubspec.yaml version: 1.2.0+7", "~ metadata + images: 2 locales, 5 screenshots"}));
  EXPECT_TRUE(deployDiffRows(production)[1].monospacedSubject);
}

TEST(DeployDiffRowsTests, AnIosBuildIdentityLeavesThePubspecAloneEvenWithTheBumpOn) {
  const auto overridden = plan("1.2.0+7", "1.2.1+8", DeployPlanner::PubspecVersion{"2.0.0", 41});
  DeployDiffInput testflight = input(Platform::ios, "ios_testflight", true, true, &overridden);
  EXPECT_EQ(shown(deployDiffRows(testflight)),
            (std::vector<std::string>{"= pubspec.yaml version: 1.2.0+7", "+ IPA build identity: 2.0.0 (41) — env override",
                                      "+ build/ios/ipa/Runner.ipa: rebuild",
                                      "~ App Store Connect: upload via pilot (skip-wait)"}));
  const auto plain = plan("1.2.0+7", "1.2.1+8");
  testflight.plan = &plain;
  testflight.bump = false;
  EXPECT_EQ(shown(deployDiffRows(testflight))[0], "= pubspec.yaml version: 1.2.0+7");
  EXPECT_EQ(shown(deployDiffRows(testflight))[1], "+ build/ios/ipa/Runner.ipa: rebuild");
}

TEST(DeployDiffRowsTests, TheIosUploadPhraseFollowsTheLaneAndBothCategories) {
  struct Case {
    const char* lane;
    bool metadata, screenshots;
    const char* text;
  };
  for (const Case& c : {Case{"ios_testflight", false, false, "upload via pilot (skip-wait)"},
                        Case{"ios_metadata_only", true, true, "listing metadata + screenshots (deliver)"},
                        Case{"ios_metadata_only", true, false, "listing metadata only (deliver)"},
                        Case{"ios_metadata_only", false, true, "screenshots only (deliver)"},
                        Case{"ios_metadata_only", false, false, "nothing selected"},
                        Case{"ios_app_store", true, true, "binary + metadata + screenshots (no submission)"},
                        Case{"ios_app_store", true, false, "binary + metadata (no submission, no screenshots)"},
                        Case{"ios_app_store", false, true, "binary + screenshots (no submission, no metadata)"},
                        Case{"ios_app_store", false, false, "binary only (no metadata, no screenshots, no submission)"},
                        Case{"ios_promote_to_production", false, true, "submit for review + auto release"},
                        Case{"IOS_APP_STORE", true, true, ""}}) {
    EXPECT_EQ(iosUploadSummary(c.lane, c.metadata, c.screenshots), c.text) << c.lane;
  }
}

}  // namespace
}  // namespace tw
