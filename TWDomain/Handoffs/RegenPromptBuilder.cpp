#include "TWDomain/Handoffs/RegenPromptBuilder.hpp"

#include <algorithm>


namespace tw {

namespace {

std::string regenJoined(const std::vector<std::string>& parts, std::string_view separator) {
  std::string text;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) text += separator;
    text += parts[i];
  }
  return text;
}

std::string regenQuoted(const std::string& name) { return "\"" + name + "\""; }

// One name in quotes; any other count as a bracketed list.
std::string regenSlotLiteral(const std::vector<std::string>& names) {
  if (names.size() == 1) return regenQuoted(names.front());
  std::vector<std::string> quoted;
  for (const std::string& name : names) quoted.push_back(regenQuoted(name));
  return "[" + regenJoined(quoted, ", ") + "]";
}

std::string regenLookup(const std::map<std::string, std::string>& table, const std::string& name) {
  const auto found = table.find(name);
  return found == table.end() ? name : found->second;
}

bool regenContains(const std::vector<std::string>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

std::vector<std::string> regenCommonLines(const AppSummary& app, RegenPromptBuilder::TargetStore store) {
  return {"App: " + app.name, "Project directory: " + app.path,
          "Target store: " + std::string(RegenPromptBuilder::promptPhrase(store)) + " (pass `targetStore: \"" +
              std::string(RegenPromptBuilder::rawValue(store)) + "\"` to the skill)"};
}

std::string regenFileLines(const std::vector<std::string>& paths) {
  std::vector<std::string> lines;
  for (const std::string& path : paths) lines.push_back("   - `" + path + "`");
  return regenJoined(lines, "\n");
}

}  // namespace

std::string_view RegenPromptBuilder::rawValue(TargetStore store) {
  switch (store) {
    case TargetStore::playStore: return "playStore";
    case TargetStore::appStore: return "appStore";
    case TargetStore::both: return "both";
  }
  return "both";
}

std::optional<RegenPromptBuilder::TargetStore> RegenPromptBuilder::targetStoreFromRaw(std::string_view raw) {
  for (TargetStore store : allTargetStores())
    if (rawValue(store) == raw) return store;
  return std::nullopt;
}

const std::vector<RegenPromptBuilder::TargetStore>& RegenPromptBuilder::allTargetStores() {
  static const std::vector<TargetStore> stores{TargetStore::playStore, TargetStore::appStore, TargetStore::both};
  return stores;
}

std::string_view RegenPromptBuilder::pickerLabel(TargetStore store) {
  switch (store) {
    case TargetStore::playStore: return "Android → store-assets/ (Play Store)";
    case TargetStore::appStore: return "iOS → store-assets/ios/ (App Store)";
    case TargetStore::both: return "Both — render every store layout";
  }
  return "";
}

std::string_view RegenPromptBuilder::promptPhrase(TargetStore store) {
  switch (store) {
    case TargetStore::playStore: return "Play Store only";
    case TargetStore::appStore: return "App Store only";
    case TargetStore::both: return "both Play Store and App Store";
  }
  return "";
}

std::string_view RegenPromptBuilder::outputFolders(TargetStore store) {
  switch (store) {
    case TargetStore::playStore: return "store-assets/";
    case TargetStore::appStore: return "store-assets/ios/";
    case TargetStore::both: return "store-assets/ and store-assets/ios/";
  }
  return "";
}

const std::vector<std::string>& RegenPromptBuilder::playSlots() {
  static const std::vector<std::string> slots{"icon", "featureGraphic", "phoneScreenshots", "sevenInchScreenshots",
                                              "tenInchScreenshots"};
  return slots;
}

const std::vector<std::string>& RegenPromptBuilder::androidDeviceSlots() {
  static const std::vector<std::string> slots{"phoneScreenshots", "sevenInchScreenshots", "tenInchScreenshots"};
  return slots;
}

const std::vector<std::string>& RegenPromptBuilder::iosDeviceSlots() {
  static const std::vector<std::string> slots{"iphone69Screenshots", "ipad13Screenshots"};
  return slots;
}

