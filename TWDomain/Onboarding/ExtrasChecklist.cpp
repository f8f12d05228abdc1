#include "TWDomain/Onboarding/ExtrasChecklist.hpp"

#include "TWDomain/Doctor/InstallCommands.hpp"
#include "TWDomain/Onboarding/SetupChecklist.hpp"
#include "agent-protocol/AgentLanguage.hpp"
#include "agent-protocol/catalogue/ResourceCatalog.hpp"

namespace tw::ExtrasChecklist {

namespace {

JSONValue extrasToolCall(const std::string& tool, JSONValue args) {
  return JSONValue::object({{"tool", tool}, {"args", std::move(args)}});
}

bool signedIn(const Facts& facts, const std::string& id) {
  const auto found = facts.logins.find(id);
  return found != facts.logins.end() && (found->second == LoginState::ok || found->second == LoginState::expiring);
}

bool presentAfterTrim(const std::optional<std::string>& text) {
  return text && text->find_first_not_of(" \t") != std::string::npos;
}

JSONValue oauthClientStep() {
  return JSONValue::object(
      {{"steps",
        JSONValue::array(
            {"Google Cloud Console (the project that owns the Play service account is fine) → APIs & Services → OAuth "
             "consent screen: External, add the person as a test user.",
             "Credentials → Create credentials → OAuth client ID → Desktop app → download the JSON (keep it outside the "
             "apps folder).",
             extrasToolCall("credentials_set", JSONValue::object({{"kind", "google_oauth_client"},
                                                                  {"path", "<the downloaded JSON>"},
                                                                  {"confirm", true}}))})},
       {"note", "Drive the console in the person's Chrome with your browser tools if you have them; the person signs in "
                "and accepts terms."}});
}

JSONValue signInStep(const Facts& facts) {
  return JSONValue::object(
      {{"run", facts.adcCommand.value_or("gcloud auth application-default login --client-id-file=<oauth client JSON> "
                                         "--scopes=…  (system_logins shows the exact command)")},
       {"personOnly", "Runs it in Terminal (terminal_run can open it) and signs in with the Google account that owns the "
                      "Firebase / AdMob data; needs the gcloud CLI (" +
                          *InstallCommands::command(InstallCommands::Tool::gcloud, SetupChecklist::onMac) + ")."}});
}

}  // namespace

std::string toString(Status status) {
  switch (status) {
    case Status::ready: return "ready";
    case Status::partial: return "partial";
    case Status::notSetUp: break;
  }
  return "not_set_up";
}

std::optional<Status> statusFromString(std::string_view text) {
  for (Status status : {Status::ready, Status::partial, Status::notSetUp})
    if (toString(status) == text) return status;
  return std::nullopt;
}

JSONValue Feature::json() const {
  JSONValue object = JSONValue::object(
      {{"id", id}, {"name", name}, {"gives", gives}, {"status", status}, {"needs", JSONValue(needs)}});
  if (perApp) object.set("perApp", *perApp);
  if (status != "ready") object.set("how", how);
  if (verify) object.set("verify", *verify);
  return object;
}

const std::string& playbookSkill() {
  static const std::string skill(ResourceCatalog::extrasSkill);
  return skill;
}

JSONValue need(const std::string& id, bool done, const std::string& what) {
  return JSONValue::object({{"id", id}, {"done", done}, {"what", what}});
}

std::string statusFor(const std::vector<JSONValue>& needs) {
  std::size_t done = 0;
  for (const JSONValue& entry : needs) {
    const JSONValue* flag = entry["done"];
    if (flag && flag->boolValue() == true) ++done;
  }
  if (done == needs.size()) return "ready";
  return done > 0 ? "partial" : "not_set_up";
}

std::vector<Feature> features(const Facts& facts) {
  const JSONValue oauth = oauthClientStep();
  const JSONValue signIn = signInStep(facts);
  const bool adc = signedIn(facts, "google_adc");
  const std::vector<JSONValue> analyticsNeeds = {
      need("google_oauth_client", facts.oauthClientConfigured, "A Google OAuth client (Desktop app) JSON"),
      need("google_adc", adc, "A Google sign-in with that client (gcloud application-default login)"),
      need("analytics_service_account", facts.googleServiceAccountConfigured || facts.playKeyConfigured,
           "A service account that reads the data (the Play key is used when no separate one is set)")};
  const std::vector<JSONValue> admobNeeds = {
      need("google_oauth_client", facts.oauthClientConfigured, "The same Google OAuth client as analytics"),
      need("google_adc", adc, "The Google sign-in, including the admob.readonly scope (the system_logins command has it)")};
  const JSONValue twoSteps = JSONValue::array({oauth, signIn});

  std::vector<Feature> list;
  list.push_back(Feature{
      "review_replies", "Review inbox and replies",
      "Fetch unanswered store reviews, draft replies with AI and post the ones the person approves.",
      facts.playKeyConfigured || facts.ascKeyConfigured ? "ready" : "not_set_up",
      {need("play_key", facts.playKeyConfigured, "Google Play key (first setup) with the Reply to reviews permission"),
       need("asc_key", facts.ascKeyConfigured, "App Store Connect key (first setup), Admin role")},
      std::nullopt,
      JSONValue::object({{"note", "Comes with the store keys from first setup — nothing extra. Finish setup_status first."}}),
      extrasToolCall("reviews_inbox_fetch", JSONValue::object({{"appId", "<app>"}, {"platform", "android"}}))});
  list.push_back(Feature{
      "analytics", "Daily active users and retention",
      "DAU and retention charts on each app's Overview and in the portfolio, from Firebase Analytics / GA4.",
      statusFor(analyticsNeeds), analyticsNeeds,
      "Firebase in the app: firebase_provision(appId, firebaseProjectId, platforms, confirm) — or handoff_start(feature: "
      "setup_firebase, inject: false) — then a release with it. The first DAU load enables the APIs and grants the "
      "service account by itself.",
      JSONValue::object({{"order", twoSteps},
                         {"then", "firebase_get(view: projects) / firebase_project_create to pick or make the Firebase "
                                  "project."}}),
      extrasToolCall("analytics_get", JSONValue::object({{"kind", "dau"}, {"appId", "<app>"}}))});
  list.push_back(Feature{
      "admob_revenue", "AdMob revenue", "Ad revenue per app and the portfolio's Ad revenue tile.", statusFor(admobNeeds),
      admobNeeds,
      "Ads in the app with an AdMob App ID that exists in the person's AdMob account: handoff_start(appId, feature: "
      "setup_admob, inject: false) and follow the skill it names.",
      JSONValue::object({{"order", twoSteps}}),
      extrasToolCall("analytics_get", JSONValue::object({{"kind", "admob_status"}, {"appId", "<app>"}}))});
  list.push_back(Feature{
      "crash_reports", "Crash reports",
      "Top crashes on Overview, the Crash Inbox, and AI crash diagnosis (firebase_crashlytics_fixes).",
      statusFor(analyticsNeeds), analyticsNeeds,
      "Crashlytics in the app (firebase_provision adds it), plus Firebase Console → Project settings → Integrations → "
      "BigQuery → Link with Crashlytics on (the person, or you in their Chrome). Past crashes don't backfill.",
      JSONValue::object({{"order", twoSteps}}),
      extrasToolCall("analytics_get", JSONValue::object({{"kind", "crashes"}, {"appId", "<app>"}}))});
  const std::vector<JSONValue> reportNeeds = {
      need("play_key", facts.playKeyConfigured, "Google Play key (first setup)"),
      need("play_reports_bucket", presentAfterTrim(facts.playReportsBucket), "The Play Console bulk-report bucket, linked")};
  list.push_back(Feature{
      "play_reports", "Play Console reports",
      "Installs, ratings and crash-rate trends from Play's bulk reports, and the portfolio's Top movers.",
      statusFor(reportNeeds), reportNeeds, std::nullopt,
      JSONValue::object(
          {{"steps", JSONValue::array({"Play Console → Download reports → Statistics → Copy Cloud Storage URI "
                                       "(gs://pubsite_prod_…).",
                                       extrasToolCall("play_insights_provision",
                                                      JSONValue::object({{"bucketUri", "gs://pubsite_prod_…"}}))})},
           {"note", "The Play key already has View app information and download bulk reports when it was invited with "
                    "account-wide permissions."}}),
      extrasToolCall("analytics_get", JSONValue::object({{"kind", "play_insights_portfolio"}}))});
  const std::vector<JSONValue> cliNeeds = {
      need("firebase_cli", signedIn(facts, "firebase_cli"), "The Firebase CLI, signed in (firebase login)")};
  list.push_back(Feature{
      "firebase_cli", "Firebase project setup",
      "Create Firebase projects and wire apps to them from Tidewell (flutterfire configure).", statusFor(cliNeeds),
      cliNeeds, std::nullopt,
      JSONValue::object({{"run", "npm install -g firebase-tools && firebase login"},
                         {"personOnly", "Signs in in the browser window firebase login opens."}}),
      extrasToolCall("firebase_get", JSONValue::object({{"view", "cli_status"}}))});
  const std::vector<JSONValue> pagesNeeds = {
      need("github_pages", facts.githubPagesConfigured,
           SetupChecklist::onMac
               ? "A GitHub Pages user site (the repository named <github user>.github.io) cloned on this Mac"
               : "A GitHub Pages user site (the repository named <github user>.github.io) cloned on this computer")};
  list.push_back(Feature{
      "landing_pages", "Landing pages and hosted privacy policies",
      "One-click privacy-policy publishing (privacy_publish) and each app's landing page at <site>/apps/<app id>/.",
      statusFor(pagesNeeds), pagesNeeds, std::nullopt,
      JSONValue::object(
          {{"personOnly", "A GitHub account; gh auth login."},
           {"run", "gh repo create <github user>.github.io --public --clone   (run it in a folder outside the apps "
                   "folder)"},
           {"tools", JSONValue::array({extrasToolCall(
                         "config_patch",
                         JSONValue::object({{"patch", JSONValue::object(
                                                          {{"githubPages",
                                                            JSONValue::object({{"repo", "<absolute clone path>"},
                                                                               {"baseUrl", "https://<github "
                                                                                           "user>.github.io"}})}})}}))})}}),
      extrasToolCall("app_get", JSONValue::object({{"appId", "<app>"},
                                                   {"include", JSONValue::array({"landing_page", "privacy"})}}))});
  return list;
}

const JSONValue& addToAnApp() {
  static const JSONValue list = JSONValue::array(
      {JSONValue::object({{"id", "ads"},
                          {"gives", "Banner / interstitial ads with consent (UMP) and iOS tracking prompt"},
                          {"how", extrasToolCall("handoff_start", JSONValue::object({{"feature", "setup_admob"},
                                                                                     {"inject", false}}))}}),
       JSONValue::object({{"id", "review_prompt"},
                          {"gives", "An in-app \"rate this app\" prompt at a good moment"},
                          {"how", extrasToolCall("handoff_start", JSONValue::object({{"feature", "setup_review_prompt"},
                                                                                     {"inject", false}}))}}),
       JSONValue::object({{"id", "firebase"},
                          {"gives", "Firebase Analytics + Crashlytics in the app"},
                          {"how", extrasToolCall("firebase_provision", JSONValue::object({{"confirm", true}}))}})});
  return list;
}

JSONValue json(const Facts& facts, const std::string& languageCode) {
  JSONValue::Array featureList;
  for (const Feature& feature : features(facts)) featureList.push_back(feature.json());
  return JSONValue::object(
      {{"language", AgentLanguage::conversationInstruction(languageCode)},
       {"note", "Optional. None of this is needed to create or publish an app — finish setup_status first, then offer "
                "these one at a time, only the ones the person wants."},
       {"playbook", "skill_get(name: \"" + playbookSkill() + "\") — how to walk the person through each"},
       {"featureGuide", "setup_guide(task: <feature id>, appId?) — one feature's runbook in order (addToAnApp ids too)."},
       {"features", JSONValue(std::move(featureList))},
       {"addToAnApp", addToAnApp()}});
}

}  // namespace tw::ExtrasChecklist
