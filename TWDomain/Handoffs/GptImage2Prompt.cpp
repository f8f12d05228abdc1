#include "TWDomain/Handoffs/GptImage2Prompt.hpp"

#include <algorithm>

#include "TWCore/TextTrim.hpp"
#include "TWDomain/Metadata/LocaleMetadata.hpp"

namespace tw {

namespace {

std::string imageLinesJoined(const std::vector<std::string>& lines) {
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += '\n';
    text += lines[i];
  }
  return text;
}

std::string pluralS(std::int64_t count) { return count == 1 ? "" : "s"; }

std::int64_t fixedOutputCount(const std::vector<PromptAssetOption>& options) {
  std::int64_t total = 0;
  for (const PromptAssetOption& option : options) total += option.fixedCount.value_or(0);
  return total;
}

std::string sizeClause(const PromptAssetOption& option) {
  const std::string w = std::to_string(option.width);
  const std::string h = std::to_string(option.height);
  return w + "x" + h + " pixels (" + w + " wide by " + h + " tall)";
}

const std::vector<PromptAssetOption>& defaultAssetOptions() {
  using Kind = PromptAssetOption::Kind;
  static const std::string iconHint =
      "You may attach an existing icon/logo source, or just describe the app and desired icon direction.";
  static const std::vector<PromptAssetOption> rows{
      {"ios.appStoreIcon1024", Platform::ios, "appStoreIcon1024", "App Store icon", "iOS app icon", Kind::icon, 1, 1024,
       1024, "ios/appstore-icon", 1, true, iconHint},
      {"ios.iphone69Screenshots", Platform::ios, "iphone69Screenshots", "iPhone 6.9 screenshots", "iPhone screenshots",
       Kind::screenshots, std::nullopt, 1320, 2868, "ios/screenshots/iphone-6.9", 10, false,
       "Attach the real iPhone app screenshots you want turned into marketing images."},
      {"ios.ipad13Screenshots", Platform::ios, "ipad13Screenshots", "iPad 13 screenshots", "iPad screenshots",
       Kind::screenshots, std::nullopt, 2064, 2752, "ios/screenshots/ipad-13", 10, false,
       "Attach iPad captures if available; otherwise attach the app screenshots and ask GPT Image 2 to adapt the same "
       "real app UI truthfully for iPad."},
      {"android.icon", Platform::android, "icon", "Play Store icon", "Android icon", Kind::icon, 1, 512, 512, "icons", 1,
       true, iconHint},
      {"android.featureGraphic", Platform::android, "featureGraphic", "Feature graphic", "feature graphic",
       Kind::feature, 1, 1024, 500, "feature-graphic", 1, true,
       "You may attach screenshots/icon art, or just describe the app and desired Play Store banner direction."},
      {"android.phoneScreenshots", Platform::android, "phoneScreenshots", "Android phone screenshots",
       "Android phone screenshots", Kind::screenshots, std::nullopt, 1080, 1920, "screenshots/phone", 8, false,
       "Attach the real Android phone app screenshots you want turned into marketing images."},
      {"android.sevenInchScreenshots", Platform::android, "sevenInchScreenshots", "7-inch tablet screenshots",
       "7-inch tablet screenshots", Kind::screenshots, std::nullopt, 1200, 1920, "screenshots/tablet7", 8, false,
       "Attach tablet screenshots if available, or attach app screenshots and ask GPT Image 2 to adapt the same UI "
       "truthfully for a 7-inch tablet layout."},
      {"android.tenInchScreenshots", Platform::android, "tenInchScreenshots", "10-inch tablet screenshots",
       "10-inch tablet screenshots", Kind::screenshots, std::nullopt, 1600, 2560, "screenshots/tablet10", 8, false,
       "Attach tablet screenshots if available, or attach app screenshots and ask GPT Image 2 to adapt the same UI "
       "truthfully for a 10-inch tablet layout."},
  };
  return rows;
}

}  // namespace

std::string_view toString(PromptAssetOption::Kind kind) {
  switch (kind) {
    case PromptAssetOption::Kind::icon: return "icon";
    case PromptAssetOption::Kind::feature: return "feature";
    case PromptAssetOption::Kind::screenshots: return "screenshots";
  }
  return "icon";
}

