#include "TWDomain/Onboarding/SetupChecklist.hpp"

#include <algorithm>
#include <set>

#include "TWDomain/Doctor/InstallCommands.hpp"
#include "TWDomain/Onboarding/ExtrasChecklist.hpp"
#include "TWDomain/Onboarding/FirstAppGuide.hpp"
#include "agent-protocol/AgentLanguage.hpp"

namespace tw::SetupChecklist {

namespace {

const std::string kXcodeSelectLine =
    "sudo xcode-select --switch /Applications/Xcode.app/Contents/Developer && sudo xcodebuild -runFirstLaunch";

JSONValue checklistTool(const std::string& tool, std::optional<JSONValue> args,
                        const std::optional<std::string>& note = std::nullopt) {
  JSONValue object = JSONValue::object({{"tool", tool}});
  if (args) object.set("args", std::move(*args));
  if (note) object.set("note", *note);
  return object;
}

std::optional<std::string> trimmedSpacesAndTabs(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  const auto first = text->find_first_not_of(" \t");
  if (first == std::string::npos) return std::nullopt;
  const auto last = text->find_last_not_of(" \t");
  return text->substr(first, last - first + 1);
}

JSONValue textOrNull(const std::optional<std::string>& text) {
  auto trimmed = trimmedSpacesAndTabs(text);
  return trimmed ? JSONValue(*trimmed) : JSONValue();
}

Item accountItem(std::string id, bool done, std::string required, std::string summary, JSONValue how,
                 std::optional<JSONValue> detail = std::nullopt) {
  return Item{std::move(id), done, std::move(required), std::move(summary), std::move(detail), std::move(how)};
}

bool needsAMac(const Item& item) { return item.required == needsMacBuildHost; }

// Xcode and CocoaPods off a Mac: listed for what they are, never an open step.
Item macBuildHostItem(std::string id, std::string summary) {
  return accountItem(std::move(id), false, needsMacBuildHost, std::move(summary),
                     JSONValue::object({{"personOnly", "iOS apps are built and uploaded on a Mac with Xcode; this "
                                                       "computer can't. Releases for Google Play need nothing from "
                                                       "it, and everything else here works the same."}}));
}

JSONValue installHow(InstallCommands::Tool tool, bool macHost, std::optional<std::string> macRun = std::nullopt) {
  if (macHost) return JSONValue::object({{"run", macRun ? *macRun : *InstallCommands::command(tool, true)}});
  return JSONValue::object({{"run", *InstallCommands::command(tool, false)}});
}

JSONValue xcodeHow(const ToolFacts& tools) {
  if (tools.xcodeNotSelected)
    return JSONValue::object(
        {{"personOnly", "Xcode is installed but not selected — the person runs this (needs their password):"},
         {"run", kXcodeSelectLine}});
  return JSONValue::object(
      {{"personOnly", "Install Xcode from the Mac App Store (large download; signed in with their Apple ID), open it "
                      "once, then run the xcode-select line below."},
       {"open", "macappstore://apps.apple.com/app/xcode/id497799835"},
       {"then", kXcodeSelectLine}});
}

Item playKeyItem(const Facts& facts) {
  const std::string summary =
      "Google Play API access: a service-account key, invited in Play Console with account-wide permissions — once "
      "for every app.";
  if (facts.playKeyWaiting) {
    JSONValue detail = JSONValue::object({{"waitingInInbox", JSONValue::object({{"path", facts.playKeyWaiting->path},
                                                                                 {"serviceAccount", facts.playKeyWaiting->email}})}});
    JSONValue how = JSONValue::object(
        {{"tools", JSONValue::array({checklistTool("credentials_play_key_use", JSONValue::object({{"confirm", true}}),
                                                   "a key is waiting — ask the person, then confirm")})}});
    return accountItem("play_key", facts.playKeyConfigured, "for Android", summary, std::move(how), std::move(detail));
  }
  JSONValue how = JSONValue::object(
      {{"skill", "kel-play-api-access-browser"},
       {"note", "Read it with skill_get and do it in the person's Chrome; it ends with the key in Tidewell's inbox."},
       {"then", JSONValue::array({checklistTool("credentials_play_key_use", JSONValue::object({{"confirm", true}}),
                                                "after the person says yes")})},
       {"personOnly",
        "Signs in to Google and accepts the Cloud terms. Needs a Google Play developer account — no account yet? They "
        "sign up at https://play.google.com/console/signup with the Google account that should own the apps: $25 once "
        "plus identity verification (can take days). Personal accounts created after Nov 2023 must run a 12-tester, "
        "14-day closed test before production."},
       {"ask", "Do they already have a Google Play developer account (and which Google account owns it)?"}});
  return accountItem("play_key", facts.playKeyConfigured, "for Android", summary, std::move(how));
}

const std::map<std::string, std::string>& releaseStepSummaries() {
  static const std::map<std::string, std::string> summaries = {
      {"androidPackage",
       "The Android package name is a placeholder (com.example…) — Google Play refuses it. Change applicationId in "
       "android/app/build.gradle(.kts) before the first upload; it can never change after."},
      {"playAccess", "Connect Google Play once for all apps: a service-account key Tidewell uploads with."},
      {"androidSigning",
       "Android release signing (upload keystore, key.properties) and the fastlane files Google Play deploys need."},
      {"playAppRecord",
       "Create the app in Play Console and upload its first build — Google has no API for either; the package name "
       "binds on that first upload."},
      {"androidForms",
       "Play Console questionnaires: content rating, data safety, target audience, ads, app access and the other "
       "app-content declarations."},
      {"playRelease",
       "Finish the release in Play Console: app-content tasks, countries, closed testing (new personal accounts need "
       "12 testers for 14 days), production access, then send for review."},
      {"iosProject",
       "The app has no iOS project yet (or it was marked Android-only) — add the iOS side, or mark the app "
       "Android-only."},
      {"iosBundle",
       "The iOS bundle ID is a placeholder (com.example…) — App Store Connect refuses it. Change "
       "PRODUCT_BUNDLE_IDENTIFIER in Xcode / ios/Runner.xcodeproj before registering it."},
      {"ascAccess",
       "Connect App Store Connect once for all apps: a Team API key (Admin) Tidewell registers bundle IDs and uploads "
       "with."},
      {"iosSigning",
       "iOS signing: the Appfile (Team ID, Apple ID, bundle ID), the Xcode team, bundle ID registration and the "
       "fastlane files."},
      {"iosStoreRecord", "Create the app record in App Store Connect (New App) — Apple has no API for it."},
      {"iosForms", "App Store questionnaires: privacy labels, content rights, age rating, export compliance."},
      {"privacyPolicy",
       "Both stores need a privacy policy URL: generate one and publish it (GitHub Pages), which saves the URL."},
  };
  return summaries;
}

JSONValue iosReleaseHow(const std::string& appId) {
  auto args = [&](std::initializer_list<std::pair<const std::string, JSONValue>> extra) {
    JSONValue object = JSONValue::object(extra);
    object.set("appId", appId);
    object.set("platform", "ios");
    return object;
  };
  return JSONValue::object(
      {{"tools", JSONValue::array(
                     {checklistTool("deploy_preflight", args({})),
                      checklistTool("deploy_plan", args({{"lane", "ios_testflight"}})),
                      checklistTool("deploy_start", args({{"lane", "ios_testflight"}, {"confirm", true}}),
                                    "a job; Apple then processes the build for 5–30 minutes"),
                      checklistTool("release_submit", args({{"confirm", true}}),
                                    "after the person says yes; waits for the build, then submits")})},
       {"personOnly", "Says yes before the submission; answers App Review's questions if Apple asks."}});
}

bool isRequiredYes(const Item& item) { return item.required == "yes"; }

bool relevantToPortfolio(const Item& item, const std::set<Platform>& targeted) {
  if (item.required == "yes") return true;
  if (item.required == "for Android") return targeted.contains(Platform::android);
  if (item.required == "for iOS") return targeted.contains(Platform::ios);
  return false;
}

const Item* findItem(const std::vector<Item>& items, const std::string& id) {
  for (const Item& item : items)
    if (item.id == id) return &item;
  return nullptr;
}

bool isBlockingDetail(const Item& item) {
  if (!item.detail) return false;
  const JSONValue* blocking = (*item.detail)["blocking"];
  return blocking && blocking->boolValue() == true;
}

std::string appTargetsText(StoreTargets targets) {
  switch (targets) {
    case StoreTargets::androidOnly: return "android";
    case StoreTargets::iosOnly: return "ios";
    case StoreTargets::both: break;
  }
  return "both";
}

JSONValue chooseNext(const std::vector<Item>& account, const std::vector<AppInput>& apps,
                     const std::vector<std::vector<Item>>& appItems, const std::set<Platform>& targeted) {
  for (const Item& item : account)
    if (!item.done && isRequiredYes(item)) return nextObject(item, "account");
  if (apps.empty()) return firstAppNext();

  for (std::size_t index = 0; index < apps.size(); ++index) {
    const Item* build = findItem(appItems[index], std::string(FirstAppGuide::buildAppTask));
    if (!build || build->done) continue;
    std::vector<const Item*> ideItems;
    if (storeTargetsInclude(apps[index].storeTargets, Platform::android))
      if (const Item* item = findItem(account, "tools.android_studio")) ideItems.push_back(item);
    if (storeTargetsInclude(apps[index].storeTargets, Platform::ios))
      if (const Item* item = findItem(account, "tools.xcode"); item && !needsAMac(*item)) ideItems.push_back(item);
    const bool anyDone = std::any_of(ideItems.begin(), ideItems.end(), [](const Item* item) { return item->done; });
    if (!anyDone && !ideItems.empty()) return nextObject(*ideItems.front(), "account");
    return nextObject(*build, "app", apps[index].appId);
  }

  for (std::size_t index = 0; index < apps.size(); ++index) {
    const std::vector<Item>& items = appItems[index];
    if (std::all_of(items.begin(), items.end(), [](const Item& item) { return item.done; })) continue;
    for (const Item& item : account)
      if (!item.done && relevantToPortfolio(item, targeted) && isNeeded(items, item.id))
        return nextObject(item, "account");
    for (const Item& item : items)
      if (!item.done && isBlockingDetail(item)) return nextObject(item, "app", apps[index].appId);
    for (const Item& item : items)
      if (!item.done) return nextObject(item, "app", apps[index].appId);
  }

  for (const Item& item : account)
    if (!item.done && relevantToPortfolio(item, targeted) && item.id != "shared_upload_key" &&
        item.id != "apple_identity")
      return nextObject(item, "account");
  return monitorNext();
}

}  // namespace

bool isBlank(const std::optional<std::string>& text) { return !trimmedSpacesAndTabs(text).has_value(); }

JSONValue Item::json() const {
  JSONValue object = JSONValue::object({{"id", id}, {"done", done}, {"required", required}, {"summary", summary}});
  if (detail) object.set("detail", *detail);
  if (!done) object.set("how", how);
  return object;
}

std::vector<Item> accountItems(const Facts& facts) {
  const ToolFacts& tools = facts.tools;
  const bool mac = facts.macHost;
  std::vector<Item> items;
  // Homebrew is how a Mac installs the tools; Linux has its own package managers.
  if (mac)
    items.push_back(accountItem(
        "tools.homebrew", tools.homebrew, "yes", "Homebrew — installs the other developer tools.",
        JSONValue::object(
            {{"run", "/bin/bash -c \"$(curl -fsSL https://raw.githubusercontent.com/Homebrew/install/HEAD/install.sh)\""},
             {"personOnly", "The installer asks for the Mac's password — have the person run it in Terminal, then follow "
                            "the 'Next steps' lines it prints."}})));
  JSONValue flutterHow =
      installHow(InstallCommands::Tool::flutter, mac, std::string("brew install --cask flutter && flutter --version"));
  if (!mac) {
    flutterHow.set("or", "sudo snap install flutter --classic");
    flutterHow.set("then", "flutter --version   (in a new terminal, so the PATH line has taken effect)");
  }
  items.push_back(accountItem("tools.flutter", tools.flutter, "yes", "Flutter SDK — builds the apps.",
                              std::move(flutterHow)));
  items.push_back(accountItem("tools.fastlane", tools.fastlane, "yes",
                              "fastlane — uploads builds, listings and screenshots to both stores.",
                              installHow(InstallCommands::Tool::fastlane, mac, std::string("brew install ruby fastlane"))));
  JSONValue studioHow = installHow(InstallCommands::Tool::androidStudio, mac);
  studioHow.set("personOnly", "Open Android Studio once and finish its setup wizard (Standard): it downloads "
                              "the SDK. Then SDK Manager → SDK Tools → tick Android SDK Command-line Tools.");
  studioHow.set("then", "flutter doctor --android-licenses   (the person answers y to each license)");
  items.push_back(accountItem("tools.android_studio", tools.androidSDK && tools.java, "for Android",
                              "Android Studio — the Android SDK and the Java that signs Android builds.",
                              std::move(studioHow)));
  if (mac) {
    items.push_back(accountItem("tools.xcode", tools.xcode, "for iOS", "Xcode — builds and uploads iOS apps.",
                                xcodeHow(tools)));
    items.push_back(accountItem("tools.cocoapods", tools.cocoapods, "for iOS",
                                "CocoaPods — iOS builds of apps that use plugins.",
                                installHow(InstallCommands::Tool::cocoapods, mac)));
  } else {
    items.push_back(macBuildHostItem("tools.xcode", "Xcode — builds and uploads iOS apps."));
    items.push_back(macBuildHostItem("tools.cocoapods", "CocoaPods — iOS builds of apps that use plugins."));
  }

  std::optional<JSONValue> rootsDetail;
  if (!facts.portfolioRoots.empty()) {
    JSONValue::Array roots(facts.portfolioRoots.begin(), facts.portfolioRoots.end());
    rootsDetail = JSONValue(std::move(roots));
  }
  items.push_back(accountItem(
      "apps_folder", !facts.portfolioRoots.empty(), "yes",
      "The folder Tidewell keeps the person's Flutter apps in (an empty one is fine).",
      JSONValue::object({{"ask", "Where should the apps live? Suggest ~/FlutterApps."},
                         {"run", "mkdir -p ~/FlutterApps"},
                         {"tools", JSONValue::array({checklistTool(
                                       "portfolio_roots",
                                       JSONValue::object({{"action", "add"}, {"path", "<absolute folder path>"}}),
                                       "an absolute path, no ~")})}}),
      std::move(rootsDetail)));

  items.push_back(accountItem(
      "identity", !isBlank(facts.appIdPrefix) && !isBlank(facts.developerName), "yes",
      "Developer identity: the app ID prefix (reverse domain, e.g. com.yourname — permanent once an app is published) "
      "and the developer name shown in listings and privacy policies.",
      JSONValue::object(
          {{"ask", "Their name or company, and a domain they own (or com.<theirname>). Never com.example."},
           {"tools", JSONValue::array({checklistTool(
                         "config_patch",
                         JSONValue::object({{"patch", JSONValue::object(
                                                          {{"flutter", JSONValue::object({{"org", "com.yourname"}})},
                                                           {"apple", JSONValue::object(
                                                                         {{"copyrightHolder", "Your Name"}})}})}}))})}}),
      JSONValue::object({{"appIdPrefix", textOrNull(facts.appIdPrefix)},
                         {"developerName", textOrNull(facts.developerName)}})));

  items.push_back(playKeyItem(facts));

  items.push_back(accountItem(
      "asc_key", facts.ascKeyConfigured, "for iOS",
      "App Store Connect API access: a Team API key (Admin) — once for every app.",
      JSONValue::object(
          {{"skill", "kel-asc-api-key-browser"},
           {"note", "Read it with skill_get and do it in the person's Chrome; it saves the key with "
                    "signing_asc_key_write."},
           {"personOnly",
            "Signs in; the Account Holder accepts the API terms the first time. Needs the Apple Developer Program — "
            "not enrolled yet? They enroll at https://developer.apple.com/programs/enroll/ with their Apple ID: "
            "$99/year, identity verification (organizations need a D-U-N-S number)."},
           {"ask", "Are they enrolled in the Apple Developer Program, and are they its Account Holder or an Admin?"}})));

  items.push_back(accountItem(
      "apple_identity", !isBlank(facts.appleTeamId) && !isBlank(facts.appleId), "for iOS",
      "Apple Team ID and Apple ID email, used to sign and upload iOS builds.",
      JSONValue::object(
          {{"ask", "Their Apple ID email. The 10-character Team ID is on https://developer.apple.com/account → "
                   "Membership details (read it there in their Chrome if they like)."},
           {"tools", JSONValue::array({checklistTool(
                         "prefs_set", JSONValue::object({{"appleTeamId", "ABCDE12345"},
                                                         {"appleIdEmail", "you@example.com"}}))})}}),
      JSONValue::object({{"teamId", textOrNull(facts.appleTeamId)}, {"appleId", textOrNull(facts.appleId)}})));

  items.push_back(accountItem(
      "shared_upload_key", facts.sharedUploadKey, "for Android",
      "The shared Android upload key: one keystore, with a password the person chooses and keeps, that signs every "
      "app's uploads to Google Play.",
      JSONValue::object(
          {{"tools", JSONValue::array(
                         {checklistTool("ui_navigate",
                                        JSONValue::object({{"route", "settings"}, {"sheet", "shared_upload_key"}}),
                                        "opens the Create sheet in Tidewell"),
                          checklistTool("signing_shared_key_get", std::nullopt, "poll until configured")})},
           {"personOnly", "Types the keystore password (twice) in Tidewell and saves it in their password manager — it "
                          "is needed for every future update and can't be recovered. Needs Java (Android Studio)."}})));
  return items;
}

std::vector<Item> appSteps(const AppInput& app, bool githubPagesReady, const ReleaseHow& how) {
  std::vector<Item> items;
  if (app.starterTemplate)
    items.push_back(Item{std::string(FirstAppGuide::buildAppTask), false, "yes",
                         "Build the app itself: it is still Flutter's starter counter screen. Make version 1 with the "
                         "person and let them try it on a simulator or phone before any store step.",
                         JSONValue::object({{"starterTemplate", true}}), FirstAppGuide::json(app.appId)});
  for (const ReleaseStep& step : app.steps) {
    const std::string required = !step.store                       ? "yes"
                                 : *step.store == Platform::android ? "for Android"
                                                                    : "for iOS";
    const auto summary = releaseStepSummaries().find(step.kind);
    std::optional<JSONValue> detail;
    if (step.blocking) detail = JSONValue::object({{"blocking", true}});
    items.push_back(Item{step.kind, step.done, required,
                         summary == releaseStepSummaries().end() ? std::string() : summary->second, std::move(detail),
                         how ? how(app.appId, githubPagesReady, step.kind) : JSONValue::object()});
  }
  if (storeTargetsInclude(app.storeTargets, Platform::ios))
    items.push_back(Item{"iosRelease", app.iosSubmitted, "for iOS",
                         "Upload a build to App Store Connect and submit it for App Review. Done once the version is "
                         "in review or live.",
                         std::nullopt, iosReleaseHow(app.appId)});
  return items;
}

bool isNeeded(const std::vector<Item>& appItems, const std::string& accountItemId) {
  std::set<std::string> open;
  for (const Item& item : appItems)
    if (!item.done) open.insert(item.id);
  if (accountItemId == "tools.flutter" || accountItemId == "tools.homebrew" || accountItemId == "tools.fastlane")
    return !open.empty();
  if (accountItemId == "tools.android_studio" || accountItemId == "shared_upload_key")
    return open.contains("androidSigning");
  if (accountItemId == "play_key") return open.contains("playAccess");
  if (accountItemId == "tools.xcode" || accountItemId == "tools.cocoapods" || accountItemId == "apple_identity")
    return open.contains("iosSigning");
  if (accountItemId == "asc_key") return open.contains("ascAccess");
  return false;
}

JSONValue nextObject(const Item& item, const std::string& scope, const std::optional<std::string>& appId) {
  JSONValue object =
      JSONValue::object({{"scope", scope}, {"id", item.id}, {"summary", item.summary}, {"how", item.how}});
  if (item.detail) object.set("detail", *item.detail);
  if (appId) object.set("appId", *appId);
  return object;
}

JSONValue appJSON(const AppInput& app, const std::vector<Item>& items) {
  JSONValue::Array steps;
  for (const Item& item : items) steps.push_back(item.json());
  const bool done = std::all_of(items.begin(), items.end(), [](const Item& item) { return item.done; });
  return JSONValue::object({{"appId", app.appId},
                            {"name", app.name},
                            {"storeTargets", appTargetsText(app.storeTargets)},
                            {"done", done},
                            {"steps", JSONValue(std::move(steps))}});
}

const JSONValue& monitorNext() {
  static const JSONValue next = JSONValue::object(
      {{"scope", "monitor"},
       {"id", "check_on_apps"},
       {"summary", "Everything is set up. Check on the apps whenever the person asks: are they live, is a review or a "
                   "store task waiting, any new reviews? Then mention the optional extras once."},
       {"how",
        JSONValue::object(
            {{"tools",
              JSONValue::array(
                  {checklistTool("portfolio_get",
                                 JSONValue::object({{"include", JSONValue::array({"attention", "reviews_snapshot",
                                                                                  "release_ages"})}})),
                   checklistTool("portfolio_list", JSONValue::object({{"include", JSONValue::array({"tracks"})}})),
                   checklistTool("release_status", JSONValue::object({{"appId", "<app>"},
                                                                      {"platform", "android"},
                                                                      {"refresh", true}})),
                   checklistTool("reviews_inbox_fetch",
                                 JSONValue::object({{"appId", "<app>"}, {"platform", "android"}}))})},
             {"prompt", "check_on_my_apps"},
             {"extras", "extras_status — daily users, ad revenue and crash reports need their own setup"},
             {"gui", "Tidewell's Portfolio shows every app's store status; an app's Overview shows its next steps, "
                     "reviews and numbers."}})}});
  return next;
}

const JSONValue& firstAppNext() {
  static const JSONValue next = JSONValue::object(
      {{"scope", "account"},
       {"id", "first_app"},
       {"summary", "Create the person's first app. No idea yet? Offer three of firstApp.ideas."},
       {"how",
        JSONValue::object(
            {{"ask", "What should the app do, and what should it be called? Not sure yet? Offer three of "
                     "firstApp.ideas (one line each) and let them pick one, mix two or describe their own; "
                     "firstApp.rules keeps version 1 easy to publish."},
             {"tools", JSONValue::array({checklistTool(
                           "app_create", JSONValue::object({{"name", "plant_care"}}),
                           "a snake_case folder name; returns a jobId — job_wait, then setup_status again: the "
                           "buildApp step walks through building version 1")})},
             {"prompt", "make_an_app"},
             {"guide", "firstApp — ideas, what keeps a first app easy to publish, the build-and-try loop, and "
                       "messages to suggest to the person"}})}});
  return next;
}

JSONValue statusJSON(const Facts& facts, const std::vector<AppInput>& apps, const std::optional<std::string>& appFilter,
                     const std::string& languageCode, const ReleaseHow& how) {
  const std::vector<Item> account = accountItems(facts);
  const bool pagesReady = !isBlank(facts.githubPagesRepo) && !isBlank(facts.githubPagesBaseURL);
  std::vector<std::vector<Item>> appItems;
  std::set<Platform> targeted;
  for (const AppInput& app : apps) {
    appItems.push_back(appSteps(app, pagesReady, how));
    if (storeTargetsInclude(app.storeTargets, Platform::android)) targeted.insert(Platform::android);
    if (storeTargetsInclude(app.storeTargets, Platform::ios)) targeted.insert(Platform::ios);
  }
  JSONValue next = chooseNext(account, apps, appItems, targeted);

  std::int64_t openSteps = 0;
  JSONValue::Array accountJSON, appsJSON;
  for (const Item& item : account) {
    if (!item.done && !needsAMac(item)) ++openSteps;
    accountJSON.push_back(item.json());
  }
  for (std::size_t index = 0; index < apps.size(); ++index) {
    for (const Item& item : appItems[index])
      if (!item.done) ++openSteps;
    appsJSON.push_back(appJSON(apps[index], appItems[index]));
  }

  JSONValue payload = JSONValue::object(
      {{"language", AgentLanguage::conversationInstruction(languageCode)},
       {"next", std::move(next)},
       {"openSteps", openSteps},
       {"account", JSONValue(std::move(accountJSON))},
       {"apps", JSONValue(std::move(appsJSON))},
       {"appFilter", appFilter ? JSONValue(*appFilter) : JSONValue()},
       {"playbook", "skill_get(name: \"kel-app-to-stores\") — the full walkthrough; browser skills need your browser "
                    "tools (Claude Code: Claude in Chrome; Codex: the Chrome plugin)."},
       {"stepGuide", "setup_guide(task: <step id>, appId) — any step's full runbook: the tools in order with their "
                     "arguments, what only the person does, and how to check it worked."},
       {"extras", "Only what creating and publishing an app needs is listed here. Analytics, AdMob revenue, crash "
                  "reports, Play Console reports and the review inbox are optional extras — never part of this setup. "
                  "Once the first release is out, tell the person they exist: extras_status and skill " +
                      ExtrasChecklist::playbookSkill() + "."}});
  if (apps.empty() && (!appFilter || appFilter->empty())) payload.set("firstApp", FirstAppGuide::json(std::nullopt));
  return payload;
}

}  // namespace tw::SetupChecklist
