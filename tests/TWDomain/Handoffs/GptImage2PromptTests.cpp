#include <gtest/gtest.h>

#include "TWDomain/Handoffs/GptImage2Prompt.hpp"
#include "TWDomain/Metadata/LocaleMetadata.hpp"

namespace tw {
namespace {

AppSummary imageApp(std::optional<std::string> description = std::nullopt) {
  AppSummary app;
  app.id = "tides";
  app.name = "Tides";
  app.path = "/p";
  app.description = std::move(description);
  return app;
}

// The table with both platforms' slot specs applied, as the assets tab builds it.
std::vector<PromptAssetOption> imageOptionTable() {
  std::map<std::string, SlotSpec> specs = AssetSlots::specs(Platform::android);
  for (const auto& [slot, spec] : AssetSlots::specs(Platform::ios)) specs.emplace(slot, spec);
  return GptImage2Prompt::options(specs);
}

PromptAssetOption imageOption(const std::string& id) {
  for (const PromptAssetOption& row : imageOptionTable())
    if (row.id == id) return row;
  throw std::logic_error("no option " + id);
}

std::vector<PromptAssetOption> imageOptions(const std::vector<std::string>& ids) {
  std::vector<PromptAssetOption> chosen;
  for (const std::string& id : ids) chosen.push_back(imageOption(id));
  return chosen;
}

bool imageHas(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
bool imageEndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

TEST(GptImage2Prompt, TheSlotSpecsGiveTheTableSizesAndFolders) {
  struct Row {
    std::string id;
    std::int64_t width, height;
    std::string sourceDir;
    std::int64_t maxFiles;
    bool singleFile;
  };
  const std::vector<Row> expected{
      {"ios.appStoreIcon1024", 1024, 1024, "ios/appstore-icon", 1, true},
      {"ios.iphone69Screenshots", 1320, 2868, "ios/screenshots/iphone-6.9", 10, false},
      {"ios.ipad13Screenshots", 2064, 2752, "ios/screenshots/ipad-13", 10, false},
      {"android.icon", 512, 512, "icons", 1, true},
      {"android.featureGraphic", 1024, 500, "feature-graphic", 1, true},
      {"android.phoneScreenshots", 1080, 1920, "screenshots/phone", 8, false},
      {"android.sevenInchScreenshots", 1200, 1920, "screenshots/tablet7", 8, false},
      {"android.tenInchScreenshots", 1600, 2560, "screenshots/tablet10", 8, false},
  };
  const std::vector<PromptAssetOption> rows = imageOptionTable();
  ASSERT_EQ(rows.size(), expected.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].id, expected[i].id);
    EXPECT_EQ(rows[i].width, expected[i].width) << rows[i].id;
    EXPECT_EQ(rows[i].height, expected[i].height) << rows[i].id;
    EXPECT_EQ(rows[i].sourceDir, expected[i].sourceDir) << rows[i].id;
    EXPECT_EQ(rows[i].maxFiles, expected[i].maxFiles) << rows[i].id;
    EXPECT_EQ(rows[i].singleFile, expected[i].singleFile) << rows[i].id;
  }
  // A spec with its own size and folder overrides the defaults of its row only.
  SlotSpec custom;
  custom.slot = "icon";
  custom.sourceDir = "my-icons";
  custom.exactWidth = 256;
  custom.exactHeight = 256;
  const std::vector<PromptAssetOption> overridden = GptImage2Prompt::options({{"icon", custom}});
  EXPECT_EQ(overridden[3].width, 256);
  EXPECT_EQ(overridden[3].sourceDir, "my-icons");
  EXPECT_FALSE(overridden[3].singleFile);
  EXPECT_EQ(overridden[0].sourceDir, "ios/appstore-icon");