std::optional<PromptAssetOption::Kind> promptAssetKindFromString(std::string_view raw) {
  for (auto kind : {PromptAssetOption::Kind::icon, PromptAssetOption::Kind::feature, PromptAssetOption::Kind::screenshots})
    if (toString(kind) == raw) return kind;
  return std::nullopt;
}

const std::vector<std::string>& GptImage2Prompt::iosOptionIDs() {
  static const std::vector<std::string> ids{"ios.appStoreIcon1024", "ios.iphone69Screenshots", "ios.ipad13Screenshots"};
  return ids;
}

const std::vector<std::string>& GptImage2Prompt::androidOptionIDs() {
  static const std::vector<std::string> ids{"android.icon", "android.featureGraphic", "android.phoneScreenshots",
                                            "android.sevenInchScreenshots", "android.tenInchScreenshots"};
  return ids;
}

std::vector<PromptAssetOption> GptImage2Prompt::options(const std::map<std::string, SlotSpec>& specs) {
  std::vector<PromptAssetOption> rows = defaultAssetOptions();
  for (PromptAssetOption& row : rows) {
    const auto found = specs.find(row.slot);
    if (found == specs.end()) continue;
    const SlotSpec& spec = found->second;
    row.width = spec.exactWidth.value_or(row.width);
    row.height = spec.exactHeight.value_or(row.height);
    row.sourceDir = spec.sourceDir;
    row.maxFiles = spec.maxFiles.value_or(row.maxFiles);
    row.singleFile = spec.singleFile;
  }
  return rows;
}

std::set<std::string> GptImage2Prompt::selectedIDs(Platform platform, const std::vector<PromptAssetOption>& options,
                                                   const std::optional<std::vector<std::string>>& slots) {
  std::set<std::string> ids;
  for (const PromptAssetOption& option : options) {
    if (option.platform != platform) continue;
    if (slots && !slots->empty() && std::find(slots->begin(), slots->end(), option.slot) == slots->end()) continue;
    ids.insert(option.id);
  }
  return ids;
}

std::vector<PromptBatch> GptImage2Prompt::batches(const AppSummary& app, const std::vector<PromptAssetOption>& options,
                                                  std::string_view locale, std::string_view about) {
  std::vector<std::vector<PromptAssetOption>> groups;
  std::vector<PromptAssetOption> group;
  std::int64_t running = 0;
  for (const PromptAssetOption& option : options) {
    if (option.kind == PromptAssetOption::Kind::screenshots) {
      if (!group.empty()) groups.push_back(std::move(group));
      groups.push_back({option});
      group.clear();
      running = 0;
      continue;
    }
    const std::int64_t count = option.fixedCount.value_or(1);
    // At most ten fixed outputs per batch, unless one option alone asks for more.
    if (!group.empty() && running + count > 10) {
      groups.push_back(std::move(group));
      group.clear();
      running = 0;
    }
    group.push_back(option);
    running += count;
  }
  if (!group.empty()) groups.push_back(std::move(group));

  std::vector<PromptBatch> result;
  const auto total = static_cast<std::int64_t>(groups.size());
  for (std::int64_t i = 0; i < total; ++i) {
    const std::vector<PromptAssetOption>& members = groups[static_cast<std::size_t>(i)];
    std::string labels;
    bool screenshots = false;
    for (const PromptAssetOption& option : members) {
      labels += (labels.empty() ? "" : " + ") + option.shortLabel;
      screenshots = screenshots || option.kind == PromptAssetOption::Kind::screenshots;
    }
    result.push_back({"Batch " + std::to_string(i + 1) + "/" + std::to_string(total) + ": " + labels,
                      batchOutputLabel(fixedOutputCount(members), screenshots),
                      batchPrompt(app, members, locale, i + 1, total, about), members});
  }
  return result;
}

