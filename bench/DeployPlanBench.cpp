// Planning one deploy of an app with 40 locales, on Google Play and on the App Store: the plan the
// confirmation sheet recomputes on every change.
#include <benchmark/benchmark.h>

#include "TWDomain/Deploy/DeployPlanner.hpp"

namespace {

using namespace tw;

DeployInventoryBuilder::DeployInventory inventoryOf40Locales(bool android) {
  DeployInventoryBuilder::DeployInventory inventory;
  inventory.appId = "tide_app";
  inventory.contract = {android ? 1 : 5, true, ""};
  for (int index = 0; index < 40; ++index) {
    DeployInventoryBuilder::LocaleInventory locale;
    locale.locale = "l" + std::to_string(100 + index);
    if (android) {
      locale.changelogs = {"41", "42", "43"};
      DeployInventoryBuilder::LocaleImagesInventory images;
      images.icon = DeployInventoryBuilder::ImageFileInfo{"icon.png", 512, 512};
      for (int shot = 0; shot < 8; ++shot) images.phoneScreenshots.push_back({std::to_string(shot) + ".png", 1080, 1920});
      locale.images = images;
    } else {
      DeployInventoryBuilder::LocaleIosImagesInventory images;
      for (int shot = 0; shot < 8; ++shot) images.iphone69Screenshots.push_back({std::to_string(shot) + ".png", 1320, 2868});
      locale.iosImages = images;
    }
    inventory.locales.push_back(locale);
  }
  return inventory;
}

UploadSelection selectionFor(const DeployInventoryBuilder::DeployInventory& inventory, bool android) {
  UploadSelection selection;
  if (android) {
    selection.text.emplace();
    selection.images.emplace();
    for (const auto& locale : inventory.locales) {
      (*selection.text)[locale.locale] = LocaleTextSelection{true, true, false, false, true, std::vector<std::string>{"43"}};
      (*selection.images)[locale.locale] =
          LocaleImagesSelection{true, false, std::vector<std::string>{"0.png", "1.png"}, {}, {}};
    }
  } else {
    selection.iosText.emplace();
    selection.iosImages.emplace();
    for (const auto& locale : inventory.locales) {
      (*selection.iosText)[locale.locale] = LocaleIosTextSelection{};
      AppStoreImagesSelection images;
      images.iphone69Screenshots = std::vector<std::string>{"0.png"};
      (*selection.iosImages)[locale.locale] = images;
    }
  }
  return selection;
}

void planDeploy(benchmark::State& state, bool android) {
  DeployPlanner::Context context;
  context.appId = "tide_app";
  context.appName = "Tide";
  context.androidApplicationId = "com.example.tide";
  context.iosBundleId = "com.example.tide.ios";
  context.pubspec = DeployPlanner::PubspecVersion{"1.4.2", 41};
  context.playLiveVersionCode = 57;
  context.lanes = {"production", "ios_app_store"};
  context.inventory = inventoryOf40Locales(android);
  DeployPlanner::Input input;
  input.lane = *DeployLane::lane(android ? "production" : "ios_app_store");
  input.platform = android ? Platform::android : Platform::ios;
  input.selection = selectionFor(*context.inventory, android);
  input.typed = "com.example.tide";
  for (auto _ : state) {
    const DeployPlanner::Plan plan = DeployPlanner::plan(input, context);
    benchmark::DoNotOptimize(plan.json());
  }
}

void BM_PlanAndroid40Locales(benchmark::State& state) { planDeploy(state, true); }
void BM_PlanIos40Locales(benchmark::State& state) { planDeploy(state, false); }

}  // namespace

BENCHMARK(BM_PlanAndroid40Locales);
BENCHMARK(BM_PlanIos40Locales);
