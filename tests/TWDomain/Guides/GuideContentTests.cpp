#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <thread>

#include "TWDomain/Guides/GuideContent.hpp"
#include "TWDomain/Guides/GuideMarkdown.hpp"

namespace tw {
namespace {

using Kind = GuideBlock::Kind;

std::vector<std::string> headingsOf(const GuidePage& page) {
  std::vector<std::string> headings;
  for (const GuideBlock& block : GuideMarkdown::parse(page.body))
    if (block.kind == Kind::h2 || block.kind == Kind::h3) headings.push_back(block.text);
  return headings;
}

TEST(GuideContentTest, TenPagesInOrderWithExactLookup) {
  const std::vector<std::string> ids{"getting-started",    "setting-up",     "running",         "full-cycle",
                                     "setting-up-android", "setting-up-ios", "extra-features",  "assets-workflow",
                                     "deploy-workflow",    "troubleshooting"};
  EXPECT_EQ(GuideContent::pageIDs(), ids);
  ASSERT_NE(GuideContent::page("troubleshooting"), nullptr);
  EXPECT_EQ(GuideContent::page("troubleshooting"), &GuideContent::pages()[9]);
  for (const char* missing : {"Troubleshooting", "", "nope"}) EXPECT_EQ(GuideContent::page(missing), nullptr) << missing;
  EXPECT_EQ(GuideContent::pages()[3].title, "Full cycle \u2014 from creation to live app");
  EXPECT_EQ(GuideContent::pages()[2].label, "Running Tidewell");
  for (const GuidePage& page : GuideContent::pages()) {
    EXPECT_GT(page.body.size(), 1000u) << page.id;
    EXPECT_LT(page.body.size(), 12000u) << page.id;
  }
}

TEST(GuideContentTest, BuiltOnceForConcurrentReaders) {
  std::vector<const std::vector<GuidePage>*> seen(8);
  {
    std::vector<std::jthread> readers;
    for (std::size_t i = 0; i < seen.size(); ++i) readers.emplace_back([&seen, i] { seen[i] = &GuideContent::pages(); });
  }
  for (const auto* table : seen) {
    EXPECT_EQ(table, seen.front());
    EXPECT_EQ(table->size(), 10u);
  }
}

TEST(GuideContentTest, BodiesCarryTheirSectionHeadings) {
  const std::map<std::string, std::vector<std::string>> expected{
      {"getting-started",
       {"What Tidewell is", "First time here?", "Layout", "The Portfolio page", "The Overview tab",
        "What the Overview buttons do", "The embedded agent panel", "Where to go next"}},
      {"setting-up",
       {"How to read this page", "1. Developer tools", "2. First launch", "3. Configure your portfolio roots",
        "4. Per-app wiring", "5. Per-credential setup",
        "5a. Google Play API \u2014 needed for Android deploy, Store State, questionnaires, Play reviews",
        "5b. App Store Connect API \u2014 needed for iOS deploy, Store State, bundle ID register, App Store reviews",
        "5c. GitHub Pages (optional) \u2014 needed for \"Publish privacy policy\"", "Verify"}},
      {"running", {"A regular desktop app", "What runs in the background", "Where state lives"}},
      {"setting-up-android",
       {"Three prerequisites", "Path A \u2014 fresh app, Android-only or Android-first",
        "Path B \u2014 iOS already ships, you're adding Android", "Pull options reference", "Questionnaires",
        "Where to go next"}},
      {"setting-up-ios",
       {"What Apple requires", "Path A \u2014 fresh app, iOS from day one", "Path B \u2014 Android already ships, adding iOS",
        "Path C \u2014 already on App Store, syncing back", "Xcode signing style"}},
      {"extra-features",
       {"Before you start", "The features", "Firebase + GA4 \u2014 needed for DAU, Retention",
        "AdMob revenue \u2014 needed for the AdMob panel and the Ad revenue tile",
        "Crashlytics BigQuery export \u2014 needed for Top crashes and the Crash Inbox",
        "Play bulk-report bucket \u2014 needed for the Play Console panel and Top movers"}},
      {"assets-workflow",
       {"The two-layer model", "Regenerating from scratch", "Launcher icon inspector", "Mirroring across platforms",
        "Slot mapping cheat sheet", "Pulling from the stores", "Publishing"}},
      {"deploy-workflow",
       {"Android lanes", "iOS lanes", "Subset deploys", "Preflight", "Version bumping", "Concurrency",
        "Where text and images come from"}},
  };
  for (const auto& [id, headings] : expected) EXPECT_EQ(headingsOf(*GuideContent::page(id)), headings) << id;

  const std::vector<std::string> cycle = headingsOf(*GuideContent::page("full-cycle"));
  ASSERT_EQ(cycle.size(), 26u);
  EXPECT_EQ(cycle[1], "1. Create the app");
  EXPECT_EQ(cycle[9], "9a. Play Store listing text");
  EXPECT_EQ(cycle.back(), "24. When something fails");

  const std::vector<std::string> trouble = headingsOf(*GuideContent::page("troubleshooting"));
  ASSERT_EQ(trouble.size(), 22u);
  EXPECT_EQ(trouble.front(), "\"No service account configured\"");
  EXPECT_EQ(trouble.back(), "Mirrored files look letterboxed when I expected them stretched");
}

TEST(GuideContentTest, FullCycleStepsEndWithTheirWhy) {
  const std::vector<GuideBlock> blocks = GuideMarkdown::parse(GuideContent::page("full-cycle")->body);
  std::size_t steps = 0;
  for (std::size_t i = 1; i < blocks.size(); ++i) {
    if (blocks[i].kind != Kind::h2) continue;
    ++steps;
    if (steps > 1) EXPECT_TRUE(blocks[i - 1].kind == Kind::minor || blocks[i - 1].kind == Kind::action) << blocks[i].text;
  }
  EXPECT_EQ(blocks.back().kind, Kind::minor);
  EXPECT_EQ(blocks[blocks.size() - 2].text, "24. When something fails");
  EXPECT_EQ(steps, 25u);
}

TEST(GuideContentTest, MachineSpecificTextsNameThisPlatform) {
  const std::vector<GuideBlock> running = GuideMarkdown::parse(GuideContent::page("running")->body);
  EXPECT_NE(std::find(running.begin(), running.end(), GuideBlock{Kind::code, "~/.local/share/Tidewell/", {}}), running.end());
  bool markerSpan = false;
  for (const GuideBlock& block : running)
    for (const GuideInlineSegment& segment : GuideMarkdown::inlineSegments(block.text))
      markerSpan = markerSpan || (segment.isCode && segment.text == ".tovrik/");
  EXPECT_TRUE(markerSpan);

  const std::vector<GuideBlock> trouble = GuideMarkdown::parse(GuideContent::page("troubleshooting")->body);
  const auto gcloud = std::find_if(trouble.begin(), trouble.end(), [](const GuideBlock& block) {
    return block.kind == Kind::code && block.text.starts_with("gcloud auth application-default login");
  });
  ASSERT_NE(gcloud, trouble.end());
  EXPECT_NE(gcloud->text.find("\n  --client-id-file=<your-oauth-client.json> \\\n  --scopes="), std::string::npos);
  for (const GuidePage& page : GuideContent::pages()) {
    EXPECT_EQ(page.body.find("Library/Application Support"), std::string::npos) << page.id;
    EXPECT_EQ(page.body.find("brew install"), std::string::npos) << page.id;
  }
}

}  // namespace
}  // namespace tw