  EXPECT_EQ(GptImage2Prompt::selectedIDs(Platform::ios, rows, std::vector<std::string>{"iphone69Screenshots"}),
            std::set<std::string>{"ios.iphone69Screenshots"});
  EXPECT_EQ(GptImage2Prompt::selectedIDs(Platform::ios, rows, std::vector<std::string>{}).size(), 3u);
  EXPECT_EQ(GptImage2Prompt::selectedIDs(Platform::android, rows, std::nullopt).size(), 5u);
  EXPECT_EQ(promptAssetKindFromString("feature"), PromptAssetOption::Kind::feature);
  EXPECT_EQ(promptAssetKindFromString("Feature"), std::nullopt);
}

TEST(GptImage2Prompt, BatchesSplitScreenshotsAndCapFixedOutputsAtTen) {
  struct Case {
    std::vector<PromptAssetOption> options;
    std::vector<std::pair<std::string, std::string>> labels;  // label, output label
  };
  PromptAssetOption dozen = imageOption("android.icon");
  dozen.fixedCount = 12;
  dozen.shortLabel = "dozen";
  std::vector<PromptAssetOption> eleven(11, imageOption("android.icon"));
  const std::vector<Case> cases{
      {imageOptions(GptImage2Prompt::iosOptionIDs()),
       {{"Batch 1/3: iOS app icon", "1 fixed image"},
        {"Batch 2/3: iPhone screenshots", "screenshot outputs match attachments"},
        {"Batch 3/3: iPad screenshots", "screenshot outputs match attachments"}}},
      {imageOptions(GptImage2Prompt::androidOptionIDs()),
       {{"Batch 1/4: Android icon + feature graphic", "2 fixed images"},
        {"Batch 2/4: Android phone screenshots", "screenshot outputs match attachments"},
        {"Batch 3/4: 7-inch tablet screenshots", "screenshot outputs match attachments"},
        {"Batch 4/4: 10-inch tablet screenshots", "screenshot outputs match attachments"}}},
      {imageOptions({"android.icon", "android.phoneScreenshots", "android.featureGraphic"}),
       {{"Batch 1/3: Android icon", "1 fixed image"},
        {"Batch 2/3: Android phone screenshots", "screenshot outputs match attachments"},
        {"Batch 3/3: feature graphic", "1 fixed image"}}},
      {eleven,
       {{"Batch 1/2: Android icon + Android icon + Android icon + Android icon + Android icon + Android icon + Android "
         "icon + Android icon + Android icon + Android icon",
         "10 fixed images"},
        {"Batch 2/2: Android icon", "1 fixed image"}}},
      {{imageOption("android.icon"), dozen}, {{"Batch 1/2: Android icon", "1 fixed image"}, {"Batch 2/2: dozen", "12 fixed images"}}},
      {{}, {}},
  };
  for (const Case& c : cases) {
    const std::vector<PromptBatch> batches = GptImage2Prompt::batches(imageApp(), c.options, "en-US", "");
    std::vector<std::pair<std::string, std::string>> labels;
    for (const PromptBatch& batch : batches) labels.emplace_back(batch.label, batch.outputLabel);
    EXPECT_EQ(labels, c.labels);
  }
  EXPECT_EQ(GptImage2Prompt::batchOutputLabel(0, false), "0 outputs");
  EXPECT_EQ(GptImage2Prompt::batchOutputLabel(3, true), "screenshot outputs match attachments + 3 fixed images");
  EXPECT_EQ(GptImage2Prompt::optionOutputLabel(imageOption("ios.ipad13Screenshots")), "one per attached screenshot");
  EXPECT_EQ(GptImage2Prompt::optionOutputLabel(dozen), "12 images");
  EXPECT_EQ(GptImage2Prompt::optionOutputLabel(imageOption("android.icon")), "1 image");
}

TEST(GptImage2Prompt, BatchPromptForFixedAssets) {
  const std::vector<PromptAssetOption> options = imageOptions({"android.icon", "android.featureGraphic"});
  EXPECT_EQ(
      GptImage2Prompt::batchPrompt(imageApp(), options, "de-DE", 1, 4, "\n  A calm tide clock.  \n"),
      "I want you to use GPT Image 2 to make professional app store marketing images for my app, Tides.\n"
      "This is batch 1 of 4. Generate exactly 2 output images for this batch.\n"
      "\n"
      "About this app:\n"
      "A calm tide clock.\n"
      "\n"
      "I may attach real app screenshot(s), icon/source image(s), or provide only a written description of the app. "
      "Use attachments when provided as the source of truth. If no source image is provided for an icon or feature "
      "graphic, design from the app description and the 'About this app' section above instead.\n"
      "Locale/language target: de-DE. Match the app's real language in the screenshots.\n"
      "\n"
      "Outputs needed:\n"
      "- Android icon: generate 1 image. IMPORTANT — the output MUST be exactly 512x512 pixels (512 wide by 512 "
      "tall). Do NOT output 1024x1024, a square, or any other size.\n"
      "- feature graphic: generate 1 image. IMPORTANT — the output MUST be exactly 1024x500 pixels (1024 wide by 500 "
      "tall). Do NOT output 1024x1024, a square, or any other size.\n"
      "\n"
      "Style direction:\n"
      "- For icons, create clean store-ready icon masters with one centered symbol, no text unless it is already part "
      "of the app's identity, no badges, no watermarks, and no fake platform mask.\n"
      "- For the feature graphic, create a finished Play Store marketing banner based on the app's strongest promise, "
      "using attached screenshots/icon art when available or the written app description when no source image is "
      "provided.\n"
      "- Do not include fake ratings, rankings, awards, prices, discounts, download counts, testimonials, store badges, "
      "watermarks, or fake brand ads.\n"
      "- IMPORTANT — resolution is the most common mistake: every output MUST be at the EXACT pixel dimensions listed "
      "under \"Outputs needed\" above, not 1024x1024 and not a square. Match each asset's width x height precisely. "
      "Verify the dimensions of every image before returning it, and regenerate any that came out at the wrong size.\n"
      "- Label or order the outputs clearly by asset category and screenshot order.\n"
      "\n"
      "Inputs to use:\n"
      "- You may attach an existing icon/logo source, or just describe the app and desired icon direction.\n"
      "- You may attach screenshots/icon art, or just describe the app and desired Play Store banner direction.");
}

TEST(GptImage2Prompt, BatchPromptVariants) {
  const std::string empty = GptImage2Prompt::batchPrompt(imageApp(), {}, "", 1, 1, " \n ");
  EXPECT_TRUE(imageHas(empty, "\nThis is batch 1 of 1. Generate exactly 0 output images for this batch.\n\nI may"));
  EXPECT_TRUE(imageHas(empty, "design from the app description instead.\n"));
  EXPECT_TRUE(imageHas(empty, "Locale/language target: the app's current store locale. Match"));
  EXPECT_TRUE(imageHas(empty, "Outputs needed:\n\nStyle direction:\n- Do not include"));
  EXPECT_TRUE(imageEndsWith(empty, "\n\nInputs to use:"));

  const std::string icons =
      GptImage2Prompt::batchPrompt(imageApp(), imageOptions({"ios.appStoreIcon1024", "android.icon"}), "en", 1, 1, "");
  EXPECT_TRUE(imageHas(icons, "- Keep the campaign visually consistent across iOS and Android"));
  EXPECT_TRUE(imageHas(icons, "Inputs to use:\n- You may attach an existing icon/logo source, or just describe the app "
                              "and desired icon direction."));
  EXPECT_EQ(icons.find("You may attach an existing icon"), icons.rfind("You may attach an existing icon"));

  const std::string shots = GptImage2Prompt::batchPrompt(
      imageApp(), imageOptions({"ios.iphone69Screenshots", "ios.appStoreIcon1024"}), "en", 1, 1, "About.");
  EXPECT_TRUE(imageHas(shots, "This is batch 1 of 1. Generate one output for every screenshot I attach for the "
                              "screenshot category, plus 1 fixed image for the selected icon/banner asset.\n"));
  EXPECT_TRUE(imageHas(shots, "- If screenshots contain test ads"));
  EXPECT_TRUE(imageHas(shots, "- Use the 'About this app' section to decide which feature"));
  EXPECT_FALSE(imageHas(shots, "consistent across iOS and Android"));
  EXPECT_TRUE(imageHas(GptImage2Prompt::batchPrompt(imageApp(), imageOptions({"ios.iphone69Screenshots"}), "en", 2, 3, ""),
                       "This is batch 2 of 3. Generate the same number of output images as the screenshots I attach "
                       "for this batch.\n"));
}

TEST(GptImage2Prompt, ListingContextTakesTheFirstFilledDescription) {
  MetadataField blank, shortText, full;
  blank.content = " \n";
  shortText.content = "  Short tides.\n";
  full.content = "Full tides.";
  AndroidLocaleMetadata android;
  android.full = blank;
  android.shortDescription = shortText;
  const LocaleMetadata androidListing{android};
  IosLocaleMetadata ios;
  ios.description = blank;
  ios.promotionalText = blank;
  ios.subtitle = blank;
  const LocaleMetadata iosListing{ios};

  EXPECT_EQ(GptImage2Prompt::listingContext(imageApp("App text"), Platform::android, &androidListing), "Short tides.");
  EXPECT_EQ(GptImage2Prompt::listingContext(imageApp(" App text\n"), Platform::ios, &iosListing), "App text");
  EXPECT_EQ(GptImage2Prompt::listingContext(imageApp("App text"), Platform::android, &iosListing), "App text");
  EXPECT_EQ(GptImage2Prompt::listingContext(imageApp(), Platform::android, nullptr), "");
  ios.promotionalText = full;
  const LocaleMetadata promoted{ios};
  EXPECT_EQ(GptImage2Prompt::listingContext(imageApp(), Platform::ios, &promoted), "Full tides.");
}

TEST(GptImage2Prompt, ContextPromptNamesPlatformAndLocale) {
  const std::string prompt = GptImage2Prompt::contextPrompt(imageApp(), Platform::ios, "");
  EXPECT_EQ(prompt.substr(0, prompt.find('\n')), "I'm working on a Flutter app located at /p.");
  EXPECT_TRUE(imageHas(prompt, "Then write a short \"app context\" blob for app store marketing screenshot generation.\n"));
  EXPECT_EQ(prompt.substr(prompt.find("\nApp name:")),
            "\nApp name: Tides\nTarget platform for these screenshots: ios\nTarget locale: the app's current store "
            "locale");
  EXPECT_EQ(std::count(prompt.begin(), prompt.end(), '\n'), 13);
}

TEST(GptImage2Prompt, CodexPromptWritesEachSlotToItsSourceFolder) {
  const std::vector<PromptAssetOption> options = imageOptions({"ios.appStoreIcon1024", "ios.iphone69Screenshots"});
  CodexAssetPromptOptions extras;
  extras.extraPrompt = "  Use teal.  ";
  extras.references = {{"iPhone screenshots", "iphone69Screenshots", {"/p/.tovrik/codex-image-inputs/1/01_a.png"}},
                       {"iOS app icon", "appStoreIcon1024", {}}};
  EXPECT_EQ(
      GptImage2Prompt::codexPrompt(imageApp(), options, "de-DE", " Tide times. ", "  Brief text.\n", extras),
      "You are running in Codex --yolo for this Flutter app: Tides.\n"
      "Project root: /p\n"
      "\n"
      "Use the available Codex image generation capability or installed Codex store-asset skills to create the "
      "selected app store assets. Do not ask me to paste prompts into ChatGPT or paste generated images back into "
      "Tidewell.\n"
      "\n"
      "Write final source assets directly into these dashboard source paths:\n"
      "- iOS app icon: write exactly one PNG to /p/store-assets/ios/appstore-icon/appstore-icon.png at 1024x1024.\n"
      "- iPhone screenshots: write screenshot PNGs to /p/store-assets/ios/screenshots/iphone-6.9/ using 1_de-DE.png, "
      "2_de-DE.png, ... up to 10_de-DE.png; every file must be 1320x2868.\n"
      "\n"
      "Rules:\n"
      "- Create parent directories as needed under /p/store-assets/.\n"
      "- Preserve the app's real UI. Treat any staged reference images below as the highest-priority visual source, "
      "then prefer existing source screenshots in store-assets/, fastlane screenshots, screenshots/feature-tour/, or "
      "fresh app captures over invented screens.\n"
      "- If no truthful source material exists for a screenshot slot, stop and explain what capture is missing "
      "instead of fabricating unsupported UI.\n"
      "- If image generation is unavailable in this Codex session, stop and say so clearly; do not create blank "
      "placeholders.\n"
      "- Verify every written image's pixel dimensions after writing. Use Pillow, sips, identify, or another reliable "
      "image inspector, then fix or regenerate anything with the wrong size.\n"
      "- Leave publish/deploy alone. Tidewell will publish source assets into fastlane metadata after I review them.\n"
      "\n"
      "App context to use:\n"
      "Tide times.\n"
      "\n"
      "Reference images staged from the UI:\n"
      "- iPhone screenshots (iphone69Screenshots):\n"
      "  - /p/.tovrik/codex-image-inputs/1/01_a.png\n"
      "\n"
      "Additional user instructions:\n"
      "Use teal.\n"
      "\n"
      "Creative brief from the GPT Image 2 prompt modal:\n"
      "Brief text.");
}

TEST(GptImage2Prompt, CodexPromptVariants) {
  const std::vector<PromptAssetOption> options = imageOptions({"ios.appStoreIcon1024", "ios.iphone69Screenshots"});
  const std::string generated = GptImage2Prompt::codexPrompt(imageApp(), options, "", "", "", {" \n", {{"x", "y", {}}}});
  EXPECT_TRUE(imageHas(generated, "using 1_en-US.png, 2_en-US.png, ... up to 10_en-US.png;"));
  EXPECT_FALSE(imageHas(generated, "Reference images staged"));
  EXPECT_FALSE(imageHas(generated, "Additional user instructions"));
  EXPECT_FALSE(imageHas(generated, "App context to use"));
  EXPECT_TRUE(imageHas(generated, "Creative brief from the GPT Image 2 prompt modal:\nI want you to use GPT Image 2"));
  EXPECT_TRUE(imageHas(generated, "This is batch 1 of 1. Generate one output for every screenshot I attach for the "
                                  "screenshot category, plus 1 fixed image for the selected icon/banner asset."));
  EXPECT_TRUE(imageHas(generated, "Locale/language target: en-US. Match the app's real language in the screenshots."));

  const std::string blankBrief = GptImage2Prompt::codexPrompt(imageApp(), options, "en", "", "  ", {});
  EXPECT_TRUE(imageEndsWith(blankBrief, "\n\nCreative brief from the GPT Image 2 prompt modal:\n"));

  EXPECT_EQ(GptImage2Prompt::outputFileName(imageOption("android.featureGraphic")), "feature-graphic.png");
  EXPECT_EQ(GptImage2Prompt::outputFileName(imageOption("android.icon")), "icon.png");
  EXPECT_EQ(GptImage2Prompt::outputFileName(imageOption("android.phoneScreenshots")), "phoneScreenshots.png");
}

}  // namespace
}  // namespace tw