std::string GptImage2Prompt::batchOutputLabel(std::int64_t fixedOutputs, bool screenshots) {
  std::vector<std::string> parts;
  if (screenshots) parts.push_back("screenshot outputs match attachments");
  if (fixedOutputs > 0) parts.push_back(std::to_string(fixedOutputs) + " fixed image" + pluralS(fixedOutputs));
  if (parts.empty()) return "0 outputs";
  return parts.size() == 1 ? parts[0] : parts[0] + " + " + parts[1];
}

std::string GptImage2Prompt::optionOutputLabel(const PromptAssetOption& option) {
  if (option.kind == PromptAssetOption::Kind::screenshots) return "one per attached screenshot";
  const std::int64_t count = option.fixedCount.value_or(1);
  return std::to_string(count) + " image" + pluralS(count);
}

std::string GptImage2Prompt::optionLine(const PromptAssetOption& option) {
  if (option.kind == PromptAssetOption::Kind::screenshots)
    return "- " + option.shortLabel +
           ": generate the same number of output images as the screenshots I attach for this category. IMPORTANT — "
           "each output MUST be exactly " +
           sizeClause(option) + ". Do NOT output 1024x1024, a square, or any other size.";
  return "- " + option.shortLabel + ": generate " + std::to_string(option.fixedCount.value_or(1)) +
         " image. IMPORTANT — the output MUST be exactly " + sizeClause(option) +
         ". Do NOT output 1024x1024, a square, or any other size.";
}

std::string GptImage2Prompt::batchPrompt(const AppSummary& app, const std::vector<PromptAssetOption>& options,
                                         std::string_view locale, std::int64_t batch, std::int64_t batchCount,
                                         std::string_view about) {
  const std::string aboutText = trimmingWhitespaceAndNewlines(about);
  const std::string target = locale.empty() ? "the app's current store locale" : std::string(locale);
  const std::int64_t fixed = fixedOutputCount(options);
  bool screenshots = false, icons = false, features = false;
  std::set<Platform> platforms;
  for (const PromptAssetOption& option : options) {
    screenshots = screenshots || option.kind == PromptAssetOption::Kind::screenshots;
    icons = icons || option.kind == PromptAssetOption::Kind::icon;
    features = features || option.kind == PromptAssetOption::Kind::feature;
    platforms.insert(option.platform);
  }

  std::string outputs;
  if (screenshots && fixed < 1) {
    outputs = "Generate the same number of output images as the screenshots I attach for this batch.";
  } else if (screenshots) {
    outputs = "Generate one output for every screenshot I attach for the screenshot category, plus " +
              std::to_string(fixed) + " fixed image" + pluralS(fixed) + " for the selected icon/banner asset" +
              pluralS(fixed) + ".";
  } else {
    outputs = "Generate exactly " + std::to_string(fixed) + " output image" + pluralS(fixed) + " for this batch.";
  }

  std::vector<std::string> lines{
      "I want you to use GPT Image 2 to make professional app store marketing images for my app, " + app.name + ".",
      "This is batch " + std::to_string(batch) + " of " + std::to_string(batchCount) + ". " + outputs};
  if (!aboutText.empty()) lines.insert(lines.end(), {"", "About this app:", aboutText});
  lines.push_back("");
  lines.push_back(
      "I may attach real app screenshot(s), icon/source image(s), or provide only a written description of the app. "
      "Use attachments when provided as the source of truth. If no source image is provided for an icon or feature "
      "graphic, design from the app description" +
      std::string(aboutText.empty() ? "" : " and the 'About this app' section above") + " instead.");
  lines.push_back("Locale/language target: " + target + ". Match the app's real language in the screenshots.");
  lines.insert(lines.end(), {"", "Outputs needed:"});
  for (const PromptAssetOption& option : options) lines.push_back(optionLine(option));
  lines.insert(lines.end(), {"", "Style direction:"});
  if (screenshots) {
    lines.insert(
        lines.end(),
        {"- Turn the screenshots into polished App Store Connect / Google Play ready marketing images.",
         "- Make them look really nice, premium, and professional, with large readable titles and short subtitles.",
         "- Put the app screenshots inside realistic modern device frames: iPhone Pro with Dynamic Island for iOS "
         "phone outputs, iPad Pro-style device for iPad outputs, and polished Android phone/tablet frames for Android "
         "outputs.",
         "- Use a bright high-end background with subtle app-relevant visual motifs, soft shadows, and crisp editorial "
         "typography.",
         "- Keep the device large and centered; avoid tiny phone mockups and large empty margins.",
         "- Preserve the real UI from the screenshots. Do not redraw fake screens or invent unsupported features.",
         "- If screenshots contain test ads or debug ad placeholders, replace them with relevant app-supported "
         "information or remove the area naturally so the app looks polished."});
    if (!aboutText.empty())
      lines.push_back("- Use the 'About this app' section to decide which feature each screenshot should highlight "
                      "(one feature per screenshot, with a short readable title).");
  }
  if (icons)
    lines.push_back("- For icons, create clean store-ready icon masters with one centered symbol, no text unless it is "
                    "already part of the app's identity, no badges, no watermarks, and no fake platform mask.");
  if (features)
    lines.push_back("- For the feature graphic, create a finished Play Store marketing banner based on the app's "
                    "strongest promise, using attached screenshots/icon art when available or the written app "
                    "description when no source image is provided.");
  if (platforms.size() >= 2)
    lines.push_back("- Keep the campaign visually consistent across iOS and Android, but adapt each output to the exact "
                    "platform size instead of just resizing one image.");
  lines.insert(
      lines.end(),
      {"- Do not include fake ratings, rankings, awards, prices, discounts, download counts, testimonials, store "
       "badges, watermarks, or fake brand ads.",
       "- IMPORTANT — resolution is the most common mistake: every output MUST be at the EXACT pixel dimensions listed "
       "under \"Outputs needed\" above, not 1024x1024 and not a square. Match each asset's width x height precisely. "
       "Verify the dimensions of every image before returning it, and regenerate any that came out at the wrong size.",
       "- Label or order the outputs clearly by asset category and screenshot order.", "", "Inputs to use:"});
  std::vector<std::string> hints;
  for (const PromptAssetOption& option : options) {
    if (std::find(hints.begin(), hints.end(), option.inputHint) != hints.end()) continue;
    hints.push_back(option.inputHint);
    lines.push_back("- " + option.inputHint);
  }
  return imageLinesJoined(lines);
}

