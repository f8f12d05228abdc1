// The prompt that has Codex make the chosen store images itself and write them into the
// project's store-assets source folders.
#include "TWCore/Brand.hpp"
#include "TWCore/TextTrim.hpp"
#include "TWDomain/Handoffs/GptImage2Prompt.hpp"

namespace tw {

namespace {

std::string codexLinesJoined(const std::vector<std::string>& lines) {
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += '\n';
    text += lines[i];
  }
  return text;
}

}  // namespace

std::string GptImage2Prompt::outputFileName(const PromptAssetOption& option) {
  if (option.slot == "appStoreIcon1024") return "appstore-icon.png";
  if (option.slot == "icon") return "icon.png";
  if (option.slot == "featureGraphic") return "feature-graphic.png";
  return option.slot + ".png";
}

std::string GptImage2Prompt::codexPrompt(const AppSummary& app, const std::vector<PromptAssetOption>& options,
                                         std::string_view locale, std::string_view context, std::string_view brief,
                                         const CodexAssetPromptOptions& extras) {
  const std::string& root = app.path;
  const std::string target = locale.empty() ? "en-US" : std::string(locale);
  const std::string brand(Brand::displayName);
  std::vector<std::string> lines{
      "You are running in Codex --yolo for this Flutter app: " + app.name + ".",
      "Project root: " + root,
      "",
      "Use the available Codex image generation capability or installed Codex store-asset skills to create the "
      "selected app store assets. Do not ask me to paste prompts into ChatGPT or paste generated images back into " +
          brand + ".",
      "",
      "Write final source assets directly into these dashboard source paths:"};
  for (const PromptAssetOption& option : options) {
    const std::string size = std::to_string(option.width) + "x" + std::to_string(option.height);
    const std::string folder = root + "/store-assets/" + option.sourceDir + "/";
    if (option.singleFile) {
      lines.push_back("- " + option.shortLabel + ": write exactly one PNG to " + folder + outputFileName(option) +
                      " at " + size + ".");
    } else {
      lines.push_back("- " + option.shortLabel + ": write screenshot PNGs to " + folder + " using 1_" + target +
                      ".png, 2_" + target + ".png, ... up to " + std::to_string(option.maxFiles) + "_" + target +
                      ".png; every file must be " + size + ".");
    }
  }
  lines.insert(
      lines.end(),
      {"", "Rules:", "- Create parent directories as needed under " + root + "/store-assets/.",
       "- Preserve the app's real UI. Treat any staged reference images below as the highest-priority visual source, "
       "then prefer existing source screenshots in store-assets/, fastlane screenshots, screenshots/feature-tour/, or "
       "fresh app captures over invented screens.",
       "- If no truthful source material exists for a screenshot slot, stop and explain what capture is missing "
       "instead of fabricating unsupported UI.",
       "- If image generation is unavailable in this Codex session, stop and say so clearly; do not create blank "
       "placeholders.",
       "- Verify every written image's pixel dimensions after writing. Use Pillow, sips, identify, or another reliable "
       "image inspector, then fix or regenerate anything with the wrong size.",
       "- Leave publish/deploy alone. " + brand +
           " will publish source assets into fastlane metadata after I review them."});

  const std::string aboutText = trimmingWhitespaceAndNewlines(context);
  if (!aboutText.empty()) lines.insert(lines.end(), {"", "App context to use:", aboutText});

  bool anyReferences = false;
  for (const CodexReferenceGroup& group : extras.references) anyReferences = anyReferences || !group.paths.empty();
  if (anyReferences) {
    lines.insert(lines.end(), {"", "Reference images staged from the UI:"});
    for (const CodexReferenceGroup& group : extras.references) {
      if (group.paths.empty()) continue;
      lines.push_back("- " + group.label + " (" + group.slot + "):");
      for (const std::string& path : group.paths) lines.push_back("  - " + path);
    }
  }

  const std::string extra = trimmingWhitespaceAndNewlines(extras.extraPrompt.value_or(""));
  if (!extra.empty()) lines.insert(lines.end(), {"", "Additional user instructions:", extra});

  // An empty brief is made here from all the options as one batch; a blank one is kept as it is.
  const std::string creative =
      brief.empty() ? batchPrompt(app, options, target, 1, 1, context) : trimmingWhitespaceAndNewlines(brief);
  lines.insert(lines.end(), {"", "Creative brief from the GPT Image 2 prompt modal:", creative});
  return codexLinesJoined(lines);
}

}  // namespace tw
