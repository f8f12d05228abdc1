#include "TWDomain/Handoffs/ManualSteps.hpp"

#include <initializer_list>

#include "TWCore/Localization.hpp"

namespace tw {

namespace {

// The localized template with each "%@" replaced by the next value, so a translation can move the
// values where its grammar wants them.
std::string stepText(const char* english, std::initializer_list<std::string> values = {}) {
  std::string text = localized(english);
  std::size_t at = 0;
  for (const std::string& value : values) {
    at = text.find("%@", at);
    if (at == std::string::npos) break;
    text.replace(at, 2, value);
    at += value.size();
  }
  return text;
}

ManualStep::Link consoleLink(const char* title, const std::string& url) { return {stepText(title), url}; }

std::string packageOf(const ManualSteps::AppFacts& app) { return app.androidPackage.value_or(app.appId); }
std::string bundleOf(const ManualSteps::AppFacts& app) { return app.iosBundleId.value_or(app.appId); }

constexpr const char* kServiceAccountDomain = ".iam.gserviceaccount.com";

}  // namespace

const std::vector<ManualStep::Kind>& ManualStep::allKinds() {
  static const std::vector<Kind> kinds{Kind::playDeveloperAccount, Kind::playApiAccess,  Kind::playCreateApp,
                                       Kind::playRelease,          Kind::appleDeveloperAccount, Kind::ascApiKey,
                                       Kind::ascCreateApp};
  return kinds;
}

std::string_view ManualStep::rawValue(Kind kind) {
  switch (kind) {
    case Kind::playDeveloperAccount: return "playDeveloperAccount";
    case Kind::playApiAccess: return "playApiAccess";
    case Kind::playCreateApp: return "playCreateApp";
    case Kind::playRelease: return "playRelease";
    case Kind::appleDeveloperAccount: return "appleDeveloperAccount";
    case Kind::ascApiKey: return "ascApiKey";
    case Kind::ascCreateApp: break;
  }
  return "ascCreateApp";
}

std::optional<ManualStep::Kind> ManualStep::kindFromRawValue(std::string_view text) {
  for (const Kind kind : allKinds())
    if (rawValue(kind) == text) return kind;
  return std::nullopt;
}

const std::string& ManualSteps::playSignUpURL() {
  static const std::string url = "https://play.google.com/console/signup";
  return url;
}
const std::string& ManualSteps::playConsoleURL() {
  static const std::string url = "https://play.google.com/console/";
  return url;
}
const std::string& ManualSteps::cloudNewProjectURL() {
  static const std::string url = "https://console.cloud.google.com/projectcreate";
  return url;
}
const std::string& ManualSteps::appleEnrollmentURL() {
  static const std::string url = "https://developer.apple.com/programs/enroll/";
  return url;
}
const std::string& ManualSteps::ascKeysURL() {
  static const std::string url = "https://appstoreconnect.apple.com/access/integrations/api";
  return url;
}
const std::string& ManualSteps::ascAppsURL() {
  static const std::string url = "https://appstoreconnect.apple.com/apps";
  return url;
}
const std::string& ManualSteps::ascAgreementsURL() {
  static const std::string url = "https://appstoreconnect.apple.com/business";
  return url;
}

ManualStep ManualSteps::playDeveloperAccount() {
  ManualStep step;
  step.kind = ManualStep::Kind::playDeveloperAccount;
  step.title = stepText("Create your Google Play developer account");
  step.summary = stepText(
      "Publishing on Google Play needs a developer account. Google requires the account holder to sign up, pay and "
      "verify their identity in person, so Tidewell can't do this part for you.");
  step.steps = {
      stepText("Open Play Console sign-up and sign in with the Google account you want to publish with."),
      stepText("Choose Personal (you publish as yourself) or Organization (a registered company — usually needs a "
               "D-U-N-S number)."),
      stepText("Enter your developer name, legal name and address, contact email and phone number. Accept the "
               "Developer Distribution Agreement and pay the one-time US$25 fee."),
      stepText("On the Play Console Home page, finish every verification task: identity, email, phone and — for "
               "personal accounts — \"Verify Android device access\" with the Play Console app on a real Android "
               "phone."),
      stepText("When Home shows no open verification tasks, you're done — click I've Done This."),
  };
  step.personOnly = {stepText("Signing up, paying and every identity or device verification.")};
  step.links = {consoleLink("Open Play Console sign-up", playSignUpURL())};
  step.note = stepText(
      "New personal accounts must run a closed test with at least 12 testers for 14 days before an app can go to "
      "production.");
  return step;
}

ManualStep ManualSteps::playApiAccess() {
  ManualStep step;
  step.kind = ManualStep::Kind::playApiAccess;
  step.title = stepText("Connect Tidewell to Google Play");
  step.summary = stepText(
      "Tidewell uploads builds, store listings and screenshots, and reads reviews, through a Google Cloud service "
      "account that your Play Console lets in. It is set up once for all your apps.");
  step.steps = {
      stepText("Google Cloud Console: create a project (for example play-upload) and select it."),
      stepText("APIs & Services → Library → Google Play Android Developer API → Enable."),
      stepText("IAM & Admin → Service accounts → Create service account (for example tidewell-upload) → Done. Copy its "
               "email, which ends in %@.",
               {kServiceAccountDomain}),
      stepText("Open the service account → Keys → Add key → Create new key → JSON → Create. A .json file downloads — "
               "keep it outside your apps folder."),
      stepText("Tidewell: Settings → Keys & credentials → Google Play service account → Choose… and pick that file."),
      stepText("Play Console → Users and permissions → Invite new users: paste the service-account email. Under "
               "Account permissions tick View app information, Release apps to testing tracks, Release to "
               "production, Manage testing tracks, Manage store presence and Reply to reviews → Invite user. Account "
               "permissions cover every app, including the ones you create later."),
  };
  step.personOnly = {stepText("Signing in to Google, and accepting the Google Cloud terms the first time."),
                     stepText("Confirming in Tidewell that it should use the downloaded key.")};
  step.links = {consoleLink("Open Google Cloud", cloudNewProjectURL()),
                consoleLink("Open Play Console", playConsoleURL())};
  step.browserTask = BrowserTask::playApiAccess;
  return step;
}

ManualStep ManualSteps::playCreateApp(const AppFacts& app) {
  ManualStep step;
  step.kind = ManualStep::Kind::playCreateApp;
  step.title = stepText("Create %@ on Google Play", {app.name});
  step.summary = stepText(
      "Google Play has no API for creating an app, and an app's first build has to be uploaded in Play Console. After "
      "this one-time step, Tidewell deploys every update itself.");
  step.steps = {
      stepText("Build the release app bundle: ask the agent \"build the release AAB\", or run flutter build appbundle "
               "in the app folder. It lands in build/app/outputs/bundle/release/app-release.aab."),
      stepText("Play Console → All apps → Create app: app name %@, your default language, App, Free; accept the "
               "declarations → Create app.",
               {app.name}),
      stepText("Test and release → Testing → Internal testing → Testers: create an email list with your own Google "
               "account → Save."),
      stepText("Internal testing → Create new release. If Play asks about app signing, keep \"Use a Google-generated "
               "key\"."),
      stepText("Upload app-release.aab (its package must be %@) → Next → Save → Start rollout to Internal testing.",
               {packageOf(app)}),
      stepText("Come back here and click Check again."),
  };
  step.personOnly = {stepText("Signing in to Play Console.")};
  step.links = {consoleLink("Open Play Console", playConsoleURL())};
  step.note = stepText(
      "The build must be signed with this app's upload key — wire Android signing first (the shared upload key is "
      "fine).");
  step.browserTask = BrowserTask::playCreateApp;
  return step;
}

ManualStep ManualSteps::playRelease(const AppFacts& app) {
  ManualStep step;
  step.kind = ManualStep::Kind::playRelease;
  step.title = stepText("Finish %@'s release in Play Console", {app.name});
  step.summary = stepText(
      "Some parts of a Play release exist only in Play Console: the app-content declarations, countries, closed "
      "testing for new personal accounts, the production-access application and the final \"Send for review\".");
  step.steps = {
      stepText("Play Console → your app → Dashboard → \"Set up your app\": finish every task (App access, Ads, Content "
               "rating, Target audience, Data safety, Government apps, Financial features, Health, store listing, "
               "privacy policy). Tidewell's Questionnaires tab fills most of them with Fill via Chrome."),
      stepText("Production → Countries / regions → add the countries you want."),
      stepText("Personal accounts created after 13 Nov 2023: Testing → Closed testing → create a track, add at least "
               "12 testers (an email list or a Google Group), upload or promote a build and start the rollout. Keep "
               "12+ testers opted in for 14 days in a row."),
      stepText("Then Dashboard → Apply for production, and answer the questions about your test."),
      stepText("Publishing overview → Send changes for review."),
  };
  step.personOnly = {stepText("Finding the 12 testers, and their opting in."),
                     stepText("Saying yes before anything is sent for review or to production.")};
  step.links = {consoleLink("Open Play Console", playConsoleURL())};
  step.browserTask = BrowserTask::playRelease;
  return step;
}

ManualStep ManualSteps::appleDeveloperAccount() {
  ManualStep step;
  step.kind = ManualStep::Kind::appleDeveloperAccount;
  step.title = stepText("Join the Apple Developer Program");
  step.summary = stepText(
      "Publishing on the App Store needs a paid Apple Developer Program membership. Apple requires the account holder "
      "to enroll, pay and accept the agreements themselves, so Tidewell can't do this part for you.");
  step.steps = {
      stepText("Open the Apple Developer Program enrollment page → Start your enrollment, and sign in with an Apple "
               "Account that has two-factor authentication on."),
      stepText("Choose Individual (you publish under your legal name) or Organization (a company — needs a D-U-N-S "
               "number)."),
      stepText("Enter your details, pay the yearly US$99 fee and wait for the confirmation email."),
      stepText("App Store Connect → Business: accept the latest agreements (the Free Apps agreement is enough for "
               "free apps)."),
  };
  step.personOnly = {stepText("Enrolling, paying, and accepting Apple's agreements.")};
  step.links = {consoleLink("Open Apple enrollment", appleEnrollmentURL()),
                consoleLink("Open App Store Connect agreements", ascAgreementsURL())};
  return step;
}

ManualStep ManualSteps::ascApiKey() {
  ManualStep step;
  step.kind = ManualStep::Kind::ascApiKey;
  step.title = stepText("Create an App Store Connect API key");
  step.summary = stepText(
      "Tidewell registers bundle IDs, uploads builds and listings, and reads reviews with an App Store Connect Team "
      "API key. Apple has no API for creating the key itself.");
  step.steps = {
      stepText("App Store Connect → Users and Access → Integrations → App Store Connect API → Team Keys."),
      stepText("The first time only: Request Access and accept the terms (the Account Holder has to do this)."),
      stepText("Generate API Key (or +): name Tidewell, Access Admin → Generate."),
      stepText("Download API Key — you get AuthKey_XXXXXXXXXX.p8, and Apple lets you download it only once. Copy the "
               "Issuer ID shown above the key list."),
      stepText("Tidewell: Settings → Keys & credentials → Add App Store Connect key… → choose the .p8, paste the "
               "Issuer ID → Save key."),
  };
  step.personOnly = {
      stepText("Signing in to App Store Connect, and accepting the API terms the first time (Account Holder).")};
  step.links = {consoleLink("Open App Store Connect keys", ascKeysURL())};
  step.browserTask = BrowserTask::ascApiKey;
  return step;
}

ManualStep ManualSteps::ascCreateApp(const AppFacts& app) {
  ManualStep step;
  step.kind = ManualStep::Kind::ascCreateApp;
  step.title = stepText("Create %@ in App Store Connect", {app.name});
  step.summary = stepText(
      "Apple has no API for creating an app record, so it is made on the App Store Connect website. Tidewell "
      "registers the bundle ID and does everything after this step.");
  step.steps = {
      stepText("Register the bundle ID %@ first (Overview → App Store Connect app record → Register…) if it isn't yet.",
               {bundleOf(app)}),
      stepText("App Store Connect → Apps → + → New App."),
      stepText("Platform iOS; Name %@ (it must be unique on the App Store — pick another if it's taken); your primary "
               "language; Bundle ID %@; SKU %@; User Access Full Access → Create.",
               {app.name, bundleOf(app), app.appId}),
      stepText("Come back here and click Check again."),
  };
  step.personOnly = {stepText("Signing in to App Store Connect, and accepting any agreement it asks for.")};
  step.links = {consoleLink("Open App Store Connect apps", ascAppsURL())};
  step.browserTask = BrowserTask::ascCreateApp;
  return step;
}

}  // namespace tw
