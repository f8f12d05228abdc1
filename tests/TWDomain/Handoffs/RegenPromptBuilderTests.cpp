#include <gtest/gtest.h>

#include "TWDomain/Handoffs/PromptBuilder.hpp"
#include "TWDomain/Handoffs/RegenPromptBuilder.hpp"

namespace tw {
namespace {

using RegenStore = RegenPromptBuilder::TargetStore;
using RegenTarget = RegenPromptBuilder::Target;
using RegenSlot = RegenPromptBuilder::Target::Slot;

AppSummary regenApp() {
  AppSummary app;
  app.id = "demo";
  app.name = "Demo";
  app.path = "/p/demo";
  return app;
}

bool regenHas(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(RegenPromptBuilder, StoresParseOnlyTheirExactRawValues) {
  EXPECT_EQ(RegenPromptBuilder::targetStoreFromRaw("playStore"), RegenStore::playStore);
  EXPECT_EQ(RegenPromptBuilder::targetStoreFromRaw("both"), RegenStore::both);
  EXPECT_EQ(RegenPromptBuilder::targetStoreFromRaw("PlayStore"), std::nullopt);
  EXPECT_EQ(RegenPromptBuilder::targetStoreFromRaw(""), std::nullopt);
  for (const char* slot : {"icon", "tenInchScreenshots", "appStoreIcon1024", "ipad13Screenshots"})
    EXPECT_TRUE(RegenPromptBuilder::supportsSlot(slot)) << slot;
  for (const char* slot : {"iphone65Screenshots", "ipad129Screenshots", "Icon", ""})
    EXPECT_FALSE(RegenPromptBuilder::supportsSlot(slot)) << slot;
}

TEST(RegenPromptBuilder, FullSetPrompt) {
  EXPECT_EQ(RegenPromptBuilder::assetSetPrompt(regenApp(), RegenStore::appStore, std::nullopt),
            "Generate the full app store asset set for my Flutter app using the `kel-app-store-assets` skill.\n"
            "\n"
            "App: Demo\n"
            "Project directory: /p/demo\n"
            "Target store: App Store only (pass `targetStore: \"appStore\"` to the skill)\n"
            "\n"
            "Follow the skill's interactive workflow:\n"
            "1. Explore the project (pubspec.yaml, lib/theme, lib/screens, lib/models, CLAUDE.md) and detect the "
            "primary UI language.\n"
            "2. Ask me for the required info — tagline, category, 7 key features, color palette, locales — suggesting "
            "inferred values from step 1. Do NOT re-ask for target store (already set to \"appStore\" above).\n"
            "3. Render the complete asset set into `store-assets/ios/` and install the Flutter launcher icons.\n"
            "4. Save the final config to `store-assets/.skill-config.json` so single-image regenerations can reuse "
            "the same design later.");
}

TEST(RegenPromptBuilder, SubsetOfTheIconAloneListsTheRestAsUntouchedAndInstallsLauncherIcons) {
  EXPECT_EQ(
      RegenPromptBuilder::assetSetPrompt(regenApp(), RegenStore::playStore, std::vector<std::string>{"icon"}),
      "Regenerate a SUBSET of app store assets for my Flutter app using the `kel-app-store-assets` skill.\n"
      "\n"
      "App: Demo\n"
      "Project directory: /p/demo\n"
      "Target store: Play Store only (pass `targetStore: \"playStore\"` to the skill)\n"
      "Slots to regenerate: App icon\n"
      "Slots to LEAVE UNTOUCHED: Feature graphic, Phone screenshots, 7″ tablet screenshots, 10″ tablet screenshots\n"
      "\n"
      "Steps:\n"
      "1. Detect REGEN mode by reading `store-assets/.skill-config.json` — it should already exist from a prior full "
      "run. Use the persisted design system (palette, category, iconSvg, screens[], localized text) verbatim. Do NOT "
      "re-ask me for tagline, category, screens, or locales.\n"
      "2. If `.skill-config.json` is missing, stop and tell me — partial regen requires an existing config so the new "
      "outputs match the rest of the listing. Don't fall back to a fresh interrogation.\n"
      "3. Invoke the skill with `only: { slot: \"icon\" }` so it renders ONLY the selected slot and leaves every other "
      "file (and other slot's files) on disk untouched. Outputs go to `store-assets/`.\n"
      "4. Because `icon` is included, the launcher-install step also runs — propagate the new 1024 master into "
      "Android mipmaps (`android/app/src/main/res/mipmap-*/ic_launcher.png`), iOS AppIcon "
      "(`ios/Runner/Assets.xcassets/AppIcon.appiconset/*.png`), and `web/icons/` + macOS AppIcon if those scaffolds "
      "exist.");

  const std::string all = RegenPromptBuilder::assetSetPrompt(regenApp(), RegenStore::both, RegenPromptBuilder::playSlots());
  EXPECT_FALSE(regenHas(all, "LEAVE UNTOUCHED"));
  EXPECT_TRUE(regenHas(all, "ONLY the selected slots and"));
  EXPECT_TRUE(regenHas(all, "Outputs go to `store-assets/ and store-assets/ios/`."));

  const std::string custom =
      RegenPromptBuilder::assetSetPrompt(regenApp(), RegenStore::both, std::vector<std::string>{"hero", "phoneScreenshots"});
  EXPECT_TRUE(regenHas(custom, "Slots to regenerate: hero, Phone screenshots\n"));
  EXPECT_TRUE(regenHas(custom, "`only: { slot: [\"hero\", \"phoneScreenshots\"] }`"));
  EXPECT_TRUE(regenHas(custom, "4. Do NOT touch the device launcher icons — `icon` is excluded"));
  EXPECT_TRUE(regenHas(RegenPromptBuilder::assetSetPrompt(regenApp(), RegenStore::both, std::vector<std::string>{}),
                       "`only: { slot: [] }`"));
}

TEST(RegenPromptBuilder, TheIosStoreIconTargetRendersTheIconAndWarnsAgainstShortcuts) {
  EXPECT_EQ(RegenPromptBuilder::targetPrompt(regenApp(), RegenTarget{RegenSlot::single("appStoreIcon1024")}, RegenStore::appStore),
            "Regenerate ONE specific app store asset for my Flutter app using the `kel-app-store-assets` skill.\n"
            "\n"
            "App: Demo\n"
            "Project directory: /p/demo\n"
            "Target store: App Store only (pass `targetStore: \"appStore\"` to the skill)\n"
            "Slot: appStoreIcon1024\n"
            "\n"
            "Before running the skill, gather the context you'll need — Claude Code doesn't know what this specific "
            "image is supposed to show:\n"
            "\n"
            "1. Open `store-assets/.skill-config.json` and use the top-level `appName`, `tagline`, `category`, and "
            "`colors` — those drive the icon rendering (there is no per-index entry for this slot).\n"
            "2. Summarize in 1–2 lines what you're about to render (e.g. \"regenerating screen 3: 'Budget tracker' — "
            "bar chart of monthly spend\") and let me confirm or redirect before you call the skill.\n"
            "\n"
            "Then invoke the skill with `only: { slot: \"icon\" }` so it renders ONLY this one image and leaves every "
            "other file untouched. Overwrite the file in place and keep its exact filename.\n"
            "\n"
            "Important — do NOT shortcut by hand-rendering directly to the source dir. Run the skill so its "
            "launcher-install step fires: it resizes the new 1024×1024 master into every device-icon slot the project "
            "actually uses (`ios/Runner/Assets.xcassets/AppIcon.appiconset/*.png`, "
            "`android/app/src/main/res/mipmap-*/ic_launcher.png`, plus `web/icons/` and "
            "`macos/.../AppIcon.appiconset/` if those scaffolds exist). That propagation is what makes the new icon "
            "become the actual app icon on the device — publishing to the fastlane metadata dir alone won't update "
            "what users see on their home screen.");
}

TEST(RegenPromptBuilder, OneIndexAcrossTheAndroidDevices) {
  const RegenTarget target{RegenSlot::multiple(RegenPromptBuilder::androidDeviceSlots()), 3, "en-US"};
  EXPECT_EQ(RegenPromptBuilder::targetPrompt(regenApp(), target, RegenStore::playStore),
            "Regenerate the same screenshot index across ALL device types for my Flutter app using the "
            "`kel-app-store-assets` skill.\n"
            "\n"
            "App: Demo\n"
            "Project directory: /p/demo\n"
            "Target store: Play Store only (pass `targetStore: \"playStore\"` to the skill)\n"
            "Slot: phone + 7″ tablet + 10″ tablet\n"
            "Index (1-based): 3\n"
            "Locale: en-US\n"
            "Files to regenerate:\n"
            "  - store-assets/screenshots/phone/3_en-US.png\n"
            "  - store-assets/screenshots/tablet7/3_en-US.png\n"
            "  - store-assets/screenshots/tablet10/3_en-US.png\n"
            "\n"
            "Before running the skill, gather the context you'll need — Claude Code doesn't know what this specific "
            "image is supposed to show:\n"
            "\n"
            "1. Read each of the existing files (they're PNGs — use the Read tool so you can see them visually). They "
            "all depict the SAME screen at different dimensions, so the replacement must keep the content consistent "
            "across devices:\n"
            "   - `store-assets/screenshots/phone/3_en-US.png`\n"
            "   - `store-assets/screenshots/tablet7/3_en-US.png`\n"
            "   - `store-assets/screenshots/tablet10/3_en-US.png`\n"
            "2. Open `store-assets/.skill-config.json` and look at `screens[2]` — its `mockTitle` and `description` "
            "define what THIS screenshot should depict. If the entry is missing, ask me what this screen should show "
            "before rendering.\n"
            "3. Glance at the other images in each device folder so the replacement matches the visual style, layout "
            "conventions, and typography of its siblings:\n"
            "   - `store-assets/screenshots/phone/`\n"
            "   - `store-assets/screenshots/tablet7/`\n"
            "   - `store-assets/screenshots/tablet10/`\n"
            "4. Summarize in 1–2 lines what you're about to render across the three device types (e.g. \"regenerating "
            "screen 3 on phone + 7″ + 10″: 'Budget tracker' — bar chart of monthly spend, now in green\") and let me "
            "confirm or redirect before you call the skill.\n"
            "\n"
            "Then invoke the skill with `only: { slot: [\"phoneScreenshots\", \"sevenInchScreenshots\", "
            "\"tenInchScreenshots\"], index: 3, locale: \"en-US\" }` — the `slot` array tells the generator to render "
            "index 3 for every listed device slot in one pass. Every other file (other indices, icon, feature "
            "graphic) stays untouched. Overwrite the files in place and keep their exact filenames.");
}

TEST(RegenPromptBuilder, TargetVariants) {
  const auto prompt = [](const RegenTarget& target) {
    return RegenPromptBuilder::targetPrompt(regenApp(), target, RegenStore::both);
  };
  // Without a locale no file is named, so there is no read step; the folders still are.
  const std::string noLocale = prompt(RegenTarget{RegenSlot::multiple(RegenPromptBuilder::androidDeviceSlots()), 3});
  EXPECT_FALSE(regenHas(noLocale, "Files to regenerate"));
  EXPECT_TRUE(regenHas(noLocale, "1. Open `store-assets/.skill-config.json` and look at `screens[2]`"));
  EXPECT_TRUE(regenHas(noLocale, "   - `store-assets/screenshots/tablet10/`"));

  const std::string ios = prompt(RegenTarget{RegenSlot::multiple(RegenPromptBuilder::iosDeviceSlots()), 1});
  EXPECT_TRUE(regenHas(ios, "`only: { slot: [\"phoneScreenshots\", \"tenInchScreenshots\"], index: 1 }`"));
  EXPECT_TRUE(regenHas(ios, "Slot: iPhone 6.9″ + iPad 13″\n"));
  EXPECT_TRUE(regenHas(ios, "   - `store-assets/ios/screenshots/iphone-6.9/`\n   - `store-assets/ios/screenshots/ipad-13/`"));

  const std::string mixed = prompt(RegenTarget{RegenSlot::multiple({"phoneScreenshots", "iphone69Screenshots"}), 2});
  EXPECT_TRUE(regenHas(mixed, "`only: { slot: \"phoneScreenshots\", index: 2 }`"));
  EXPECT_TRUE(regenHas(mixed, "Slot: phone + iPhone 6.9″\n"));

  EXPECT_EQ(prompt(RegenTarget{RegenSlot::multiple({"featureGraphic"}), std::nullopt, std::nullopt, "fg.png", "feature-graphic"}),
            prompt(RegenTarget{RegenSlot::single("featureGraphic"), std::nullopt, std::nullopt, "fg.png", "feature-graphic"}));

  const std::string noIndex =
      prompt(RegenTarget{RegenSlot::multiple({"phoneScreenshots", "tenInchScreenshots"}), std::nullopt, std::nullopt, "1_de.png",
                    "screenshots/phone"});
  EXPECT_TRUE(regenHas(noIndex, "across ALL device types"));
  EXPECT_TRUE(regenHas(noIndex, "File to regenerate: store-assets/screenshots/phone/1_de.png\n"));
  EXPECT_TRUE(regenHas(noIndex, "render index ? for every listed device slot"));
  EXPECT_TRUE(regenHas(noIndex, "2. Open `store-assets/.skill-config.json` to pick up the design system"));

  const std::string graphicFirst = prompt(RegenTarget{RegenSlot::multiple({"featureGraphic", "phoneScreenshots"}), 2});
  EXPECT_TRUE(regenHas(graphicFirst, "those drive the featureGraphic rendering"));
  EXPECT_FALSE(regenHas(graphicFirst, "screens["));
  EXPECT_FALSE(regenHas(graphicFirst, "Important — do NOT shortcut"));
}

TEST(RegenPromptBuilder, ContextBlockIsAppendedTrimmedOrNotAtAll) {
  EXPECT_EQ(PromptBuilder::appendingContextBlock("P", " \n\t\n"), "P");
  EXPECT_EQ(PromptBuilder::appendingContextBlock("P", "\n\ntagline: Calm\n\n"),
            "P\n\n--- USER-PROVIDED CONTEXT (from Tidewell pre-prompt modal) ---\ntagline: Calm\n---\nThe values above "
            "are authoritative answers for any question the skill would otherwise ask. Missing or `(skip)`-marked "
            "values mean fall back to the skill's normal interactive flow.\n");
}

}  // namespace
}  // namespace tw
