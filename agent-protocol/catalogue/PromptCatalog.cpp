#include "agent-protocol/catalogue/PromptCatalog.hpp"

namespace tw {

namespace {

MCP::PromptDescriptor guide(std::string name, std::string title, std::string description, std::string argument,
                            std::string argumentDescription) {
  return MCP::PromptDescriptor{std::move(name),
                               std::move(title),
                               std::move(description),
                               {MCP::PromptArgument{std::move(argument), std::move(argumentDescription), false}}};
}

}  // namespace

const std::vector<PromptCatalog::Feature>& PromptCatalog::features() {
  static const std::vector<Feature> list{
      {"competitor_analysis", "Competitor analysis memo", "app"},
      {"full_description", "Play Store full description", "app"},
      {"short_description", "Play Store short description", "app"},
      {"title", "Play Store title", "app"},
      {"changelog", "Play Store release changelog", "app"},
      {"metadata_all", "Every Play Store listing field", "app"},
      {"ios_name", "App Store name", "app"},
      {"ios_subtitle", "App Store subtitle", "app"},
      {"ios_description", "App Store description", "app"},
      {"ios_keywords", "App Store keywords", "app"},
      {"ios_promotional_text", "App Store promotional text", "app"},
      {"ios_release_notes", "App Store release notes", "app"},
      {"ios_metadata_all", "Every App Store listing field", "app"},
      {"privacy_policy", "Privacy policy (skill)", "app"},
      {"privacy_policy_auto", "Privacy policy, AI-generated and staged for publish", "app"},
      {"content_rating", "Play content rating questionnaire", "app"},
      {"target_audience", "Play target audience questionnaire", "app"},
      {"ads", "Play ads declaration", "app"},
      {"app_access", "Play app access questionnaire", "app"},
      {"government_apps", "Play government apps declaration", "app"},
      {"financial_features", "Play financial features declaration", "app"},
      {"health", "Play health declaration", "app"},
      {"fill_all_questionnaires_android", "Fill every Play questionnaire", "app"},
      {"privacy_labels", "App Store privacy labels", "app"},
      {"content_rights", "App Store content rights", "app"},
      {"fill_all_questionnaires_ios", "Fill every App Store questionnaire", "app"},
      {"setup_ios_signing", "Wire iOS signing + fastlane (skill)", "app"},
      {"setup_admob_ios", "Add AdMob to the iOS side", "app"},
      {"setup_admob", "Integrate AdMob", "app"},
      {"setup_firebase", "Set up Firebase", "app"},
      {"firebase_crashlytics_fixes", "Diagnose recent Crashlytics crashes", "app"},
      {"cs_crash_fix", "Fix one staged crash", "app"},
      {"develop_codebase_audit", "Codebase audit", "app"},
      {"develop_feature_brainstorm", "Feature brainstorm", "app"},
      {"setup_review_prompt", "Add an in-app review prompt", "app"},
      {"cs_review_reply", "Reply to one store review", "app"},
      {"cs_review_inbox", "Draft replies for the review inbox", "app"},
      {"cs_feature_request_reply", "Reply to a feature request", "app"},
      {"icon_concept", "App icon concept", "app"},
      {"feature_graphic_concept", "Feature graphic concept", "app"},
      {"feature_tour_to_assets", "Turn a feature tour into store assets", "app"},
      {"plan_this_week", "Plan this week from portfolio metrics", "portfolio"},
      {"weekly_digest", "Weekly digest from the portfolio snapshot", "portfolio"},
      {"regen_assets", "Regenerate store screenshots/icons (RegenModal prompt)", "app"},
      {"gpt_image2", "GPT Image 2 prompt with reference images (Codex)", "app"},
      {"questionnaire_fill_chrome", "Fill Play questionnaires via Chrome", "app"},
      {"ios_bootstrap_fixes", "Apply iOS bootstrap audit fixes (slash commands)", "app"},
      {"metadata_writeback", "Generate metadata fields and write them back", "app"},
      {"browser_play_api_access",
       "Connect Google Play in Chrome: Cloud project, Play API, service-account key, Play Console invite",
       "portfolio"},
      {"browser_asc_api_key", "Create an App Store Connect API key in Chrome and save it", "portfolio"},
      {"browser_play_create_app", "Create the app in Play Console and upload its first build (Chrome)", "app"},
      {"browser_play_release",
       "Finish a Play release's console-only steps: app content, countries, closed testing, production access "
       "(Chrome)",
       "app"},
      {"browser_asc_create_app", "Create the App Store Connect app record (Chrome)", "app"},
  };
  return list;
}

const std::set<std::string, std::less<>>& PromptCatalog::featureNames() {
  static const std::set<std::string, std::less<>> names = [] {
    std::set<std::string, std::less<>> set;
    for (const auto& feature : features()) set.insert(feature.name);
    return set;
  }();
  return names;
}

const std::vector<MCP::PromptDescriptor>& PromptCatalog::guidePrompts() {
  static const std::vector<MCP::PromptDescriptor> list{
      guide("get_started", "Make an app and publish it on Google Play and the App Store",
            "Start here: Tidewell's playbook for taking a person from nothing to an app live on both stores — check "
            "the setup, create the app, connect the stores, ship.",
            "goal", "What the person wants, in their words (optional)"),
      guide("make_an_app", "Make an app",
            "Make a new app, even a first one: ideas if the person has none, what keeps a first app easy to "
            "publish, then create it, build version 1 and try it on a simulator or phone — before get_started "
            "takes it to the stores.",
            "idea", "What the app should do, in the person's words (optional; default: help pick an idea)"),
      guide("check_on_my_apps", "Check on my apps",
            "Are my apps live, is anything waiting for me (a store review, a console task, new user reviews)? A "
            "plain-words summary with what to do next.",
            "appId", "Only this app (optional)"),
      guide("set_up_extras", "Turn on Tidewell's optional features",
            "After the first release: analytics, AdMob revenue, crash reports, Play Console reports, review "
            "replies, landing pages — each optional, set up one at a time.",
            "feature", "One feature id from extras_status (optional; default: show the list)"),
  };
  return list;
}

const std::vector<MCP::PromptArgument>& PromptCatalog::featureArguments() {
  static const std::vector<MCP::PromptArgument> list{
      {"appId", "App id", true},
      {"locale", "Locale code (metadata features)", false},
      {"platform", "android | ios", false},
  };
  return list;
}

const std::vector<MCP::PromptDescriptor>& PromptCatalog::all() {
  static const std::vector<MCP::PromptDescriptor> list = [] {
    std::vector<MCP::PromptDescriptor> prompts = guidePrompts();
    for (const auto& feature : features()) {
      MCP::PromptDescriptor prompt;
      prompt.name = feature.name;
      prompt.description = feature.description;
      if (feature.scope != "portfolio") prompt.arguments = featureArguments();
      prompts.push_back(std::move(prompt));
    }
    return prompts;
  }();
  return list;
}

const MCP::PromptDescriptor* PromptCatalog::prompt(std::string_view name) {
  for (const auto& prompt : guidePrompts()) {
    if (prompt.name == name) return &prompt;
  }
  return nullptr;
}

const PromptCatalog::Feature* PromptCatalog::feature(std::string_view name) {
  for (const auto& feature : features()) {
    if (feature.name == name) return &feature;
  }
  return nullptr;
}

}  // namespace tw
