#include "TWDomain/Onboarding/SetupTaskGuide.hpp"

#include <mutex>

#include "TWDomain/Onboarding/ExtrasChecklist.hpp"
#include "TWDomain/Onboarding/FirstAppGuide.hpp"
#include "TWDomain/Onboarding/SetupChecklist.hpp"
#include "agent-protocol/AgentLanguage.hpp"

namespace tw::SetupTaskGuide {

namespace {

const char* const kAccountAfterwards =
    "Tell the person in plain words what is set up now. Then call setup_status and offer the next open step (its id "
    "works as a setup_guide task) — don't start it unasked.";
const char* const kExtrasAfterwards =
    "Tell the person what they can now see in Tidewell (and where). Other optional features: extras_status — offer "
    "them only if the person wants more.";

using Args = std::initializer_list<std::pair<const std::string, JSONValue>>;

// The values a runbook puts in place of the app: its id and name, or the placeholders.
struct AppWords {
  std::string id = "<appId>";
  std::string name = "the app";
  std::string bundleId = "<bundle id>";
};

AppWords appWords(const std::optional<App>& app) {
  AppWords words;
  if (!app) return words;
  words.id = app->appId;
  words.name = app->name;
  if (app->iosBundleId && !app->iosBundleId->empty()) words.bundleId = *app->iosBundleId;
  return words;
}

JSONValue withApp(const AppWords& words, Args args) {
  JSONValue object = JSONValue::object(args);
  object.set("appId", words.id);
  return object;
}

JSONValue guideArgs(Args args) { return JSONValue::object(args); }

JSONValue check(const std::string& text, const std::optional<std::string>& tool = std::nullopt,
                const JSONValue& args = JSONValue::object()) {
  return step(text, tool, args);
}

Plan accountPlan(std::string title, std::string goal, JSONValue::Array steps, std::vector<std::string> personOnly,
                 std::optional<std::string> skill, JSONValue verify, std::string afterwards = kAccountAfterwards) {
  return Plan{std::move(title), std::move(goal), std::move(steps), std::move(personOnly), std::move(skill),
              std::move(verify), std::move(afterwards)};
}

JSONValue statusCheck(const std::string& text) { return check(text, "setup_status"); }
JSONValue appStatusCheck(const AppWords& words, const std::string& text) {
  return check(text, "setup_status", withApp(words, {}));
}

// The Mac's wording, or this computer's where it is not a Mac.
std::string onThisHost(const char* mac, const char* elsewhere) { return SetupChecklist::onMac ? mac : elsewhere; }

Plan accountTaskPlan(SetupTask task) {
  switch (task) {
    case SetupTask::getStarted:
      return accountPlan(
          "Set up everything to publish",
          "Everything between the person and their apps on Google Play and the App Store — " +
              onThisHost("the Mac's tools", "this computer's tools") +
              ", the apps folder, the developer identity, the store accounts and keys, and each app's release steps — "
              "one step at a time. Only what publishing needs: optional features come after the first release.",
          {step("Read Tidewell's playbook: ground rules, how to talk to a beginner, and every step with its tools.",
                "skill_get", guideArgs({{"name", "kel-app-to-stores"}})),
           step("Read the checklist: next is the first open step (with its how), openSteps counts the rest.",
                "setup_status"),
           step("Do next, one step at a time: setup_guide(task: next.id) gives its exact runbook — add appId when next "
                "names an app. No app yet (next.id first_app)? The firstApp block has ideas and the build-and-try "
                "loop."),
           step("After each step call setup_status again, tell the person what is done and what is next, and ask "
                "before starting a step that needs them.")},
          {"Store sign-ups and fees, sign-ins, passwords, and saying yes before anything is published — each step "
           "lists its own."},
          "kel-app-to-stores", statusCheck("next.id is check_on_apps (nothing left to set up)."),
          "Congratulate the person. Later: the check_on_my_apps prompt checks on the apps; extras_status lists the "
          "optional features — mention them once the first app is out.");
    case SetupTask::developerTools:
      return accountPlan(
          "Install the developer tools",
          "Flutter, fastlane, and for each store its build tools (Android Studio with Java for Google Play, Xcode with "
          "CocoaPods for the App Store) — what Tidewell needs to build and upload the apps.",
          {step("See which tools are missing: the tools.* items of account, each with its how.", "setup_status",
                guideArgs({{"refresh", true}})),
           step(onThisHost("Install the missing ones in their listed order (Homebrew first): run each item's run "
                           "command, or hand it to the person with terminal_run when it asks for their password.",
                           "Install the missing ones in their listed order: run each item's run command, or hand it "
                           "to the person with terminal_run when it asks for their password (sudo). Items marked "
                           "\"needs a Mac build host\" are not installed here.")),
           step(onThisHost("Walk the person through the personOnly parts (installers, the Android Studio wizard, "
                           "Xcode from the App Store) and wait until they say each is done.",
                           "Walk the person through the personOnly parts (installers, the Android Studio wizard) and "
                           "wait until they say each is done.")),
           step("Call setup_status with refresh: true again after each install, so a tool installed a moment ago is "
                "found."),
           step("Let the Doctor check the whole machine.", "doctor", guideArgs({{"action", "run"}}),
                "then doctor(action: get) for the finished report")},
          SetupChecklist::onMac
              ? std::vector<std::string>{"Typing the Mac's password for installers.",
                                         "Installing Xcode from the Mac App Store with their Apple ID.",
                                         "Finishing the Android Studio setup wizard and accepting the Android licenses."}
              : std::vector<std::string>{"Typing this computer's password for sudo.",
                                         "Finishing the Android Studio setup wizard and accepting the Android licenses."},
          std::nullopt,
          check("Every tools.* item the person's stores need is done.", "setup_status", guideArgs({{"refresh", true}})));
    case SetupTask::doctor:
      return accountPlan(
          "Fix what the Doctor flags",
          "The Doctor checks the machine, the tools, the keys and the agent connection; every probe that is fail or "
          "warn says what is wrong and how to fix it.",
          {step("Read the last report.", "doctor", guideArgs({{"action", "get"}}),
                "never run, or over an hour old? doctor(action: run) first, then get again"),
           step("Take the probes that are fail first, then warn: each names the problem and its fix."),
           step("Fix them one by one: run the fix commands yourself, and hand the person what only they can do."),
           step("Run the Doctor again to confirm.", "doctor", guideArgs({{"action", "run"}}),
                "then doctor(action: get) once it finishes")},
          {"Anything that needs their password, a sign-in or a purchase."}, std::nullopt,
          check("No probe is fail.", "doctor", guideArgs({{"action", "get"}})));
    case SetupTask::appsFolder:
      return accountPlan(
          "Set up the apps folder",
          "One folder that holds the person's Flutter apps; Tidewell scans it and new apps are created in it.",
          {step("Ask where the apps should live; suggest ~/FlutterApps (an empty folder is fine)."),
           step("Create the folder if it does not exist (mkdir -p)."),
           step("Add it to Tidewell as an absolute path (no ~).", "portfolio_roots",
                guideArgs({{"action", "add"}, {"path", "/Users/<name>/FlutterApps"}}))},
          {}, std::nullopt, statusCheck("apps_folder is done and lists the folder."));
    case SetupTask::identity:
      return accountPlan(
          "Set the developer identity",
          "The app ID prefix (reverse domain) new apps get, and the developer name shown in listings and privacy "
          "policies. The prefix is permanent once an app is published.",
          {step("Ask for their name or company and a domain they own (or com.<theirname>). Never com.example."),
           step("Save both.", "config_patch",
                guideArgs({{"patch", JSONValue::object(
                                         {{"flutter", JSONValue::object({{"org", "com.yourname"}})},
                                          {"apple", JSONValue::object({{"copyrightHolder", "Your Name"}})}})}}))},
          {}, std::nullopt, statusCheck("identity is done."));
    case SetupTask::playDeveloperAccount:
      return accountPlan(
          "Create a Google Play developer account",
          "A Google Play developer account owned by the Google account that should own the apps — needed before any "
          "app can be published on Google Play.",
          {step("Ask which Google account should own the apps (a personal or an organisation account)."),
           step("Send the person to https://play.google.com/console/signup and let them sign in with that account."),
           step("They choose the account type, pay the one-time $25 fee and fill in their details."),
           step("They complete identity verification; it can take a few days."),
           step("Tell them that personal accounts created after November 2023 must run a closed test with 12 testers "
                "for 14 days before production.")},
          {"Signing up, paying the fee and verifying their identity."}, std::nullopt,
          check("Tidewell can't see the account until the Google Play key exists: the person confirms Play Console "
                "Home shows no open verification tasks."),
          "Continue with setup_guide(task: \"play_key\") — connecting Tidewell to Google Play — once the person says "
          "the account is ready.");
    case SetupTask::playKey:
      return accountPlan(
          "Connect Tidewell to Google Play",
          "A Google Cloud service account with a JSON key, invited in Play Console with account-wide permissions, so "
          "Tidewell uploads builds, listings and screenshots and reads reviews — once for every app.",
          {step("Check first: if the account item play_key has detail.waitingInInbox, a key is already downloaded — "
                "skip to the credentials_play_key_use step.",
                "setup_status"),
           step("Ask whether they have a Google Play developer account and which Google account owns it. No account "
                "yet: setup_guide(task: \"play_developer_account\") first."),
           step("Read the skill and follow it in the person's Chrome: a Cloud project, the Google Play Android "
                "Developer API enabled, a service account with a JSON key moved into Tidewell's key inbox "
                "($TW_PLAY_KEY_INBOX), and that service account invited in Play Console → Users and permissions with "
                "the account permissions the skill lists.",
                "skill_get", guideArgs({{"name", "kel-play-api-access-browser"}})),
           step("Show the person which service account the key belongs to and adopt it once they say yes. If Chrome "
                "saved it to ~/Downloads instead of the inbox, pass fromDownloads: true.",
                "credentials_play_key_use", guideArgs({{"confirm", true}})),
           step("Tell them the Play Console invite can take a few minutes to apply: a permission error right after it "
                "usually clears on its own.")},
          {"Signing in to Google and accepting the Google Cloud terms the first time.",
           "Saying yes to the key Tidewell should use."},
          "kel-play-api-access-browser",
          statusCheck("play_key is done. For an app already on Google Play, store_state_refresh(appId, platform: "
                      "android) also confirms access."));
    case SetupTask::appleDeveloperAccount:
      return accountPlan(
          "Join the Apple Developer Program",
          "Membership of the Apple Developer Program, needed to sign iOS apps and publish them on the App Store.",
          {step("Ask whether they enrol as an individual or an organisation (an organisation needs a D-U-N-S number)."),
           step("Send the person to https://developer.apple.com/programs/enroll/ to sign in with their Apple ID (with "
                "two-factor authentication on)."),
           step("They fill in their details and pay the $99 yearly fee."),
           step("Apple verifies their identity; wait for the welcome email."),
           step("They accept the agreements at https://appstoreconnect.apple.com/agreements once the membership is "
                "active.")},
          {"Enrolling, paying the fee, verifying their identity and accepting Apple's agreements."}, std::nullopt,
          check("Tidewell can't see the membership until the App Store Connect key exists: the person confirms Apple's "
                "welcome email arrived and App Store Connect opens."),
          "Continue with setup_guide(task: \"asc_key\") — connecting Tidewell to App Store Connect — once the person "
          "is enrolled.");
    case SetupTask::ascKey:
      return accountPlan(
          "Connect Tidewell to App Store Connect",
          "A Team API key (Admin) of App Store Connect, so Tidewell registers bundle IDs, uploads builds and reads "
          "the store state — once for every app.",
          {step("Ask whether they are enrolled in the Apple Developer Program and are its Account Holder or an Admin. "
                "Not enrolled: setup_guide(task: \"apple_developer_account\") first."),
           step("Read the skill and follow it in the person's Chrome: create the Team API key and download its .p8 "
                "file (it downloads once).",
                "skill_get", guideArgs({{"name", "kel-asc-api-key-browser"}})),
           step("Save the key with its Key ID and Issuer ID.", "signing_asc_key_write",
                guideArgs({{"keyId", "<Key ID>"},
                           {"issuerId", "<Issuer ID>"},
                           {"p8Path", "<downloaded AuthKey_….p8>"}}))},
          {"Signing in to App Store Connect; the Account Holder accepts the API terms the first time."},
          "kel-asc-api-key-browser", statusCheck("asc_key is done."));
    case SetupTask::appleIdentity:
      return accountPlan(
          "Set the Apple Team ID and Apple ID",
          "The 10-character Team ID and the Apple ID email that sign and upload iOS builds.",
          {step("Ask for their Apple ID email."),
           step("Read the Team ID on https://developer.apple.com/account → Membership details (in their Chrome if "
                "they like)."),
           step("Save both.", "prefs_set",
                guideArgs({{"appleTeamId", "ABCDE12345"}, {"appleIdEmail", "you@example.com"}}))},
          {}, std::nullopt, statusCheck("apple_identity is done."));
    case SetupTask::sharedUploadKey:
      return accountPlan(
          "Create the shared Android upload key",
          "One upload keystore that signs every app's uploads to Google Play, with a password the person chooses and "
          "keeps.",
          {step("Is it there already (configured: true)?", "signing_shared_key_get"),
           step("Explain that the password is needed for every future update and can't be recovered: they save it in "
                "their password manager."),
           step("Open the Create sheet in Tidewell.", "ui_navigate",
                guideArgs({{"route", "settings"}, {"sheet", "shared_upload_key"}})),
           step("The person types the password twice and saves; wait until they say it's done."),
           step("Check it was created.", "signing_shared_key_get")},
          {"Choosing and typing the keystore password, and keeping it safe."}, std::nullopt,
          check("configured: true and the keystore file exists.", "signing_shared_key_get"),
          "New apps are wired to it automatically. Wire existing apps with signing_wire_android(appId, useSharedKey: "
          "true, confirm: true) — or setup_guide(task: \"androidSigning\", appId). Then call setup_status for the next "
          "step.");
    case SetupTask::firstApp:
      return accountPlan(
          "Make the first app",
          "The person's first app, created in the apps folder, then built to version 1 with them.",
          {step("Read the firstApp block: ideas, the rules that keep a first app easy to publish, and the build loop.",
                "setup_status"),
           step("Agree on what the app does and a snake_case folder name; offer three ideas if they have none."),
           step("Create it.", "app_create", guideArgs({{"name", "plant_care"}}),
                "returns a jobId: job_wait; the result carries the new appId"),
           step("Build version 1 with them: setup_guide(task: \"buildApp\", appId).")},
          {"Deciding what the app does and trying it."}, std::nullopt,
          statusCheck("The app is listed and its buildApp step is done."),
          "When the person is happy with version 1: setup_guide(task: \"release\", appId) takes it to the stores.");
    case SetupTask::extras:
      return accountPlan(
          "Optional features",
          "What Tidewell offers beyond publishing — review replies, daily users, ad revenue, crash reports, Play "
          "Console reports, Firebase projects, landing pages — each turned on only if the person wants it.",
          {step("Read the features, each with its status and needs.", "extras_status", guideArgs({{"refresh", true}})),
           step("Read the extras playbook.", "skill_get", guideArgs({{"name", ExtrasChecklist::playbookSkill()}})),
           step("Offer the features that are not ready, one line each, and let the person pick."),
           step("For each one they pick: setup_guide(task: <feature id>) and follow it.")},
          {"Choosing which features they want."}, ExtrasChecklist::playbookSkill(),
          check("The picked features show status ready.", "extras_status"), kExtrasAfterwards);
    default:
      break;
  }
  return Plan{};
}

Plan appPlan(std::string title, std::string goal, JSONValue::Array steps, std::vector<std::string> personOnly,
             std::optional<std::string> skill, JSONValue verify, std::string afterwards) {
  return Plan{std::move(title), std::move(goal), std::move(steps), std::move(personOnly), std::move(skill),
              std::move(verify), std::move(afterwards)};
}

Plan appTaskPlan(SetupTask task, const std::optional<App>& app) {
  const AppWords words = appWords(app);
  const std::string& name = words.name;
  const std::string after = appAfterwards(words.id);
  switch (task) {
    case SetupTask::release:
      return appPlan(
          "Get " + name + " ready for the stores",
          "Every store step of the app, in order: identifiers, signing, the store records, the questionnaires and the "
          "privacy policy.",
          {step("Read the app's steps; the first open one comes first (blocking ones before the rest).", "setup_status",
                withApp(words, {})),
           step("Take each open step with setup_guide(task: <step id>, appId) and follow its runbook."),
           step("After each step call setup_status(appId) again and tell the person what is left.")},
          {"Sign-ins, store forms only they can confirm, and saying yes before an upload or a submission."},
          std::nullopt, appStatusCheck(words, "The app's done is true."),
          "Every store step is done: publish with deploy_preflight → deploy_plan → deploy_start (Google Play), and "
          "iosRelease's steps for the App Store — always with the person's yes before an upload or a submission.");
    case SetupTask::buildApp: {
      JSONValue::Array steps = {step("Read the guide: the rules that keep a first app easy to publish and the messages "
                                     "to suggest.",
                                     "setup_status", withApp(words, {}), "the buildApp step's how")};
      JSONValue guide = FirstAppGuide::json(app ? std::optional<std::string>(app->appId) : std::nullopt);
      const JSONValue* guideList = guide["steps"];
      if (guideList && guideList->arrayValue())
        for (JSONValue& entry : guideSteps(*guideList->arrayValue())) steps.push_back(std::move(entry));
      return appPlan("Build version 1 of " + name,
                     "The app is still Flutter's starter counter screen. Make version 1 with the person and let them "
                     "try it on a simulator or phone before any store step.",
                     std::move(steps), {"Deciding what version 1 does and trying it on a device."}, std::nullopt,
                     appStatusCheck(words, "The buildApp step is gone (lib/main.dart is no longer the counter demo)."),
                     "When the person says it's ready: setup_guide(task: \"release\", appId) for the store steps.");
    }
    case SetupTask::androidPackage:
      return appPlan(
          "Give " + name + " its own Android package name",
          "A package name of the person's own instead of the com.example placeholder: Google Play refuses the "
          "placeholder, and the name can never change after the first upload.",
          {step("Agree on the package: the person's app ID prefix (setup_status identity) + the app's name, e.g. "
                "com.yourname." +
                (app ? app->appId : std::string("app")) + ". Lowercase letters, digits and dots."),
           step("Change applicationId and namespace in android/app/build.gradle(.kts) and move the Kotlin package "
                "folder to match."),
           step("Let Tidewell read the new name.", "portfolio_rescan")},
          {"Agreeing on the name: it is permanent once published."}, std::nullopt,
          appStatusCheck(words, "The androidPackage step is gone."), after);
    case SetupTask::androidSigning:
      return appPlan(
          "Android signing for " + name,
          "Release signing (key.properties → the upload keystore) and the fastlane files Google Play deploys need.",
          {step("Is the shared upload key set up (configured: true)?", "signing_shared_key_get"),
           step("Not yet: setup_guide(task: \"shared_upload_key\") first — the person creates it and chooses its "
                "password. (An app that already signs with its own keystore keeps it: skip useSharedKey and pass its "
                "key.properties values instead.)"),
           step("Wire the app to the shared key: key.properties, the fastlane files, then a rescan. Without confirm it "
                "returns a preview.",
                "signing_wire_android", withApp(words, {{"useSharedKey", true}, {"confirm", true}}))},
          {"Creating the shared upload key's password (only if it doesn't exist yet)."}, std::nullopt,
          appStatusCheck(words, "androidSigning is done."), after);
    case SetupTask::playAppRecord:
      return appPlan(
          "Create " + name + " on Google Play",
          "The app's record in Play Console and its first build — Google has no API for either; the package name "
          "binds on that first upload.",
          {step("Check the package name and signing are done first.", "setup_status", withApp(words, {})),
           step("Read the skill and follow it in the person's Chrome: create the app and upload the first build to "
                "internal testing.",
                "skill_get", withApp(words, {{"name", "kel-play-create-app-browser"}})),
           step("Let Tidewell see the new app.", "store_state_refresh",
                withApp(words, {{"platform", "android"}, {"force", true}}))},
          {"Signing in to Play Console and accepting the developer program policies."}, "kel-play-create-app-browser",
          appStatusCheck(words, "playAppRecord is gone from the app's steps."), after);
    case SetupTask::androidForms:
      return appPlan(
          "Google Play questionnaires for " + name,
          "The app-content declarations of Play Console: content rating, data safety, target audience, ads, app "
          "access and the rest.",
          {step("See which sections are answered.", "questionnaires_get", withApp(words, {{"platform", "android"}})),
           step("Draft the answers from the app's code.", "handoff_start",
                withApp(words, {{"feature", "fill_all_questionnaires_android"}, {"inject", false}}),
                "inject: false returns the prompt without starting Tidewell's own panel"),
           step("Go through the answers with the person: they confirm what only they know (ads, audience, data "
                "use)."),
           step("Enter them in Play Console in the person's Chrome.", "skill_get",
                withApp(words, {{"name", "kel-play-questionnaires-browser"}})),
           step("Record each submitted section.", "questionnaires_mark_submission",
                withApp(words, {{"platform", "android"}}), "one call per section")},
          {"Confirming the declarations and submitting them in Play Console."}, "kel-play-questionnaires-browser",
          appStatusCheck(words, "androidForms is done."), after);
    case SetupTask::playRelease:
      return appPlan(
          "Finish " + name + "'s Google Play release",
          "The last Play Console tasks: app content, countries, closed testing where required, production access, "
          "then the release sent for review.",
          {step("Read where the release stands.", "release_status",
                withApp(words, {{"platform", "android"}, {"refresh", true}})),
           step("Read the skill and follow it in the person's Chrome.", "skill_get",
                withApp(words, {{"name", "kel-play-release-browser"}})),
           step("New personal accounts: the closed test needs 12 testers for 14 days before production access."),
           step("Plan the production upload once access is granted.", "deploy_plan",
                withApp(words, {{"platform", "android"}, {"lane", "production"}}),
                "then deploy_start with the same args + confirm: true; job_wait")},
          {"Recruiting testers, and saying yes before anything is sent for review or to production."},
          "kel-play-release-browser",
          check("Production is live or in review.", "release_status",
                withApp(words, {{"platform", "android"}, {"refresh", true}})),
          after);
    case SetupTask::iosProject:
      return appPlan(
          "Add the iOS app to " + name,
          "The app's iOS side, so it can ship to the App Store — or the app marked Android-only.",
          {step("Ask whether the app should ship on the App Store at all.", "app_targets_set",
                withApp(words, {{"targets", "android"}}), "only if they want Android only"),
           step("To add iOS, the guided bring-up creates the iOS project, signing, the store record and the rest."),
           step("Start it.", "ship_ios_run", withApp(words, {{"confirm", true}}), "a job: job_wait")},
          {"Deciding whether the app ships on iOS."}, std::nullopt,
          appStatusCheck(words, "iosProject is gone from the app's steps."), after);
    case SetupTask::iosBundle:
      return appPlan(
          "Give " + name + " its own iOS bundle ID",
          "A bundle ID of the person's own instead of the com.example placeholder: App Store Connect refuses it.",
          {step("Agree on the bundle ID: usually the same as the Android package name."),
           step("Change PRODUCT_BUNDLE_IDENTIFIER in ios/Runner.xcodeproj/project.pbxproj (all three build "
                "configurations)."),
           step("Let Tidewell read the new ID.", "portfolio_rescan")},
          {"Agreeing on the ID."}, std::nullopt, appStatusCheck(words, "The iosBundle step is gone."), after);
    case SetupTask::iosSigning:
      return appPlan(
          "iOS signing for " + name,
          "The Appfile (Team ID, Apple ID, bundle ID), the Xcode team, the bundle ID registration and the fastlane "
          "files.",
          {step("Check apple_identity and asc_key are done (setup_guide for either if not).", "setup_status",
                withApp(words, {})),
           step("Wire signing. Without confirm it returns a preview.", "signing_wire_ios",
                withApp(words, {{"teamId", "<Team ID>"},
                                {"bundleId", words.bundleId},
                                {"appleId", "<Apple ID email>"},
                                {"confirm", true}}))},
          {}, std::nullopt, appStatusCheck(words, "iosSigning is done."), after);
    case SetupTask::iosStoreRecord:
      return appPlan(
          "Create " + name + " in App Store Connect",
          "The app's record in App Store Connect (New App) — Apple has no API for it.",
          {step("Register the bundle ID first.", "signing_ios_register_bundle", withApp(words, {})),
           step("Read the skill and follow it in the person's Chrome: New App with that bundle ID.", "skill_get",
                withApp(words, {{"name", "kel-asc-create-app-browser"}})),
           step("Let Tidewell see the new record.", "store_state_refresh",
                withApp(words, {{"platform", "ios"}, {"force", true}}))},
          {"Signing in to App Store Connect."}, "kel-asc-create-app-browser",
          appStatusCheck(words, "iosStoreRecord is done."), after);
    case SetupTask::iosForms:
      return appPlan(
          "App Store questionnaires for " + name,
          "The App Store's declarations: privacy labels, content rights, age rating and export compliance.",
          {step("See which sections are answered.", "questionnaires_get", withApp(words, {{"platform", "ios"}})),
           step("Draft the answers from the app's code.", "handoff_start",
                withApp(words, {{"feature", "fill_all_questionnaires_ios"}, {"inject", false}}),
                "inject: false returns the prompt"),
           step("Submit the age rating.", "questionnaires_age_rating_submit", withApp(words, {})),
           step("Apply export compliance.", "questionnaires_export_compliance_apply", withApp(words, {})),
           step("Enter the privacy labels in App Store Connect in the person's Chrome.", "skill_get",
                withApp(words, {{"name", "kel-asc-questionnaires-browser"}}))},
          {"Confirming the declarations."}, "kel-asc-questionnaires-browser",
          appStatusCheck(words, "iosForms is done."), after);
    case SetupTask::iosRelease:
      return appPlan(
          "Upload " + name + " and submit it for App Review",
          "A build uploaded to App Store Connect and the version submitted for App Review.",
          {step("Check the app is ready to upload.", "deploy_preflight", withApp(words, {{"platform", "ios"}})),
           step("Plan the upload.", "deploy_plan", withApp(words, {{"platform", "ios"}, {"lane", "ios_testflight"}})),
           step("Upload once the person says yes.", "deploy_start",
                withApp(words, {{"platform", "ios"}, {"lane", "ios_testflight"}, {"confirm", true}}),
                "a job: job_wait; Apple then processes the build for 5–30 minutes"),
           step("Submit for review once the person says yes.", "release_submit",
                withApp(words, {{"platform", "ios"}, {"confirm", true}}), "a job: job_wait")},
          {"Saying yes before the upload and the submission; answering App Review's questions."}, std::nullopt,
          check("The version is in review (or live).", "release_status",
                withApp(words, {{"platform", "ios"}, {"refresh", true}})),
          "Tell the person App Review usually takes a day or two; check_on_my_apps (prompt) checks on it later.");
    case SetupTask::privacyPolicy:
      return appPlan(
          "Privacy policy for " + name,
          "A privacy policy both stores link to: generated from the app and published at a public URL, which Tidewell "
          "saves.",
          {step("Check the identity and the publishing options (GitHub Pages or anywhere public).", "setup_status",
                withApp(words, {})),
           step("Generate the policy.", "privacy_generate",
                withApp(words, {{"developerName", "<name>"}, {"contactEmail", "<email>"}})),
           step("Publish it on GitHub Pages, which saves the URL.", "privacy_publish",
                withApp(words, {{"fromGenerated", true}, {"dryRun", false}, {"confirm", true}})),
           step("Without GitHub Pages: the person pastes it somewhere public, then save the URL.", "questionnaires_set",
                withApp(words, {{"platform", "android"},
                                {"dottedKey", "publishing.privacy_policy_url"},
                                {"value", "<public URL>"}}))},
          {"A contact email, and pasting the text where it is published if not on GitHub Pages."},
          "kel-flutter-privacy-policy", appStatusCheck(words, "privacyPolicy is done."), after);
    case SetupTask::ads:
      return appPlan(
          "Add ads to " + name,
          "Banner and interstitial ads with the consent prompt (UMP) and the iOS tracking prompt.",
          {step("Ask whether they have an AdMob account; if not they sign up at https://admob.google.com."),
           step("Create the app and its ad units in AdMob with the person."),
           step("Add the ads to the Android app.", "handoff_start",
                withApp(words, {{"feature", "setup_admob"}, {"inject", false}})),
           step("Add them to the iOS app.", "handoff_start",
                withApp(words, {{"feature", "setup_admob_ios"}, {"inject", false}})),
           step("Update the ads declarations of the store questionnaires.", "questionnaires_get",
                withApp(words, {{"platform", "android"}}))},
          {"Signing up for AdMob and its payment details."}, "kel-flutter-admob",
          check("The app shows a test ad when run.", "run_start",
                withApp(words, {{"deviceId", "<from run_devices>"}})),
          "Publish an update for the ads to reach users. AdMob revenue in Tidewell is setup_guide(task: "
          "\"admob_revenue\").");
    case SetupTask::reviewPrompt:
      return appPlan(
          "Add an in-app review prompt to " + name,
          "A \"rate this app\" prompt shown at a good moment, through the stores' own review dialogs.",
          {step("Agree on the moment: after a success, never on first launch."),
           step("Add the prompt.", "handoff_start", withApp(words, {{"feature", "setup_review_prompt"}, {"inject", false}})),
           step("Find a device to try it on.", "run_devices", withApp(words, {}))},
          {}, "kel-flutter-review-prompt",
          check("The prompt code is in the app and builds.", "run_start",
                withApp(words, {{"deviceId", "<from run_devices>"}})),
          "Publish an update for it to reach users.");
    case SetupTask::firebase:
      return appPlan(
          "Add Firebase to " + name,
          "Firebase Analytics and Crashlytics in the app, wired to a Firebase project of the person's.",
          {step("Check the Firebase CLI is signed in.", "firebase_get", guideArgs({{"view", "cli_status"}})),
           step("Pick the Firebase project.", "firebase_get", guideArgs({{"view", "projects"}}),
                "firebase_project_create(projectId, displayName, locationId, confirm: true) makes a new one"),
           step("Wire the app.", "firebase_provision",
                withApp(words, {{"firebaseProjectId", "<project id>"},
                                {"platforms", JSONValue::array({"android", "ios"})},
                                {"confirm", true}}),
                "a job: job_wait"),
           step("Confirm the app is configured.", "firebase_get", withApp(words, {{"view", "app_state"}}))},
          {"Signing in to Firebase."}, "kel-firebase-analytics",
          check("app_state shows the app configured.", "firebase_get", withApp(words, {{"view", "app_state"}})),
          "Data arrives once a release with Firebase is out. Charts in Tidewell also need setup_guide(task: "
          "\"analytics\") / \"crash_reports\" if extras_status shows them not ready.");
    default:
      break;
  }
  return Plan{};
}

struct FeatureFrame {
  std::string title;
  std::string goal;
  JSONValue::Array ownSteps;
  std::vector<std::string> personOnly;
  JSONValue verify;
};

FeatureFrame featureFrame(SetupTask task, const AppWords& words) {
  switch (task) {
    case SetupTask::reviewReplies:
      return {"Review inbox and replies",
              "Fetch unanswered store reviews, draft replies and post the ones the person approves. It works with the "
              "store keys from first setup — nothing extra.",
              {step("Needs play_key and/or asc_key: setup_guide(task: \"play_key\") / (task: \"asc_key\") if "
                    "extras_status shows them missing."),
               step("Fetch the reviews for an app.", "reviews_inbox_fetch", withApp(words, {{"platform", "android"}})),
               step("Draft replies (inject: false returns the prompt) and post only the ones the person approves.",
                    "handoff_start", withApp(words, {{"feature", "cs_review_inbox"}, {"inject", false}}))},
              {},
              check("Reviews load.", "reviews_inbox_fetch", withApp(words, {{"platform", "android"}}))};
    case SetupTask::analytics:
      return {"Daily active users and retention",
              "DAU and retention charts on each app's Overview and in the portfolio, from Firebase Analytics / GA4.",
              {step("Account part: the OAuth client, then the Google sign-in, as the feature's how lists them."),
               step("App part: Firebase in each app (setup_guide(task: \"firebase\", appId)), then a release with it.")},
              {"Signing in with the Google account that owns the Firebase data."},
              check("DAU loads.", "analytics_get", withApp(words, {{"kind", "dau"}}))};
    case SetupTask::admobRevenue:
      return {"AdMob revenue",
              "Ad revenue per app and the portfolio's Ad revenue tile, read from the person's AdMob account.",
              {step("Account part: the OAuth client, then the Google sign-in with the admob.readonly scope."),
               step("App part: ads with an AdMob App ID from the person's account (setup_guide(task: \"ads\", "
                    "appId)).")},
              {"Signing in with the Google account that owns the AdMob account."},
              check("AdMob status is ok.", "analytics_get", withApp(words, {{"kind", "admob_status"}}))};
    case SetupTask::crashReports:
      return {"Crash reports",
              "Top crashes on Overview, the Crash Inbox and AI crash diagnosis, from Crashlytics via BigQuery.",
              {step("Account part: the OAuth client, then the Google sign-in, as for analytics."),
               step("App part: Crashlytics in the app and the BigQuery link in Firebase Console.")},
              {"Signing in; turning on the BigQuery link in Firebase Console."},
              check("Crashes load (empty is fine for a new link).", "analytics_get",
                    withApp(words, {{"kind", "crashes"}}))};
    case SetupTask::playReports:
      return {"Play Console reports",
              "Installs, ratings and crash-rate trends from Play's bulk reports, and the portfolio's Top movers.",
              {step("Copy the Cloud Storage URI of the bulk reports in Play Console → Download reports → "
                    "Statistics."),
               step("Link the bucket.", "play_insights_provision", guideArgs({{"bucketUri", "gs://pubsite_prod_…"}}))},
              {},
              check("Portfolio Play insights load.", "analytics_get", guideArgs({{"kind", "play_insights_portfolio"}}))};
    case SetupTask::firebaseCli:
      return {"Firebase project setup",
              "The Firebase CLI, signed in, so Tidewell creates Firebase projects and wires apps to them.",
              {step("Install it and sign in: npm install -g firebase-tools && firebase login (terminal_run can open "
                    "it for the person).")},
              {"Signing in in the browser window firebase login opens."},
              check("The CLI is signed in.", "firebase_get", guideArgs({{"view", "cli_status"}}))};
    case SetupTask::landingPages:
    default:
      return {"Landing pages and hosted privacy policies",
              "A GitHub Pages user site cloned on " + onThisHost("this Mac", "this computer") +
                  ", so privacy_publish publishes policies in one call and each app gets a landing page.",
              {step("With the person's GitHub account signed in (gh auth login), create and clone the user site in a "
                    "folder outside the apps folder: gh repo create <github user>.github.io --public --clone."),
               step("Wait until GitHub has published the site (a minute or two)."),
               step("Save the clone and the site's address.", "config_patch",
                    guideArgs({{"patch", JSONValue::object(
                                             {{"githubPages", JSONValue::object({{"repo", "<absolute clone path>"},
                                                                                 {"baseUrl", "https://<github "
                                                                                             "user>.github.io"}})}})}}))},
              {"A GitHub account; gh auth login."},
              check("landing_pages is ready.", "extras_status")};
  }
}

}  // namespace

JSONValue App::json() const {
  JSONValue object = JSONValue::object({{"appId", appId}, {"name", name}});
  if (projectPath) object.set("projectPath", *projectPath);
  if (storeTargets) object.set("storeTargets", *storeTargets);
  if (androidPackage && !androidPackage->empty()) object.set("androidPackage", *androidPackage);
  if (iosBundleId && !iosBundleId->empty()) object.set("iosBundleId", *iosBundleId);
  return object;
}

JSONValue step(const std::string& text, const std::optional<std::string>& tool, const JSONValue& args,
               const std::optional<std::string>& note) {
  JSONValue object = JSONValue::object({{"do", text}});
  if (tool) {
    object.set("tool", *tool);
    const JSONValue::Object* members = args.objectValue();
    if (members && !members->empty()) object.set("args", args);
  }
  if (note) object.set("note", *note);
  return object;
}

const std::vector<std::string>& rules() {
  static const std::vector<std::string> list = {
      "Do the work yourself with Tidewell's tools (MCP server tw). The person may be new: say what each step is for in "
      "a sentence or two.",
      AgentLanguage::conversationBase(),
      "Stop only for the personOnly parts: say exactly where to go, what to click or type, and wait until they say "
      "it's done.",
      "Never type passwords, 2-step codes, payment or identity details, and never accept terms or agreements for the "
      "person.",
      "Tools that need confirm: true return a preview first. Show it and ask before anything that publishes, submits "
      "for review, spends money, or replaces or overwrites a key or file.",
      "Long tools return a jobId: job_wait(jobId, afterSeq, timeoutSec ≤ 25) until it is done; job_logs explains a "
      "failure.",
      "Browser steps run in the person's own Chrome through your browser tools (Claude Code: Claude in Chrome — "
      "/chrome connects it; Codex: the Chrome plugin). Without them, walk the person through the same steps (the "
      "skill's text has them) and check the result with the verify tool.",
      "Skills: skill_get(name, appId) returns the text, the TW_* environment and howToRun — follow it yourself. No "
      "shell (Claude Desktop's chat)? terminal_run opens Terminal with a command for the person.",
      "Errors are results: read error.code and error.message, fix what they name, and try again; system_errors has "
      "Tidewell's own log.",
  };
  return list;
}

std::string appAfterwards(const std::string& appId) {
  return "Tell the person in plain words what is set up now. Then call setup_status(appId: \"" + appId +
         "\") and offer the app's next open step (its id works as a setup_guide task) — don't start it unasked.";
}

JSONValue::Array guideSteps(const JSONValue::Array& steps) {
  JSONValue::Array result;
  for (const JSONValue& entry : steps) {
    const JSONValue::Object* members = entry.objectValue();
    if (!members || !members->contains("step")) {
      result.push_back(entry);
      continue;
    }
    JSONValue::Object moved = *members;
    JSONValue phase = moved.at("step");
    moved.erase("step");
    moved["phase"] = std::move(phase);
    result.emplace_back(std::move(moved));
  }
  return result;
}

Plan extrasPlan(SetupTask task, const std::optional<App>& app) {
  const AppWords words = appWords(app);
  FeatureFrame frame = featureFrame(task, words);
  const std::string id = SetupTasks::rawValue(task);
  JSONValue::Array steps = {
      step("Read this feature: needs (each done or not), how (in order), perApp and verify.", "extras_status",
           guideArgs({{"refresh", true}}), "features[id == " + id + "]"),
      step("Read the extras skill's section for this feature and follow it.", "skill_get",
           guideArgs({{"name", ExtrasChecklist::playbookSkill()}}))};
  for (JSONValue& own : frame.ownSteps) steps.push_back(std::move(own));
  if (app && task != SetupTask::reviewReplies)
    steps.push_back(step("Do the feature's perApp part for this app.", std::nullopt, JSONValue::object(),
                         "appId " + app->appId));
  return Plan{frame.title, frame.goal + " Optional — not needed to publish.", std::move(steps),
              std::move(frame.personOnly), ExtrasChecklist::playbookSkill(), std::move(frame.verify),
              kExtrasAfterwards};
}

Plan plan(SetupTask task, const std::optional<App>& app) {
  switch (task) {
    case SetupTask::reviewReplies:
    case SetupTask::analytics:
    case SetupTask::admobRevenue:
    case SetupTask::crashReports:
    case SetupTask::playReports:
    case SetupTask::firebaseCli:
    case SetupTask::landingPages:
      return extrasPlan(task, app);
    default:
      break;
  }
  if (SetupTasks::scope(task) == SetupTasks::Scope::account) return accountTaskPlan(task);
  return appTaskPlan(task, app);
}

JSONValue json(SetupTask task, const std::optional<App>& app, const std::optional<JSONValue>& status) {
  const Plan built = plan(task, app);
  JSONValue::Array numbered;
  std::int64_t number = 0;
  for (const JSONValue& entry : built.steps) {
    JSONValue object = entry.objectValue() ? entry : JSONValue::object({{"do", entry}});
    object.set("step", ++number);
    numbered.push_back(std::move(object));
  }
  JSONValue::Array personOnly(built.personOnly.begin(), built.personOnly.end());
  JSONValue::Array ruleList(rules().begin(), rules().end());
  JSONValue guide = JSONValue::object({{"task", SetupTasks::rawValue(task)},
                                       {"title", built.title},
                                       {"scope", SetupTasks::toString(SetupTasks::scope(task))},
                                       {"goal", built.goal},
                                       {"steps", JSONValue(std::move(numbered))},
                                       {"personOnly", JSONValue(std::move(personOnly))},
                                       {"verify", built.verify},
                                       {"afterwards", built.afterwards},
                                       {"rules", JSONValue(std::move(ruleList))}});
  if (app) guide.set("app", app->json());
  if (built.skill) {
    std::string read = "skill_get(name: \"" + *built.skill + "\"";
    if (app) read += ", appId: \"" + app->appId + "\"";
    guide.set("skill", JSONValue::object({{"name", *built.skill}, {"read", read + ")"}}));
  }
  if (status) guide.set("status", *status);
  return guide;
}

std::string argText(const std::string& key, const JSONValue& args) {
  const JSONValue* value = args[key];
  std::string rendered;
  if (value) {
    if (auto flag = value->boolValue()) rendered = *flag ? "true" : "false";
    else if (const std::string* text = value->stringPointer()) rendered = "\"" + *text + "\"";
    else {
      try {
        rendered = value->encoded();
      } catch (const std::exception&) {
        rendered.clear();
      }
    }
  }
  return key + ": " + rendered;
}

std::string argsText(const JSONValue* args) {
  if (!args || !args->objectValue()) return {};
  std::string text;
  for (const auto& [key, value] : *args->objectValue()) text += (text.empty() ? "" : ", ") + argText(key, *args);
  return text;
}

namespace {

std::string fieldText(const JSONValue& object, std::string_view key) {
  const JSONValue* value = object[key];
  return value && value->stringPointer() ? *value->stringPointer() : std::string();
}

std::string callText(const JSONValue& entry) {
  const JSONValue* tool = entry["tool"];
  if (!tool || !tool->stringPointer()) return {};
  return " → `" + *tool->stringPointer() + "(" + argsText(entry["args"]) + ")`";
}

std::int64_t stepNumber(const JSONValue& entry) {
  const JSONValue* number = entry["step"];
  if (!number) return 0;
  return number->intValue().value_or(0);
}

}  // namespace

std::string render(const JSONValue& guide) {
  std::vector<std::string> lines = {"# " + fieldText(guide, "title"), "", fieldText(guide, "goal")};
  if (const JSONValue* app = guide["app"])
    lines.insert(lines.end(), {"", "App: " + fieldText(*app, "name") + " (appId " + fieldText(*app, "appId") + ")"});
  if (const JSONValue* status = guide["status"]) {
    const JSONValue* done = (*status)["done"];
    if (done && done->boolValue())
      lines.insert(lines.end(), {"", *done->boolValue() ? "Status: Tidewell already shows this as done — confirm with "
                                                          "the person whether anything is left before redoing it."
                                                        : "Status: not done yet."});
  }
  lines.insert(lines.end(), {"", "## Steps", ""});
  if (const JSONValue* steps = guide["steps"]; steps && steps->arrayValue())
    for (const JSONValue& entry : *steps->arrayValue()) {
      std::string line = std::to_string(stepNumber(entry)) + ". " + fieldText(entry, "do") + callText(entry);
      if (const JSONValue* skill = entry["skill"]; skill && skill->stringPointer())
        line += " → skill `" + *skill->stringPointer() + "`";
      if (const JSONValue* note = entry["note"]; note && note->stringPointer())
        line += " (" + *note->stringPointer() + ")";
      lines.push_back(std::move(line));
    }
  std::vector<std::string> personOnly;
  if (const JSONValue* list = guide["personOnly"]; list && list->arrayValue())
    for (const JSONValue& entry : *list->arrayValue())
      if (const std::string* text = entry.stringPointer()) personOnly.push_back("- " + *text);
  if (!personOnly.empty()) {
    lines.insert(lines.end(), {"", "## Only the person can", ""});
    lines.insert(lines.end(), personOnly.begin(), personOnly.end());
  }
  if (const JSONValue* verify = guide["verify"])
    lines.insert(lines.end(), {"", "## Check it worked", "", fieldText(*verify, "do") + callText(*verify)});
  lines.insert(lines.end(), {"", "## Afterwards", "", fieldText(guide, "afterwards"), "", "## Ground rules", ""});
  if (const JSONValue* list = guide["rules"]; list && list->arrayValue())
    for (const JSONValue& entry : *list->arrayValue())
      if (const std::string* text = entry.stringPointer()) lines.push_back("- " + *text);

  std::string text;
  for (std::size_t index = 0; index < lines.size(); ++index) text += (index ? "\n" : "") + lines[index];
  return text;
}

}  // namespace tw::SetupTaskGuide
