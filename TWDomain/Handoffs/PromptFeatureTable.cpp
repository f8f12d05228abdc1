// The per-app hand-off features: one row each, with its skill, the files the skill touches, where
// a pasted result goes back, and the function that writes its prompt. A new feature is one row
// here and, when no family below fits, one prompt function.
#include <map>
#include <mutex>

#include "TWCore/TWPaths.hpp"
#include "TWDomain/Handoffs/PromptBodies.hpp"
#include "TWDomain/Handoffs/PromptBuilder.hpp"

namespace tw {

namespace {

using Spec = PromptBuilder::FeatureSpec;
using Body = PromptBuilder::PromptBody;

std::string stateRelative(std::string_view rest) { return std::string(TWPaths::projectStateFolderName) + "/" + std::string(rest); }

Spec featureRow(std::string feature, std::string folder, std::string endpoint, PasteBackKind kind,
         std::vector<std::string> targets, Body body, std::optional<std::string> subkey = std::nullopt) {
  return Spec{std::move(feature), "/" + folder, folder, std::move(endpoint), kind, std::move(targets), std::move(body),
              std::move(subkey)};
}

Spec textRow(std::string feature, std::string folder, std::string endpoint, std::vector<std::string> targets, Body body) {
  return featureRow(std::move(feature), std::move(folder), std::move(endpoint), PasteBackKind::text, std::move(targets),
             std::move(body));
}

// A feature whose skill knows what to do from its command alone.
Spec commandRow(std::string feature, std::string folder, std::string endpoint, std::vector<std::string> targets) {
  const std::string command = "/" + folder;
  return textRow(std::move(feature), std::move(folder), std::move(endpoint), std::move(targets),
                 [command](const std::string& appId, const std::string& package, const std::optional<std::string>&) {
                   return PromptBodies::generic(command, appId, package);
                 });
}

Spec playQuestionnaireRow(std::string feature, PasteBackKind kind, std::optional<std::string> subkey,
                          std::string endpoint) {
  const std::string key = feature;
  return featureRow(std::move(feature), "play-console-questionnaires", std::move(endpoint), kind, {"answers.json"},
             [key](const std::string& appId, const std::string& package, const std::optional<std::string>&) {
               return PromptBodies::playQuestionnaire(key, appId, package);
             },
             std::move(subkey));
}

Spec iosQuestionnaireRow(std::string feature, PasteBackKind kind, std::string endpoint) {
  const std::string key = feature;
  return featureRow(std::move(feature), "kel-ios-appstore-questionnaires", std::move(endpoint), kind, {"ios-answers.json"},
             [key](const std::string& appId, const std::string& package, const std::optional<std::string>&) {
               return PromptBodies::appStoreQuestionnaire(key, appId, package);
             });
}

Spec playListingRow(std::string feature, std::string endpoint, std::vector<std::string> targets) {
  const std::string key = feature;
  return textRow(std::move(feature), "kel-play-store-description", std::move(endpoint), std::move(targets),
                 [key](const std::string& appId, const std::string& package, const std::optional<std::string>& locale) {
                   return PromptBodies::playListing(key, appId, package, locale);
                 });
}

Spec appStoreListingRow(std::string feature, std::string endpoint, std::vector<std::string> targets) {
  const std::string key = feature;
  return textRow(std::move(feature), "kel-app-store-description", std::move(endpoint), std::move(targets),
                 [key](const std::string& appId, const std::string& package, const std::optional<std::string>& locale) {
                   return PromptBodies::appStoreListing(key, appId, package, locale);
                 });
}

Spec storeArtRow(std::string feature, std::string endpoint, std::vector<std::string> targets) {
  const std::string key = feature;
  return textRow(std::move(feature), "kel-app-store-assets", std::move(endpoint), std::move(targets),
                 [key](const std::string& appId, const std::string& package, const std::optional<std::string>&) {
                   return PromptBodies::storeArt(key, appId, package);
                 });
}

Spec supportRow(std::string feature, std::string folder, std::string endpoint, std::vector<std::string> targets) {
  const std::string key = feature;
  return textRow(std::move(feature), std::move(folder), std::move(endpoint), std::move(targets),
                 [key](const std::string& appId, const std::string& package, const std::optional<std::string>&) {
                   return PromptBodies::support(key, appId, package);
                 });
}

std::vector<Spec> makeFeatureTable() {
  const std::string playMeta = "android/fastlane/metadata/android/{locale}/";
  const std::string iosMeta = "ios/fastlane/metadata/{locale}/";
  const std::string put = "PUT /api/apps/{id}/";
  std::vector<Spec> rows;
  rows.push_back(supportRow("competitor_analysis", "kel-competitor-analysis",
                            "(skill writes " + stateRelative("cs/competitor/latest.md") + " + latest.done)",
                            {stateRelative("cs/competitor/")}));
  rows.push_back(playListingRow("full_description", put + "metadata/android/{locale}/full",
                                {playMeta + "full_description.txt"}));
  rows.push_back(playListingRow("short_description", put + "metadata/android/{locale}/short",
                                {playMeta + "short_description.txt"}));
  rows.push_back(playListingRow("title", put + "metadata/android/{locale}/title", {playMeta + "title.txt"}));
  rows.push_back(playListingRow("changelog", put + "metadata/android/{locale}/changelog",
                                {playMeta + "changelogs/default.txt"}));
  rows.push_back(playListingRow("metadata_all", "(manual \u2014 skill writes title/short/full directly)",
                                {playMeta + "title.txt", playMeta + "short_description.txt",
                                 playMeta + "full_description.txt"}));
  const std::vector<std::pair<std::string, std::string>> iosFields{
      {"ios_name", "name"},           {"ios_subtitle", "subtitle"},
      {"ios_description", "description"}, {"ios_keywords", "keywords"},
      {"ios_promotional_text", "promotional_text"}, {"ios_release_notes", "release_notes"}};
  std::vector<std::string> allIos;
  for (const auto& [feature, field] : iosFields) {
    rows.push_back(appStoreListingRow(feature, put + "metadata/ios/{locale}/" + field, {iosMeta + field + ".txt"}));
    allIos.push_back(iosMeta + field + ".txt");
  }
  rows.push_back(appStoreListingRow("ios_metadata_all", "(manual \u2014 skill writes all 6 iOS files directly)", allIos));
  rows.push_back(featureRow("privacy_policy", "kel-flutter-privacy-policy",
                     put + "questionnaires/publishing.privacy_policy_url", PasteBackKind::url, {"answers.json"},
                     [](const std::string& appId, const std::string& package, const std::optional<std::string>&) {
                       return PromptBodies::privacyPolicy(appId, package);
                     }));
  rows.push_back(textRow("privacy_policy_auto", "kel-flutter-privacy-policy", "POST /api/apps/{id}/privacy/publish",
                         {"answers.json"}, &PromptBodies::privacyPolicyAuto));
  for (const char* key : {"content_rating", "target_audience", "ads", "app_access", "government_apps",
                          "financial_features", "health"})
    rows.push_back(playQuestionnaireRow(key, PasteBackKind::json, key, put + "questionnaires/" + key));
  rows.push_back(playQuestionnaireRow("fill_all_questionnaires_android", PasteBackKind::text, std::nullopt,
                                      "(manual \u2014 skill writes answers.json directly)"));
  rows.push_back(iosQuestionnaireRow("privacy_labels", PasteBackKind::json,
                                     put + "questionnaires/privacy_labels?platform=ios"));
  rows.push_back(iosQuestionnaireRow("content_rights", PasteBackKind::json,
                                     put + "questionnaires/content_rights?platform=ios"));
  rows.push_back(iosQuestionnaireRow("fill_all_questionnaires_ios", PasteBackKind::text,
                                     "(manual \u2014 skill writes ios-answers.json directly)"));
  rows.push_back(commandRow("setup_ios_signing", "kel-flutter-ios-signing",
                            "(manual \u2014 skill writes ios/fastlane/Appfile + Fastfile directly)",
                            {"ios/fastlane/Appfile", "ios/fastlane/Fastfile"}));
  rows.push_back(commandRow("setup_admob_ios", "kel-flutter-admob-ios",
                            "(manual \u2014 skill writes Info.plist + Dart ad ID files directly)",
                            {"ios/Runner/Info.plist"}));
  rows.push_back(commandRow("setup_admob", "kel-flutter-admob",
                            "(manual \u2014 skill wires google_mobile_ads end-to-end)",
                            {"pubspec.yaml", "lib/", "android/app/src/main/AndroidManifest.xml",
                             "ios/Runner/Info.plist"}));
  rows.push_back(commandRow("setup_firebase", "kel-firebase-analytics",
                            "(manual \u2014 skill runs flutterfire configure + native setup)",
                            {"pubspec.yaml", "lib/firebase_options.dart"}));
  rows.push_back(commandRow("firebase_crashlytics_fixes", "kel-firebase-crashlytics-fixes",
                            "(manual \u2014 skill produces a plan, asks before editing)", {}));
  rows.push_back(supportRow("cs_crash_fix", "kel-firebase-crashlytics-fixes",
                            "(manual \u2014 skill produces a plan in the terminal, asks before editing)",
                            {stateRelative("cs/crash-fix/")}));
  rows.push_back(commandRow("develop_codebase_audit", "kel-codebase-audit",
                            "(manual \u2014 skill produces a prioritized plan, never edits)", {}));
  rows.push_back(commandRow("develop_feature_brainstorm", "kel-feature-brainstorm",
                            "(manual \u2014 skill produces an idea list, never edits)", {}));
  rows.push_back(commandRow("setup_review_prompt", "kel-flutter-review-prompt",
                            "(manual \u2014 skill wires in_app_review)", {"pubspec.yaml", "lib/"}));
  rows.push_back(supportRow("cs_review_reply", "kel-app-store-review-reply",
                            "(skill writes " + stateRelative("cs/review-reply/latest.md") + " + latest.done)",
                            {stateRelative("cs/review-reply/")}));
  rows.push_back(supportRow("cs_review_inbox", "kel-app-store-review-reply",
                            "(skill rewrites " + stateRelative("cs/review-inbox/inbox.json") + " + latest.done)",
                            {stateRelative("cs/review-inbox/")}));
  rows.push_back(supportRow("cs_feature_request_reply", "kel-feature-request-reply",
                            "(skill writes " + stateRelative("cs/feature-reply/latest.md") + " + latest.done)",
                            {stateRelative("cs/feature-reply/")}));
  rows.push_back(storeArtRow("icon_concept", "(manual \u2014 no paste-back target)", {}));
  rows.push_back(storeArtRow("feature_graphic_concept", "(manual \u2014 no paste-back target)", {}));
  rows.push_back(storeArtRow("feature_tour_to_assets",
                             "(skill writes android/store-assets/ + ios/store-assets/ directly)",
                             {"android/store-assets/", "ios/store-assets/"}));
  return rows;
}

struct FeatureIndex {
  std::vector<Spec> rows;
  std::map<std::string, std::size_t, std::less<>> byKey;
  std::vector<std::string> keys;
};

const FeatureIndex& featureIndex() {
  static const FeatureIndex index = [] {
    FeatureIndex built{makeFeatureTable(), {}, {}};
    for (std::size_t position = 0; position < built.rows.size(); ++position) {
      const bool fresh = built.byKey.emplace(built.rows[position].feature, position).second;
      if (!fresh) std::terminate();  // a duplicate key is a programming error
      built.keys.push_back(built.rows[position].feature);
    }
    return built;
  }();
  return index;
}

std::vector<PromptBuilder::PortfolioFeatureSpec> makePortfolioTable() {
  return {
      {"plan_this_week", "/kel-plan-this-week", "kel-plan-this-week", &PromptBodies::planThisWeek},
      {"weekly_digest", "/kel-weekly-digest", "kel-weekly-digest", &PromptBodies::weeklyDigest},
  };
}

}  // namespace

const std::vector<PromptBuilder::FeatureSpec>& PromptBuilder::featureTable() { return featureIndex().rows; }

const PromptBuilder::FeatureSpec* PromptBuilder::featureSpec(std::string_view feature) {
  const FeatureIndex& index = featureIndex();
  const auto found = index.byKey.find(feature);
  return found == index.byKey.end() ? nullptr : &index.rows[found->second];
}

const std::vector<std::string>& PromptBuilder::featureKeys() { return featureIndex().keys; }

const std::vector<PromptBuilder::PortfolioFeatureSpec>& PromptBuilder::portfolioTable() {
  static const std::vector<PortfolioFeatureSpec> table = makePortfolioTable();
  return table;
}

const PromptBuilder::PortfolioFeatureSpec* PromptBuilder::portfolioSpec(std::string_view feature) {
  for (const PortfolioFeatureSpec& spec : portfolioTable())
    if (spec.feature == feature) return &spec;
  return nullptr;
}

const std::set<std::string, std::less<>>& PromptBuilder::portfolioFeatures() {
  static const std::set<std::string, std::less<>> features{"plan_this_week", "weekly_digest"};
  return features;
}

const std::set<std::string, std::less<>>& PromptBuilder::ascLocaleFeatures() {
  static const std::set<std::string, std::less<>> features{
      "ios_name", "ios_subtitle", "ios_description", "ios_keywords", "ios_promotional_text", "ios_release_notes",
      "ios_metadata_all"};
  return features;
}

}  // namespace tw