const std::map<std::string, std::string>& RegenPromptBuilder::iosToPlaySlot() {
  static const std::map<std::string, std::string> table{{"appStoreIcon1024", "icon"},
                                                        {"iphone69Screenshots", "phoneScreenshots"},
                                                        {"ipad13Screenshots", "tenInchScreenshots"}};
  return table;
}

const std::map<std::string, std::string>& RegenPromptBuilder::slotDisplayNames() {
  static const std::map<std::string, std::string> table{{"icon", "App icon"},
                                                        {"featureGraphic", "Feature graphic"},
                                                        {"phoneScreenshots", "Phone screenshots"},
                                                        {"sevenInchScreenshots", "7″ tablet screenshots"},
                                                        {"tenInchScreenshots", "10″ tablet screenshots"}};
  return table;
}

const std::map<std::string, std::string>& RegenPromptBuilder::deviceLabels() {
  static const std::map<std::string, std::string> table{{"phoneScreenshots", "phone"},
                                                        {"sevenInchScreenshots", "7″ tablet"},
                                                        {"tenInchScreenshots", "10″ tablet"},
                                                        {"iphone69Screenshots", "iPhone 6.9″"},
                                                        {"ipad13Screenshots", "iPad 13″"}};
  return table;
}

const std::map<std::string, std::string>& RegenPromptBuilder::sourceFolders() {
  static const std::map<std::string, std::string> table{{"phoneScreenshots", "screenshots/phone"},
                                                        {"sevenInchScreenshots", "screenshots/tablet7"},
                                                        {"tenInchScreenshots", "screenshots/tablet10"},
                                                        {"iphone69Screenshots", "ios/screenshots/iphone-6.9"},
                                                        {"ipad13Screenshots", "ios/screenshots/ipad-13"}};
  return table;
}

bool RegenPromptBuilder::supportsSlot(std::string_view slot) {
  return regenContains(playSlots(), slot) || iosToPlaySlot().count(std::string(slot)) > 0;
}

std::string RegenPromptBuilder::assetSetPrompt(const AppSummary& app, TargetStore store,
                                               const std::optional<std::vector<std::string>>& slots) {
  const std::string raw(rawValue(store));
  const std::string folders(outputFolders(store));
  std::vector<std::string> lines;
  const std::vector<std::string> common = regenCommonLines(app, store);
  if (!slots) {
    lines = {"Generate the full app store asset set for my Flutter app using the `kel-app-store-assets` skill.", ""};
    lines.insert(lines.end(), common.begin(), common.end());
    lines.insert(lines.end(),
                 {"", "Follow the skill's interactive workflow:",
                  "1. Explore the project (pubspec.yaml, lib/theme, lib/screens, lib/models, CLAUDE.md) and detect the "
                  "primary UI language.",
                  "2. Ask me for the required info — tagline, category, 7 key features, color palette, locales — "
                  "suggesting inferred values from step 1. Do NOT re-ask for target store (already set to \"" +
                      raw + "\" above).",
                  "3. Render the complete asset set into `" + folders + "` and install the Flutter launcher icons.",
                  "4. Save the final config to `store-assets/.skill-config.json` so single-image regenerations can "
                  "reuse the same design later."});
    return regenJoined(lines, "\n");
  }

  const std::vector<std::string>& chosen = *slots;
  lines = {"Regenerate a SUBSET of app store assets for my Flutter app using the `kel-app-store-assets` skill.", ""};
  lines.insert(lines.end(), common.begin(), common.end());
  std::vector<std::string> names;
  for (const std::string& slot : chosen) names.push_back(regenLookup(slotDisplayNames(), slot));
  lines.push_back("Slots to regenerate: " + regenJoined(names, ", "));
  std::vector<std::string> untouched;
  for (const std::string& slot : playSlots())
    if (!regenContains(chosen, slot)) untouched.push_back(regenLookup(slotDisplayNames(), slot));
  if (!untouched.empty()) lines.push_back("Slots to LEAVE UNTOUCHED: " + regenJoined(untouched, ", "));
  lines.insert(lines.end(),
               {"", "Steps:",
                "1. Detect REGEN mode by reading `store-assets/.skill-config.json` — it should already exist from a "
                "prior full run. Use the persisted design system (palette, category, iconSvg, screens[], localized "
                "text) verbatim. Do NOT re-ask me for tagline, category, screens, or locales.",
                "2. If `.skill-config.json` is missing, stop and tell me — partial regen requires an existing config "
                "so the new outputs match the rest of the listing. Don't fall back to a fresh interrogation.",
                "3. Invoke the skill with `only: { slot: " + regenSlotLiteral(chosen) +
                    " }` so it renders ONLY the selected slot" + (chosen.size() >= 2 ? "s" : "") +
                    " and leaves every other file (and other slot's files) on disk untouched. Outputs go to `" +
                    folders + "`."});
  if (regenContains(chosen, "icon")) {
    lines.push_back(
        "4. Because `icon` is included, the launcher-install step also runs — propagate the new 1024 master into "
        "Android mipmaps (`android/app/src/main/res/mipmap-*/ic_launcher.png`), iOS AppIcon "
        "(`ios/Runner/Assets.xcassets/AppIcon.appiconset/*.png`), and `web/icons/` + macOS AppIcon if those scaffolds "
        "exist.");
  } else {
    lines.push_back(
        "4. Do NOT touch the device launcher icons — `icon` is excluded, so Android mipmaps, iOS AppIcon, web/icons, "
        "and macOS AppIcon stay exactly as they are.");
  }
  return regenJoined(lines, "\n");
}

