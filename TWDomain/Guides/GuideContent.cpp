#include "TWDomain/Guides/GuideContent.hpp"

#include "TWCore/Localization.hpp"
#include "TWCore/TWPaths.hpp"
#include "TWDomain/Guides/GuideTexts.hpp"

namespace tw {

namespace {

std::vector<GuidePage> buildGuidePages() {
  // The "running" body names the per-project state folder, filled in after the lookup.
  std::string running = TW_L(GuideTexts::running, "");
  const std::string placeholder = "%@";
  if (const auto at = running.find(placeholder); at != std::string::npos)
    running.replace(at, placeholder.size(), std::string(TWPaths::projectStateFolderName));

  const auto page = [](const char* id, const char* label, const char* title, const char* summary, std::string body) {
    return GuidePage{id, TW_L(label, "Guide page name (sidebar)"), TW_L(title, "Guide page heading"),
                     localized(summary), std::move(body)};
  };
  return {
      page("getting-started", "Getting started", "Getting started with Tidewell",
           "What Tidewell is, what each tab does, and how to open your first app.", localized(GuideTexts::gettingStarted)),
      page("setting-up", "Setting up", "Setting up Tidewell",
           "Pre-reqs and first-time setup. Stop after step 3 for a working dashboard; steps 4\u20135 unlock store-side "
           "reads and deploys. Optional features are on Extra features.",
           localized(GuideTexts::settingUp)),
      page("running", "Running Tidewell", "Running Tidewell",
           "Launching the app, background daemons, and where state lives.", running),
      page("full-cycle", "Full cycle", "Full cycle \u2014 from creation to live app",
           "Every step, in order, from Add App through routine updates and recurring maintenance.",
           localized(GuideTexts::fullCycle)),
      page("setting-up-android", "Setting up Android", "Setting up Android for deployment",
           "From scaffolded project to first Play upload, plus the path when iOS already ships.",
           localized(GuideTexts::settingUpAndroid)),
      page("setting-up-ios", "Setting up iOS", "Setting up iOS for deployment",
           "From scratch, or onto an app that already ships on Android.", localized(GuideTexts::settingUpIos)),
      page("extra-features", "Extra features", "Extra features \u2014 analytics, revenue, crashes, reports",
           "Optional Tidewell features and their one-time setup. None is needed to publish an app.",
           localized(GuideTexts::extraFeatures)),
      page("assets-workflow", "Assets workflow", "Generating, mirroring, and publishing store assets",
           "Render once, mirror across platforms, fan out across iOS device classes, publish to fastlane.",
           localized(GuideTexts::assetsWorkflow)),
      page("deploy-workflow", "Deploy workflow", "Deploying a release",
           "Lanes, subset deploys, preflight, and the concurrency model.", localized(GuideTexts::deployWorkflow)),
      page("troubleshooting", "Troubleshooting", "Troubleshooting",
           "The things that go wrong most often, and how to fix them.", localized(GuideTexts::troubleshooting)),
  };
}

}  // namespace

const std::vector<GuidePage>& GuideContent::pages() {
  static const std::vector<GuidePage> table = buildGuidePages();
  return table;
}

std::vector<std::string> GuideContent::pageIDs() {
  std::vector<std::string> ids;
  for (const GuidePage& page : pages()) ids.push_back(page.id);
  return ids;
}

const GuidePage* GuideContent::page(std::string_view id) {
  for (const GuidePage& page : pages())
    if (page.id == id) return &page;
  return nullptr;
}

}  // namespace tw
