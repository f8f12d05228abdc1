#include "TWDomain/Release/ReleaseSteps.hpp"

#include <algorithm>
#include <utility>

#include "TWCore/Localization.hpp"
#include "TWDomain/AppIdentityWarning.hpp"

namespace tw::ReleaseSteps {

namespace {

struct KindRow {
  Kind kind;
  std::string_view name;
};

constexpr KindRow kindRows[] = {
    {Kind::androidPackage, "androidPackage"}, {Kind::playAccess, "playAccess"},
    {Kind::androidSigning, "androidSigning"}, {Kind::playAppRecord, "playAppRecord"},
    {Kind::androidForms, "androidForms"},     {Kind::playRelease, "playRelease"},
    {Kind::iosProject, "iosProject"},         {Kind::iosBundle, "iosBundle"},
    {Kind::ascAccess, "ascAccess"},           {Kind::iosSigning, "iosSigning"},
    {Kind::iosStoreRecord, "iosStoreRecord"}, {Kind::iosForms, "iosForms"},
    {Kind::privacyPolicy, "privacyPolicy"},
};

bool appHasPlatform(const AppSummary& app, Platform platform) {
  return std::find(app.platforms.begin(), app.platforms.end(), platform) != app.platforms.end();
}

bool questionnairesComplete(const PlatformHealth& health) {
  return health.questionnairesTotal > 0 && health.questionnairesCount >= health.questionnairesTotal;
}

void appendAndroidBlock(std::vector<Step>& list, const AppSummary& app, const StoreSetupAccess& access) {
  const auto android = std::optional<Platform>(Platform::android);
  const PlatformHealth& health = app.health.android;
  if (AppIdentityWarning::isExampleIdentifier(app.androidApplicationId))
    list.push_back({Kind::androidPackage, android, false, true});
  if (!access.playKeyConfigured) list.push_back({Kind::playAccess, android, false, false});
  list.push_back({Kind::androidSigning, android, health.fastlane && health.signing, false});
  if (access.playPresence != PlayAppPresence::present) list.push_back({Kind::playAppRecord, android, false, false});
  list.push_back({Kind::androidForms, android, questionnairesComplete(health), false});
  if (access.playPresence == PlayAppPresence::present && !access.productionLive)
    list.push_back({Kind::playRelease, android, false, false});
}

void appendIosBlock(std::vector<Step>& list, const AppSummary& app, bool ascAppKnown, const StoreSetupAccess& access) {
  const auto ios = std::optional<Platform>(Platform::ios);
  if (!appHasPlatform(app, Platform::ios)) {
    list.push_back({Kind::iosProject, ios, false, false});
    return;
  }
  const PlatformHealth& health = app.health.ios;
  if (AppIdentityWarning::isExampleIdentifier(app.iosBundleId)) list.push_back({Kind::iosBundle, ios, false, true});
  if (!access.ascKeyConfigured) list.push_back({Kind::ascAccess, ios, false, false});
  list.push_back({Kind::iosSigning, ios, health.fastlane && health.signing, false});
  const bool onStore =
      app.iosTrack == IosTrack::testflight || app.iosTrack == IosTrack::review || app.iosTrack == IosTrack::live;
  list.push_back({Kind::iosStoreRecord, ios, ascAppKnown || onStore, false});
  list.push_back({Kind::iosForms, ios, questionnairesComplete(health), false});
}

// One tool call of the next-action vocabulary.
JSONValue nextActionCall(const char* tool, JSONValue args, const char* note = nullptr) {
  JSONValue value = JSONValue::object({{"tool", tool}, {"args", std::move(args)}});
  if (note != nullptr) value.set("note", note);
  return value;
}

JSONValue privacyGenerateCall(const std::string& appId) {
  return nextActionCall("privacy_generate",
              JSONValue::object({{"appId", appId}, {"developerName", "<name>"}, {"contactEmail", "<email>"}}));
}

JSONValue privacyPublishCall(const std::string& appId) {
  return nextActionCall("privacy_publish",
              JSONValue::object({{"appId", appId}, {"fromGenerated", true}, {"dryRun", false}, {"confirm", true}}));
}

JSONValue handoffCall(const std::string& appId, const char* feature) {
  return nextActionCall("handoff_start", JSONValue::object({{"appId", appId}, {"feature", feature}, {"inject", false}}),
              "returns the prompt; do the work yourself");
}

JSONValue privacyPolicyHow(const std::string& appId, bool githubPagesReady) {
  if (githubPagesReady)
    return JSONValue::object({{"tools", JSONValue::array({privacyGenerateCall(appId), privacyPublishCall(appId)})}});
  const JSONValue configPatch = nextActionCall(
      "config_patch",
      JSONValue::object({{"patch", JSONValue::object({{"githubPages",
                                                       JSONValue::object({{"repo", "<absolute clone path>"},
                                                                          {"baseUrl", "https://<github-user>.github.io"}})}})}}));
  const JSONValue pagesWay = JSONValue::object(
      {{"way", "GitHub Pages — Tidewell publishes it and saves the URL (best if they have or want a GitHub account)"},
       {"personOnly", "A GitHub account; gh auth login in Terminal"},
       {"run", "gh repo create <github-user>/<github-user>.github.io --public --clone (in a folder outside the apps folder)"},
       {"tools", JSONValue::array({configPatch, privacyGenerateCall(appId), privacyPublishCall(appId)})}});
  const JSONValue anywhereWay = JSONValue::object(
      {{"way", "Anywhere public (a page on a site they already have, a public doc) — the person pastes the generated "
               "text there"},
       {"tools", JSONValue::array({privacyGenerateCall(appId),
                                   nextActionCall("questionnaires_set",
                                        JSONValue::object({{"appId", appId},
                                                           {"platform", "android"},
                                                           {"dottedKey", "publishing.privacy_policy_url"},
                                                           {"value", "<public URL>"}}),
                                        "saves the URL; deploys put it in both store listings")})}});
  return JSONValue::object({{"needs", "A public URL for the policy — both stores require one. Pick ONE way:"},
                            {"options", JSONValue::array({pagesWay, anywhereWay})}});
}

}  // namespace

const std::vector<Kind>& allKinds() {
  static const std::vector<Kind> kinds = [] {
    std::vector<Kind> list;
    for (const KindRow& row : kindRows) list.push_back(row.kind);
    return list;
  }();
  return kinds;
}

std::string_view toString(Kind kind) {
  for (const KindRow& row : kindRows)
    if (row.kind == kind) return row.name;
  return "privacyPolicy";
}

std::optional<Kind> kindFromString(std::string_view raw) {
  for (const KindRow& row : kindRows)
    if (row.name == raw) return row.kind;
  return std::nullopt;
}

std::string guidance(Kind kind) {
  switch (kind) {
    case Kind::androidPackage:
      return TW_L("The Android package name is a placeholder (com.example…) — Google Play refuses it. Change "
                  "applicationId in android/app/build.gradle(.kts) before the first upload; it can never change after.",
                  "Release checklist step");
    case Kind::playAccess:
      return TW_L("Connect Google Play once for all apps: a service-account key Tidewell uploads with.",
                  "Release checklist step");
    case Kind::androidSigning:
      return TW_L("Android release signing (upload keystore, key.properties) and the fastlane files Google Play "
                  "deploys need.",
                  "Release checklist step");
    case Kind::playAppRecord:
      return TW_L("Create the app in Play Console and upload its first build — Google has no API for either; the "
                  "package name binds on that first upload.",
                  "Release checklist step");
    case Kind::androidForms:
      return TW_L("Play Console questionnaires: content rating, data safety, target audience, ads, app access and the "
                  "other app-content declarations.",
                  "Release checklist step");
    case Kind::playRelease:
      return TW_L("Finish the release in Play Console: app-content tasks, countries, closed testing (new personal "
                  "accounts need 12 testers for 14 days), production access, then send for review.",
                  "Release checklist step");
    case Kind::iosProject:
      return TW_L("The app has no iOS project yet (or it was marked Android-only) — add the iOS side, or mark the app "
                  "Android-only.",
                  "Release checklist step");
    case Kind::iosBundle:
      return TW_L("The iOS bundle ID is a placeholder (com.example…) — App Store Connect refuses it. Change "
                  "PRODUCT_BUNDLE_IDENTIFIER in Xcode / ios/Runner.xcodeproj before registering it.",
                  "Release checklist step");
    case Kind::ascAccess:
      return TW_L("Connect App Store Connect once for all apps: a Team API key (Admin) Tidewell registers bundle IDs "
                  "and uploads with.",
                  "Release checklist step");
    case Kind::iosSigning:
      return TW_L("iOS signing: the Appfile (Team ID, Apple ID, bundle ID), the Xcode team, bundle ID registration and "
                  "the fastlane files.",
                  "Release checklist step");
    case Kind::iosStoreRecord:
      return TW_L("Create the app record in App Store Connect (New App) — Apple has no API for it.",
                  "Release checklist step");
    case Kind::iosForms:
      return TW_L("App Store questionnaires: privacy labels, content rights, age rating, export compliance.",
                  "Release checklist step");
    case Kind::privacyPolicy:
      return TW_L("Both stores need a privacy policy URL: generate one and publish it (GitHub Pages), which saves the "
                  "URL.",
                  "Release checklist step");
  }
  return {};
}

std::vector<Step> steps(const AppSummary& app, StoreTargets targets, bool ascAppKnown, const StoreSetupAccess& access) {
  std::vector<Step> list;
  if (storeTargetsInclude(targets, Platform::android) && appHasPlatform(app, Platform::android))
    appendAndroidBlock(list, app, access);
  if (storeTargetsInclude(targets, Platform::ios)) appendIosBlock(list, app, ascAppKnown, access);
  list.push_back({Kind::privacyPolicy, std::nullopt, app.health.privacy, false});
  return list;
}

std::vector<Step> openSteps(const std::vector<Step>& steps) {
  std::vector<Step> open;
  for (const Step& step : steps)
    if (!step.done && step.blocking) open.push_back(step);
  for (const Step& step : steps)
    if (!step.done && !step.blocking) open.push_back(step);
  return open;
}

JSONValue how(const std::string& appId, bool githubPagesReady, Kind kind) {
  switch (kind) {
    case Kind::androidPackage:
      return JSONValue::object({{"do", "Edit applicationId/namespace in android/app/build.gradle(.kts) (and the Kotlin "
                                       "package folder), then portfolio_rescan."},
                                {"tools", JSONValue::array({"portfolio_rescan"})}});
    case Kind::playAccess:
      return JSONValue::object(
          {{"skill", "kel-play-api-access-browser"},
           {"then", JSONValue::array({nextActionCall("credentials_play_key_use", JSONValue::object({{"confirm", true}}),
                                           "after the person says yes")})},
           {"personOnly", "Signs in to Google, accepts Cloud terms. Needs a Google Play developer account first ($25 "
                          "one-time, identity verification)."}});
    case Kind::androidSigning:
      return JSONValue::object(
          {{"tools", JSONValue::array({nextActionCall("signing_wire_android",
                                            JSONValue::object({{"appId", appId}, {"useSharedKey", true}, {"confirm", true}}))})},
           {"needs", "the shared upload key (account step shared_upload_key) — or an existing keystore of the app's own"}});
    case Kind::playAppRecord:
      return JSONValue::object(
          {{"skill", "kel-play-create-app-browser"},
           {"then", JSONValue::array({nextActionCall("store_state_refresh",
                                           JSONValue::object({{"appId", appId}, {"platform", "android"}}))})},
           {"personOnly", "Signs in; accepts the developer program policies the console asks about."}});
    case Kind::androidForms:
      return JSONValue::object(
          {{"tools", JSONValue::array({handoffCall(appId, "fill_all_questionnaires_android"),
                                       nextActionCall("questionnaires_get",
                                            JSONValue::object({{"appId", appId}, {"platform", "android"}}))})},
           {"skill", "kel-play-questionnaires-browser"},
           {"note", "Fill answers from the code first (play-console-questionnaires skill via handoff_start "
                    "inject:false), then enter them in Play Console with the browser skill."}});
    case Kind::playRelease:
      return JSONValue::object(
          {{"skill", "kel-play-release-browser"},
           {"tools",
            JSONValue::array(
                {nextActionCall("release_status", JSONValue::object({{"appId", appId}, {"platform", "android"}, {"refresh", true}})),
                 nextActionCall("deploy_plan", JSONValue::object({{"appId", appId}, {"platform", "android"}, {"lane", "production"}}),
                      "once Play grants production access; deploy_start with confirm after the person says yes")})},
           {"personOnly", "Recruits closed-test testers; confirms in chat before anything is sent for review or to "
                          "production."}});
    case Kind::iosProject:
      return JSONValue::object(
          {{"tools", JSONValue::array({nextActionCall("ship_ios_run", JSONValue::object({{"appId", appId}, {"confirm", true}}),
                                            "the guided iOS bring-up (job)"),
                                       nextActionCall("app_targets_set", JSONValue::object({{"appId", appId}, {"targets", "android"}}),
                                            "or: Android only")})}});
    case Kind::iosBundle:
      return JSONValue::object({{"do", "Change PRODUCT_BUNDLE_IDENTIFIER in ios/Runner.xcodeproj/project.pbxproj (all "
                                       "three build configurations), then portfolio_rescan."},
                                {"tools", JSONValue::array({"portfolio_rescan"})}});
    case Kind::ascAccess:
      return JSONValue::object({{"skill", "kel-asc-api-key-browser"},
                                {"personOnly", "Signs in to App Store Connect; the Account Holder accepts the API terms "
                                               "once. Needs the Apple Developer Program ($99/year)."}});
    case Kind::iosSigning:
      return JSONValue::object(
          {{"tools", JSONValue::array({nextActionCall("signing_wire_ios", JSONValue::object({{"appId", appId},
                                                                                   {"teamId", "<10-char Team ID>"},
                                                                                   {"bundleId", "<bundle id>"},
                                                                                   {"appleId", "<Apple ID email>"},
                                                                                   {"confirm", true}}))})},
           {"needs", "Apple Team ID + Apple ID (account step apple_identity) and the App Store Connect key"}});
    case Kind::iosStoreRecord:
      return JSONValue::object(
          {{"tools", JSONValue::array({nextActionCall("signing_ios_register_bundle", JSONValue::object({{"appId", appId}}),
                                            "registers the bundle ID first")})},
           {"skill", "kel-asc-create-app-browser"},
           {"then", JSONValue::array({nextActionCall("store_state_refresh",
                                           JSONValue::object({{"appId", appId}, {"platform", "ios"}}))})}});
    case Kind::iosForms:
      return JSONValue::object(
          {{"tools", JSONValue::array({handoffCall(appId, "fill_all_questionnaires_ios"),
                                       nextActionCall("questionnaires_age_rating_submit", JSONValue::object({{"appId", appId}})),
                                       nextActionCall("questionnaires_export_compliance_apply",
                                            JSONValue::object({{"appId", appId}}))})},
           {"skill", "kel-asc-questionnaires-browser"}});
    case Kind::privacyPolicy:
      return privacyPolicyHow(appId, githubPagesReady);
  }
  return JSONValue::object();
}

}  // namespace tw::ReleaseSteps
