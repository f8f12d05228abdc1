#include "TWDomain/Handoffs/PromptBodies.hpp"

#include <map>

#include "TWCore/TWPaths.hpp"
#include "TWDomain/Handoffs/PromptBuilder.hpp"

namespace tw::PromptBodies {

namespace {

// The fixed instruction text of each feature that has one, by feature key.
const std::map<std::string, std::string, std::less<>>& fixedInstructions() {
  static const std::map<std::string, std::string, std::less<>> texts{
      {"full_description", "Output ONLY the full_description body (no preamble, no short_description, no markdown fences). Stay under 4000 chars."},
      {"short_description", "Output ONLY the short_description (≤80 chars, single line, no fences)."},
      {"title", "Output ONLY the Play Store title (≤30 chars, no fences, no quotes)."},
      {"changelog", "Output ONLY a concise release-notes changelog (≤500 chars, no fences). Focus on user-visible changes since the last release."},
      {"ios_name", "Output ONLY the App Store name (≤30 chars, no fences, no quotes, no emoji, no runs of special characters — App Store 2.3.7)."},
      {"ios_subtitle", "Output ONLY the App Store subtitle (≤30 chars, complementary to the name, not a repeat, no emoji, no fences)."},
      {"ios_description", "Output ONLY the App Store description body (≤4000 chars, no preamble, no markdown fences, no emoji, no all-caps words — App Store 2.3.7)."},
      {"ios_keywords", "Output ONLY the App Store keywords field (≤100 chars TOTAL, comma-separated with NO space after commas, single-word or short-phrase tokens, no competitor app names, no Apple trademarks like 'iPhone' or 'iPad'). Example shape: `todo,task,list,productivity,reminder`"},
      {"ios_promotional_text", "Output ONLY the App Store promotional_text (≤170 chars). Benefit-oriented or seasonal. This field is editable without resubmission, so keep it current-release-focused. No fences, no emoji, no all-caps."},
      {"ios_release_notes", "Output ONLY the App Store release_notes (≤4000 chars). Honest, concise bullet list of what shipped in this version. No fences, no emoji."},
      {"content_rating", "Fill in the `content_rating` block of answers.json (IARC questionnaire). Write directly to answers.json (keep other blocks untouched).\n\nAfter writing, print contact_email and category, then list EVERY answer in `content_rating.answers` one per line as `- <question_key>: <value>` so the user can verify each radio before pasting."},
      {"target_audience", "Fill in the `target_audience` block of answers.json. Write directly to answers.json (keep other blocks untouched).\n\nAfter writing, list every selected age_groups entry one per line (`- ages_5_under`, `- ages_6_8`, …) and any follow-up booleans (`- unintentionally_appeals_to_children: <bool>`)."},
      {"ads", "Fill in the `ads` block of answers.json — `contains_ads` is the only key. Detect AdMob / AppLovin / ironSource / Unity Ads etc. from pubspec.yaml + Android manifest. Write directly to answers.json (keep other blocks untouched).\n\nAfter writing, print `- contains_ads: <bool>` plus the SDKs you detected so the user can verify."},
      {"app_access", "Fill in the `app_access` block of answers.json. If the app has no login wall, set all_available=true. If it requires login or paid subscription, set all_available=false and add an entry to access_instructions with demo credentials. Write directly to answers.json (keep other blocks untouched).\n\nAfter writing, print `- all_available: <bool>` plus, for each access_instructions entry, a line like `- <name>: user=<u> pass=<p> url=<u>` so the user can verify the credentials before pasting."},
      {"government_apps", "Fill in the `government_apps` block of answers.json — the only key is `is_government_app`. For independent / hobby / commercial apps this is always false. Write directly to answers.json (keep other blocks untouched).\n\nAfter writing, print `- is_government_app: <bool>` plus a one-line reason."},
      {"financial_features", "Fill in the `financial_features` block of answers.json. Look for trading, banking, lending, insurance, money-transfer, or crypto features in the project — most apps have 'none_of_these_apply'. Write directly to answers.json (keep other blocks untouched).\n\nAfter writing, list every selected feature one per line (`- <feature>`) so the user can verify the boxes to tick."},
      {"health", "Fill in the `health` block of answers.json. Check pubspec / source for health_kit, google_fit, or health-data plugins; check whether the app makes medical claims. Most apps set has_health_features=false. Write directly to answers.json (keep other blocks untouched).\n\nAfter writing, print `- has_health_features: <bool>` followed by one line per selected categories[] entry (`- <category>`)."},
      {"fill_all_questionnaires_android", "Fill EVERY block of answers.json (data_safety, content_rating, target_audience, ads, app_access, government_apps, financial_features, health) based on the project code. Use the plugin map from references/flutter_plugin_map.md where relevant. Write directly to answers.json — do not just print JSON. Do not submit anything to Play Console; the user reviews the file before submission.\n\nAfter writing, print a per-section summary in the order the user will fill Play Console — Data Safety, Content Rating, Target Audience, Ads, App Access, Government Apps, Financial Features, Health. For each section list every field you wrote one per line as `- <field>: <value>` (and one line per data_types / answers / access_instructions / categories entry) so the user can verify each toggle without reopening the JSON file."},
      {"privacy_labels", "Fill in the `privacy_labels` block of ios-answers.json. Detect every data type the app collects (Firebase Analytics, Crashlytics, AdMob, auth, etc.) and group into (data_linked_to_user, data_used_to_track, purposes). Write directly to ios-answers.json (keep other blocks untouched).\n\nAfter writing, list EVERY data_types_collected entry one per line in the format `- <type>: linked=<bool> tracked=<bool> purposes=<csv>` so the user can verify each one. End with the two summary toggles (data_linked_to_user, data_used_to_track)."},
      {"content_rights", "Fill in the `content_rights` block of ios-answers.json. The single key is `contains_third_party_content` — set true if the app shows audio/video/text/images you don't own (embedded YouTube, RSS feeds, scraped news, third-party music/streaming, etc.). Most utility apps are false. Write directly to ios-answers.json (keep other blocks untouched).\n\nAfter writing, print the chosen value as `- contains_third_party_content: <bool>` plus a one-sentence reason citing the project evidence."},
      {"fill_all_questionnaires_ios", "Fill EVERY block of ios-answers.json (privacy_labels, content_rights, age_rating, export_compliance) based on the project code. Write directly to ios-answers.json — do not just print JSON. Do not submit anything to App Store Connect; the user reviews the file before submission.\n\nAfter writing, print a per-section summary the user can read top-to-bottom in the same order they'll fill the App Store Connect forms:\n  Privacy Labels — one line per data_types_collected entry (`- <type>: linked=<bool> tracked=<bool> purposes=<csv>`), then the two summary toggles.\n  Content Rights — `- contains_third_party_content: <bool>` + reason.\n  Age Rating — all 13 fields, one per line as `- <field>: <value>`.\n  Export Compliance — all 3 fields, one per line."},
      {"icon_concept", "Propose the icon concept only — category, accent palette, glyph motif, one-paragraph rationale. No code, no file writes."},
      {"feature_graphic_concept", "Propose the Play feature graphic concept — 1024×500, layout, typography, palette, tagline. No code, no file writes."},
      {"feature_tour_to_assets", "Generate the Google Play / App Store screenshot set for this app, using the input feature-tour PNGs (listed below this header by the backend) as the VISUAL REFERENCE — keep the same color palette, typography, key UI surfaces, and feature emphasis. The skill should polish/frame/caption those screenshots into store-ready assets, not regenerate from a text description.\n"},
  };
  return texts;
}

const std::string& instructionOf(const std::string& feature) {
  static const std::string none;
  const auto found = fixedInstructions().find(feature);
  return found == fixedInstructions().end() ? none : found->second;
}

std::string stateFolder() { return std::string(TWPaths::projectStateFolderName); }

}  // namespace

std::string packageShown(const std::string& package) { return package.empty() ? "?" : package; }

std::string localeShown(const std::optional<std::string>& locale) {
  return locale && !locale->empty() ? *locale : std::string(PromptBuilder::defaultLocale);
}

std::string listingLine(const std::string& appId, const std::string& package, const std::optional<std::string>& locale) {
  return "App: " + appId + "  (package=" + packageShown(package) + ")  locale=" + localeShown(locale) + "\n";
}

std::string plainLine(const std::string& appId, const std::string& package) {
  return "App: " + appId + "  (package=" + packageShown(package) + ")\n";
}

std::string bundleLine(const std::string& appId, const std::string& package) {
  return "App: " + appId + "  (bundle/package=" + packageShown(package) + ")\n";
}

std::string generic(const std::string& command, const std::string& appId, const std::string& package) {
  return command + "\n\nApp: " + appId + "  (package=" + packageShown(package) + ")";
}

std::string playListing(const std::string& feature, const std::string& appId, const std::string& package,
                        const std::optional<std::string>& locale) {
  std::string text = "/kel-play-store-description\n\n" + listingLine(appId, package, locale);
  if (feature == "metadata_all")
    return text +
           "Run in FULL mode: generate the complete Play Store listing set (title, short_description, "
           "full_description) for the locale above, show me the side-by-side diff for approval, then write the three "
           "files directly into android/fastlane/metadata/android/" +
           localeShown(locale) + "/. Do not touch changelogs/ \u2014 the release-notes field is handled separately.";
  return text + instructionOf(feature);
}

std::string appStoreListing(const std::string& feature, const std::string& appId, const std::string& package,
                            const std::optional<std::string>& locale) {
  std::string text = "/kel-app-store-description\n\n" + listingLine(appId, package, locale);
  if (feature == "ios_metadata_all") {
    const std::string shown = localeShown(locale);
    return text +
           "Run in FULL mode: generate the complete App Store listing set (name, subtitle, description, keywords, "
           "promotional_text, release_notes) for " +
           shown + ", show me a side-by-side diff for approval, then write all six files into ios/fastlane/metadata/" +
           shown + "/.";
  }
  return text + instructionOf(feature);
}

std::string privacyPolicy(const std::string& appId, const std::string& package) {
  return "/kel-flutter-privacy-policy\n\n" + plainLine(appId, package) +
         "Generate the full privacy policy markdown, then host it publicly (GitHub Pages / Notion public page / your "
         "own site). When the URL is live, paste it below.";
}

std::string privacyPolicyAuto(const std::string& appId, const std::string& package,
                              const std::optional<std::string>& locale) {
  const std::string folder = stateFolder();
  return "/kel-flutter-privacy-policy\n\n" + listingLine(appId, package, locale) + "Write the entire policy in " +
         PromptBuilder::languageName(locale) +
         ". Section headings, body, and contact text must all be in that language \u2014 do not mix in English unless "
         "that IS the target language.\n\nSkip the usual confirmation step \u2014 assume detection is correct.\n\nAfter "
         "producing the policy, follow the 'Tidewell integration' section of the skill exactly: write the plain "
         "markdown body (no fences, no preamble) to <project_root>/" +
         folder + "/privacy-policy.md, then atomically write the JSON marker to <project_root>/" + folder +
         "/privacy-policy.done. Overwrite any existing files silently \u2014 re-runs are expected and normal. Tidewell "
         "handles publishing; do not host or upload anything yourself.";
}

std::string playQuestionnaire(const std::string& feature, const std::string& appId, const std::string& package) {
  return "/play-console-questionnaires\n\n" + plainLine(appId, package) + instructionOf(feature);
}

std::string appStoreQuestionnaire(const std::string& feature, const std::string& appId, const std::string& package) {
  return "/kel-ios-appstore-questionnaires\n\n" + bundleLine(appId, package) + instructionOf(feature);
}

std::string storeArt(const std::string& feature, const std::string& appId, const std::string& package) {
  return "/kel-app-store-assets\n\n" + plainLine(appId, package) + instructionOf(feature);
}

}  // namespace tw::PromptBodies