std::string RegenPromptBuilder::targetPrompt(const AppSummary& app, const Target& target, TargetStore store) {
  const std::vector<std::string>& names = target.slot.names;
  std::vector<std::string> playNames;
  for (const std::string& name : names) {
    std::string play = regenLookup(iosToPlaySlot(), name);
    if (!regenContains(playNames, play)) playNames.push_back(std::move(play));
  }

  std::string only = "{ slot: " + regenSlotLiteral(playNames);
  if (target.index) only += ", index: " + std::to_string(*target.index);
  if (target.locale) only += ", locale: " + regenQuoted(*target.locale);
  only += " }";

  const bool single = !target.slot.multi || names.size() < 2;
  const bool iconOnly = playNames == std::vector<std::string>{"icon"};
  const bool screensOnly = std::all_of(playNames.begin(), playNames.end(), [](const std::string& name) {
    return regenContains(androidDeviceSlots(), name);
  });

  std::vector<std::string> files;
  std::vector<std::string> folders;
  if (target.index && !single) {
    for (const std::string& name : names) {
      const auto folder = sourceFolders().find(name);
      if (folder == sourceFolders().end()) continue;
      folders.push_back("store-assets/" + folder->second + "/");
      if (target.locale)
        files.push_back("store-assets/" + folder->second + "/" + std::to_string(*target.index) + "_" + *target.locale +
                        ".png");
    }
  } else if (target.sourceDir) {
    folders.push_back("store-assets/" + *target.sourceDir + "/");
    if (target.filename) files.push_back("store-assets/" + *target.sourceDir + "/" + *target.filename);
  }

  std::string slotLabel;
  if (single) {
    slotLabel = names.empty() ? "" : names.front();
  } else {
    std::vector<std::string> labels;
    for (const std::string& name : names) labels.push_back(regenLookup(deviceLabels(), name));
    slotLabel = regenJoined(labels, " + ");
  }

  std::vector<std::string> lines;
  lines.push_back(single ? "Regenerate ONE specific app store asset for my Flutter app using the `kel-app-store-assets` "
                           "skill."
                         : "Regenerate the same screenshot index across ALL device types for my Flutter app using the "
                           "`kel-app-store-assets` skill.");
  lines.push_back("");
  const std::vector<std::string> common = regenCommonLines(app, store);
  lines.insert(lines.end(), common.begin(), common.end());
  lines.push_back("Slot: " + slotLabel);
  if (target.index) lines.push_back("Index (1-based): " + std::to_string(*target.index));
  if (target.locale) lines.push_back("Locale: " + *target.locale);
  if (files.size() == 1) {
    lines.push_back("File to regenerate: " + files.front());
  } else if (files.size() > 1) {
    lines.push_back("Files to regenerate:");
    for (const std::string& file : files) lines.push_back("  - " + file);
  }
  lines.insert(lines.end(), {"",
                             "Before running the skill, gather the context you'll need — Claude Code doesn't know what "
                             "this specific image is supposed to show:",
                             ""});

  std::vector<std::string> steps;
  if (files.size() == 1) {
    steps.push_back("Read the existing file at `" + files.front() +
                    "` (it's a PNG — use the Read tool so you can see it visually). The replacement should preserve "
                    "the same intent unless I ask otherwise.");
  } else if (files.size() > 1) {
    steps.push_back("Read each of the existing files (they're PNGs — use the Read tool so you can see them visually). "
                    "They all depict the SAME screen at different dimensions, so the replacement must keep the content "
                    "consistent across devices:\n" +
                    regenFileLines(files));
  }
  const std::string firstPlay = playNames.empty() ? "" : playNames.front();
  if (target.index && screensOnly) {
    steps.push_back("Open `store-assets/.skill-config.json` and look at `screens[" + std::to_string(*target.index - 1) +
                    "]` — its `mockTitle` and `description` define what THIS screenshot should depict. If the entry is "
                    "missing, ask me what this screen should show before rendering.");
  } else if (firstPlay == "icon" || firstPlay == "featureGraphic") {
    steps.push_back("Open `store-assets/.skill-config.json` and use the top-level `appName`, `tagline`, `category`, and "
                    "`colors` — those drive the " +
                    firstPlay + " rendering (there is no per-index entry for this slot).");
  } else {
    steps.push_back("Open `store-assets/.skill-config.json` to pick up the design system (category, palette, "
                    "typography, target store).");
  }
  if (folders.size() == 1) {
    steps.push_back("Glance at the other images in `" + folders.front() +
                    "` so the replacement matches the visual style, layout conventions, and typography of its "
                    "siblings.");
  } else if (folders.size() > 1) {
    steps.push_back("Glance at the other images in each device folder so the replacement matches the visual style, "
                    "layout conventions, and typography of its siblings:\n" +
                    regenFileLines(folders));
  }
  steps.push_back(single ? "Summarize in 1–2 lines what you're about to render (e.g. \"regenerating screen 3: 'Budget "
                           "tracker' — bar chart of monthly spend\") and let me confirm or redirect before you call the "
                           "skill."
                         : "Summarize in 1–2 lines what you're about to render across the three device types (e.g. "
                           "\"regenerating screen 3 on phone + 7″ + 10″: 'Budget tracker' — bar chart of monthly "
                           "spend, now in green\") and let me confirm or redirect before you call the skill.");
  for (std::size_t i = 0; i < steps.size(); ++i) lines.push_back(std::to_string(i + 1) + ". " + steps[i]);

  lines.push_back("");
  if (single) {
    lines.push_back("Then invoke the skill with `only: " + only +
                    "` so it renders ONLY this one image and leaves every other file untouched. Overwrite the file in "
                    "place and keep its exact filename.");
  } else {
    lines.push_back("Then invoke the skill with `only: " + only +
                    "` — the `slot` array tells the generator to render index " +
                    (target.index ? std::to_string(*target.index) : std::string("?")) +
                    " for every listed device slot in one pass. Every other file (other indices, icon, feature "
                    "graphic) stays untouched. Overwrite the files in place and keep their exact filenames.");
  }
  if (iconOnly) {
    lines.push_back("");
    lines.push_back(
        "Important — do NOT shortcut by hand-rendering directly to the source dir. Run the skill so its "
        "launcher-install step fires: it resizes the new 1024×1024 master into every device-icon slot the project "
        "actually uses (`ios/Runner/Assets.xcassets/AppIcon.appiconset/*.png`, "
        "`android/app/src/main/res/mipmap-*/ic_launcher.png`, plus `web/icons/` and `macos/.../AppIcon.appiconset/` "
        "if those scaffolds exist). That propagation is what makes the new icon become the actual app icon on the "
        "device — publishing to the fastlane metadata dir alone won't update what users see on their home screen.");
  }
  return regenJoined(lines, "\n");
}

}  // namespace tw