std::string GptImage2Prompt::listingContext(const AppSummary& app, Platform platform, const LocaleMetadata* listing) {
  std::vector<std::string> candidates;
  if (listing && listing->platform() == platform) {
    if (const AndroidLocaleMetadata* android = listing->android()) {
      candidates = {android->full.content, android->shortDescription.content};
    } else if (const IosLocaleMetadata* ios = listing->ios()) {
      candidates = {ios->description.content, ios->promotionalText.content, ios->subtitle.content};
    }
  }
  candidates.push_back(app.description.value_or(""));
  for (const std::string& candidate : candidates) {
    std::string trimmed = trimmingWhitespaceAndNewlines(candidate);
    if (!trimmed.empty()) return trimmed;
  }
  return "";
}

std::string GptImage2Prompt::contextPrompt(const AppSummary& app, Platform platform, std::string_view locale) {
  return imageLinesJoined(
      {"I'm working on a Flutter app located at " + app.path + ".", "",
       "Read pubspec.yaml, the top-level files under lib/, the README if present, and any existing fastlane metadata "
       "under android/fastlane/metadata and ios/fastlane/metadata. Then write a short \"app context\" blob for app "
       "store marketing screenshot generation.",
       "", "Format:", "- 1-2 sentences describing what the app is and who it's for",
       "- A bulleted list of 3-5 concrete user-facing features the app actually implements (verify from lib/ — do not "
       "invent features that aren't in the code)",
       "- 1 sentence on visual tone/vibe to convey in screenshots (color mood, density, formality)", "",
       "Output ONLY the blob as plain text. No preamble, no commentary, no markdown headings, no code fences. The blob "
       "will be pasted directly into an image-generation prompt.",
       "", "App name: " + app.name,
       std::string("Target platform for these screenshots: ") + (platform == Platform::ios ? "ios" : "android"),
       "Target locale: " + (locale.empty() ? std::string("the app's current store locale") : std::string(locale))});
}

}  // namespace tw
