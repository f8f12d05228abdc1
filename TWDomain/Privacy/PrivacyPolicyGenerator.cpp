#include "TWDomain/Privacy/PrivacyPolicyGenerator.hpp"

#include <algorithm>
#include <ctime>
#include <nlohmann/json.hpp>

namespace tw::PrivacyPolicyGenerator {

namespace {

// The processors a policy names; keys beginning with "_" are notes for maintainers.
constexpr const char* kThirdPartiesDocument = R"json({
  "_doc": ["One row per SDK the detector marks as collected; local-only SDKs have none."],
  "firebase_analytics": {"display_name": "Google Firebase Analytics", "privacy_url": "https://firebase.google.com/support/privacy"},
  "firebase_crashlytics": {"display_name": "Google Firebase Crashlytics", "privacy_url": "https://firebase.google.com/support/privacy"},
  "firebase_auth": {"display_name": "Google Firebase Authentication", "privacy_url": "https://firebase.google.com/support/privacy"},
  "firebase_messaging": {"display_name": "Google Firebase Cloud Messaging", "privacy_url": "https://firebase.google.com/support/privacy"},
  "cloud_firestore": {"display_name": "Google Firebase Cloud Firestore", "privacy_url": "https://firebase.google.com/support/privacy"},
  "firebase_storage": {"display_name": "Google Firebase Storage", "privacy_url": "https://firebase.google.com/support/privacy"},
  "firebase_remote_config": {"display_name": "Google Firebase Remote Config", "privacy_url": "https://firebase.google.com/support/privacy"},
  "firebase_performance": {"display_name": "Google Firebase Performance Monitoring", "privacy_url": "https://firebase.google.com/support/privacy"},
  "firebase_core": {"display_name": "Google Firebase Installations", "privacy_url": "https://firebase.google.com/support/privacy"},
  "firebase_ai": {"display_name": "Google Firebase AI (Vertex AI / Gemini)", "privacy_url": "https://firebase.google.com/support/privacy"},
  "google_mobile_ads": {"display_name": "Google AdMob", "privacy_url": "https://policies.google.com/privacy"},
  "applovin_max": {"display_name": "AppLovin MAX", "privacy_url": "https://www.applovin.com/privacy/"},
  "unity_ads": {"display_name": "Unity Ads", "privacy_url": "https://unity.com/legal/privacy-policy"},
  "ironsource_mediation": {"display_name": "ironSource Mediation", "privacy_url": "https://developers.is.com/ironsource-mobile/air/ironsource-mobile-privacy-policy/"},
  "chartboost_flutter": {"display_name": "Chartboost", "privacy_url": "https://answers.chartboost.com/en-us/articles/200780269"},
  "mixpanel_flutter": {"display_name": "Mixpanel", "privacy_url": "https://mixpanel.com/legal/privacy-policy/"},
  "amplitude_flutter": {"display_name": "Amplitude", "privacy_url": "https://amplitude.com/privacy"},
  "posthog_flutter": {"display_name": "PostHog", "privacy_url": "https://posthog.com/privacy"},
  "sentry_flutter": {"display_name": "Sentry", "privacy_url": "https://sentry.io/privacy/"},
  "segment_analytics_flutter": {"display_name": "Segment", "privacy_url": "https://www.twilio.com/legal/privacy"},
  "adjust_sdk": {"display_name": "Adjust", "privacy_url": "https://www.adjust.com/terms/privacy-policy/"},
  "appsflyer_sdk": {"display_name": "AppsFlyer", "privacy_url": "https://www.appsflyer.com/legal/privacy-policy/"},
  "flutter_branch_sdk": {"display_name": "Branch", "privacy_url": "https://branch.io/policies/privacy-policy/"},
  "facebook_app_events": {"display_name": "Meta App Events", "privacy_url": "https://www.facebook.com/privacy/policy/"},
  "google_sign_in": {"display_name": "Google Sign-In", "privacy_url": "https://policies.google.com/privacy"},
  "sign_in_with_apple": {"display_name": "Sign in with Apple", "privacy_url": "https://www.apple.com/legal/privacy/"},
  "flutter_facebook_auth": {"display_name": "Facebook Login (Meta)", "privacy_url": "https://www.facebook.com/privacy/policy/"},
  "in_app_purchase": {"display_name": "Apple App Store / Google Play In-App Purchases", "privacy_url": "https://www.apple.com/legal/privacy/"},
  "purchases_flutter": {"display_name": "RevenueCat", "privacy_url": "https://www.revenuecat.com/privacy/"},
  "flutter_stripe": {"display_name": "Stripe", "privacy_url": "https://stripe.com/privacy"}
})json";

const std::set<std::string> kAdvertising{"google_mobile_ads", "applovin_max", "unity_ads", "ironsource_mediation",
                                         "chartboost_flutter"};
const std::set<std::string> kAnalytics{"firebase_analytics", "firebase_performance", "mixpanel_flutter",
                                       "amplitude_flutter",  "posthog_flutter",      "segment_analytics_flutter",
                                       "adjust_sdk",         "appsflyer_sdk",        "flutter_branch_sdk",
                                       "facebook_app_events"};
const std::set<std::string> kCrashReporting{"firebase_crashlytics", "sentry_flutter"};
const std::set<std::string> kAuthentication{"firebase_auth", "google_sign_in", "sign_in_with_apple",
                                            "flutter_facebook_auth"};
const std::set<std::string> kPush{"firebase_messaging"};
const std::set<std::string> kLocalStorage{"shared_preferences", "hive",     "isar",           "sqflite",
                                          "sembast",            "flutter_secure_storage", "path_provider",
                                          "flutter_local_notifications"};

std::set<std::string> attributionNames(const DetectedDataProfile& profile, bool sdkOnly) {
  std::set<std::string> names;
  for (const DetectedCategory& category : profile.categories)
    for (const DetectedAttribution& attribution : category.attributions)
      if (!sdkOnly || attribution.kind == "sdk") names.insert(attribution.name);
  return names;
}

bool hasCategory(const DetectedDataProfile& profile, std::initializer_list<std::string_view> names) {
  return std::any_of(profile.categories.begin(), profile.categories.end(), [&](const DetectedCategory& category) {
    return std::find(names.begin(), names.end(), category.category) != names.end();
  });
}

bool hits(const std::set<std::string>& sdkSet, const std::set<std::string>& names) {
  return std::any_of(sdkSet.begin(), sdkSet.end(), [&](const std::string& id) { return names.count(id) > 0; });
}

std::string displayNames(const DetectedDataProfile& profile, const std::set<std::string>& sdkSet) {
  std::string joined;
  for (const std::string& id : attributionNames(profile, true)) {  // a set: ascending by id
    if (!sdkSet.count(id)) continue;
    auto row = thirdPartyTable().find(id);
    if (row == thirdPartyTable().end()) continue;
    joined += (joined.empty() ? "" : ", ") + row->second.first;
  }
  return joined;
}

std::string orDefault(const std::string& names, const char* fallback) { return names.empty() ? fallback : names; }

std::string locationPhrase(const DetectedDataProfile& profile) {
  const bool precise = hasCategory(profile, {"precise_location"});
  const bool approximate = hasCategory(profile, {"approximate_location"});
  if (precise && approximate)
    return "location data, including precise (GPS-level) location when granted and approximate (city-level) location";
  if (precise) return "precise (GPS-level) location data when granted";
  if (approximate) return "approximate (city-level) location data";
  return "";
}

std::string trimmedIntro(std::string_view text) {
  const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
  while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
  return std::string(text);
}

std::string renderPolicyMarkdown(const DetectedDataProfile& profile, const Inputs& in, const PolicySectionFlags& f,
                                 const std::vector<ThirdPartyEntry>& processors) {
  const std::string& app = in.appName;
  std::string md;
  const auto line = [&md](const std::string& text) { md += text + "\n"; };
  line("# Privacy Policy for " + app);
  line("");
  line("**Effective Date:** " + in.effectiveDate);
  line("");
  line(trimmedIntro(in.introParagraph));
  line("");
  line("By using " + app + " you agree to the collection, use, and sharing of information as described in this policy.");
  line("");
  line("## 1. Information We Collect");
  line("");
  line("Some information is collected automatically by the app or by the third-party providers it relies on; other "
       "information you provide directly through your normal use of the app.");
  line("");
  const auto subsection = [&](bool on, const std::string& heading, const std::string& text) {
    if (!on) return;
    line("");
    line(heading);
    line("");
    line(text);
  };
  subsection(f.hasUserProvidedData, "### 1.1 Information You Provide",
             "When you sign in, create an account, or submit content, you may provide identifiers such as your name, "
             "email address, and profile image, as well as content you save or upload. We collect only what the "
             "feature you use needs.");
  subsection(f.hasAutomaticCollection, "### 1.2 Automatically Collected Information",
             "The app may collect your device model, operating-system version, app version, screen size, language, "
             "and anonymous usage events (such as screens visited and session length), as well as crash and "
             "diagnostic reports containing stack traces and the app's state at the time of a failure.");
  subsection(f.hasLocation, "### 1.3 Location Information",
             "The app requests permission to access " + locationPhrase(profile) +
                 ". Location is used only for features you trigger, and you can revoke the permission at any time in "
                 "your operating system's settings.");
  subsection(f.hasCameraOrPhotos, "### 1.4 Camera and Photos",
             "The app may access your camera and photo library so you can take or select pictures. Images are "
             "processed on your device unless you choose to upload or share them.");
  subsection(f.hasMicrophone, "### 1.5 Microphone",
             "The app may access your microphone for recording or voice features. Audio is processed on your device "
             "unless you choose to upload or share it.");
  subsection(f.hasContacts, "### 1.6 Contacts",
             "The app may access your contacts for address-book features. Contacts are read only when you invoke "
             "such a feature and are not transmitted unless that feature does so.");
  subsection(f.hasCalendar, "### 1.7 Calendar",
             "The app may read or modify your calendar to schedule, view, or update events. Calendar data stays on "
             "your device unless you share it.");
  subsection(f.hasHealth, "### 1.8 Health and Fitness",
             "The app may read or write health and fitness data. This data stays on your device through Apple Health "
             "/ Google Health unless a feature explicitly transmits it.");
  subsection(f.hasAdvertising, "### 1.9 Advertising Identifiers",
             "The app or its advertising partners may access advertising identifiers (IDFA on iOS, Android "
             "Advertising ID on Android) and basic interaction data to deliver, measure, and rate-limit ads. You can "
             "reset or disable these identifiers in your operating system's privacy settings.");
  subsection(f.hasLocalStorage, "### 1.10 Locally Stored Preferences",
             "Settings and similar state are stored on your device with the operating system's standard storage. "
             "They stay on your device and are removed when you uninstall the app.");

  line("");
  line("## 2. How We Use Your Information");
  line("");
  line("- To provide, maintain, and improve " + app + "'s features");
  if (f.hasCrashReporting) line("- To detect, prevent, and diagnose crashes and bugs");
  if (f.hasAnalytics) line("- To understand how the app is used so we can improve it");
  if (f.hasAdvertising) line("- To deliver, measure, and rate-limit advertisements");
  if (f.hasAuthentication) line("- To authenticate you and protect your account");
  if (f.hasPush) line("- To send notifications you have opted in to receive");
  if (f.hasPurchases) line("- To process in-app purchases through your platform's app store");

  line("");
  line("## 3. Legal Basis for Processing");
  line("");
  line("We process information on the basis of your consent where required, our legitimate interests (such as "
       "improving the app and preventing fraud), and the performance of a contract with you. You can withdraw consent "
       "at any time by changing the relevant permission in your operating system or by uninstalling the app.");
  line("");
  line("## 4. Sharing Your Information");
  line("");
  line("We share information only with the service providers listed below, each of which handles it under its own "
       "privacy policy.");
  line("");
  if (processors.empty()) {
    line("The app does not currently transmit personal data to any third-party processor.");
  } else {
    for (const ThirdPartyEntry& entry : processors)
      line("- **" + entry.displayName + "** \u2014 [Privacy Policy](" + entry.privacyUrl + ")");
  }
  line("");
  line("We do not sell your personal information to any third party.");
  line("");
  if (!profile.unknownSdks.empty()) {
    std::string ids;
    for (const std::string& id : profile.unknownSdks) ids += (ids.empty() ? "`" : ", `") + id + "`";
    line("> **Note for the developer:** the following SDKs were found among the project's dependencies but could not "
         "be classified; check each one's privacy practices and add it to the list above before publishing: " +
         ids + ".");
    line("");
  }
  const auto section = [&](bool on, const std::string& heading, const std::string& text) {
    if (!on) return;
    line(heading);
    line("");
    line(text);
  };
  section(f.hasAdvertising, "## 5. Advertising and Tracking",
          "The app displays advertisements served by " +
              orDefault(displayNames(profile, kAdvertising), "third-party ad networks") +
              ". These partners may use device identifiers, coarse location (when permitted), and interaction data to "
              "personalise ads and measure their performance. You can reset or disable advertising identifiers in "
              "your operating system's settings: on iOS under **Settings \u2192 Privacy & Security \u2192 Tracking**, "
              "on Android under **Settings \u2192 Privacy \u2192 Ads**.");
  section(f.hasAnalytics, "## 6. Analytics",
          "The app uses " + orDefault(displayNames(profile, kAnalytics), "analytics services") +
              " to understand how the app is used. These providers receive anonymous usage events, screen views, "
              "session length, device and operating-system information, and the app version; we use this to "
              "prioritise improvements, not to identify you.");
  section(f.hasCrashReporting, "## 7. Crash Reporting",
          "When the app crashes or encounters an unexpected error, a crash report is sent to " +
              orDefault(displayNames(profile, kCrashReporting), "our crash reporting provider") +
              ". Reports contain the device state, operating-system version, app version, the stack trace, and "
              "recent breadcrumb events; fragments of personal content may occasionally appear in stack traces by "
              "accident.");
  section(f.hasAuthentication, "## 8. Authentication",
          "Sign-in is handled by " +
              orDefault(displayNames(profile, kAuthentication), "third-party authentication providers") +
              ". We receive only the fields the relevant provider exposes for the sign-in scope you grant (typically "
              "a user identifier, your email address, and your display name).");
  section(f.hasPush, "## 9. Push Notifications",
          "The app sends notifications only with your permission. You can disable them at any time in your "
          "operating system's settings without affecting other features.");
  section(f.hasPurchases, "## 10. In-App Purchases",
          "Purchases are processed entirely by the Apple App Store or Google Play. We never receive your payment card "
          "details, only a confirmation of the purchase.");
  line("");
  line("## 11. Data Retention");
  line("");
  line("We keep information only as long as needed for the purposes described in this policy. Data stored on your "
       "device is removed when you uninstall the app; data held by our providers follows each provider's retention "
       "policy.");
  line("");
  line("## 12. Your Rights");
  line("");
  line("Depending on where you live, you may have the right to access, correct, delete, or restrict the processing of "
       "your information, to object to processing, to data portability, and to withdraw consent. To exercise these "
       "rights, use the contact address in Section 17.");
  line("");
  line("## 13. Children's Privacy");
  line("");
  line(app + " is not directed to children under 13 (or the equivalent minimum age in your jurisdiction). We do not "
             "knowingly collect personal information from children; if you believe a child has provided us with "
             "personal information, contact us and we will remove it.");
  line("");
  line("## 14. Data Security");
  line("");
  line("Information is encrypted in transit with TLS, and credentials are kept in the operating system's secure key "
       "store (the iOS Keychain and the Android Keystore). No system is perfectly secure, however.");
  line("");
  line("## 15. International Data Transfers");
  line("");
  line("The providers listed in Section 4 operate globally, so your information may be processed outside your "
       "country. Each provider is responsible for making such transfers lawfully.");
  line("");
  line("## 16. Changes to This Policy");
  line("");
  line("We may update this policy from time to time. Material changes will be indicated by a new Effective Date and, "
       "where appropriate, a notice in the app. Continued use of the app after a change means you accept it.");
  line("");
  line("## 17. Contact Us");
  line("");
  if (!in.developerName.empty()) line("**" + in.developerName + "**");
  if (!in.contactEmail.empty()) line("Email: [" + in.contactEmail + "](mailto:" + in.contactEmail + ")");
  return md;
}

}  // namespace

const std::set<std::string>& supportedLocales() {
  static const std::set<std::string> locales{"en", "en-US", "en-GB", "en-AU", "en-CA", "en-IE", "en-NZ", "en-ZA"};
  return locales;
}

bool isSupportedLocale(std::string_view locale) { return supportedLocales().count(std::string(locale)) > 0; }

const std::set<std::string>& localStorageSdks() { return kLocalStorage; }

const std::map<std::string, std::pair<std::string, std::string>>& thirdPartyTable() {
  static const std::map<std::string, std::pair<std::string, std::string>> table = [] {
    std::map<std::string, std::pair<std::string, std::string>> rows;
    const nlohmann::json document = nlohmann::json::parse(kThirdPartiesDocument, nullptr, false);
    if (!document.is_object()) return rows;
    for (const auto& [id, row] : document.items()) {
      if (id.starts_with("_")) continue;
      if (!row.is_object() || !row.contains("display_name") || !row["display_name"].is_string() ||
          !row.contains("privacy_url") || !row["privacy_url"].is_string())
        throw std::logic_error("third_parties_table row '" + id + "' malformed");
      rows[id] = {row["display_name"].get<std::string>(), row["privacy_url"].get<std::string>()};
    }
    return rows;
  }();
  return table;
}

PolicySectionFlags sectionFlags(const DetectedDataProfile& profile) {
  const std::set<std::string> names = attributionNames(profile, false);
  PolicySectionFlags f;
  f.hasUserProvidedData = hits(kAuthentication, names) || hasCategory(profile, {"other_user_generated_content", "files_and_docs"});
  f.hasAutomaticCollection = hasCategory(profile, {"device_id", "app_diagnostics", "app_interactions"});
  f.hasLocation = hasCategory(profile, {"precise_location", "approximate_location"});
  f.hasCameraOrPhotos = hasCategory(profile, {"photos", "videos"});
  f.hasMicrophone = hasCategory(profile, {"voice_or_sound_recordings"});
  f.hasContacts = hasCategory(profile, {"contacts"});
  f.hasCalendar = hasCategory(profile, {"calendar_events"});
  f.hasHealth = hasCategory(profile, {"health_and_fitness"});
  f.hasAdvertising = hits(kAdvertising, names);
  f.hasAnalytics = hits(kAnalytics, names);
  f.hasCrashReporting = hasCategory(profile, {"crash_logs"}) || hits(kCrashReporting, names);
  f.hasAuthentication = hits(kAuthentication, names);
  f.hasPush = hits(kPush, names);
  f.hasPurchases = hasCategory(profile, {"purchase_history", "user_payment_info"});
  const std::set<std::string> localOnly(profile.localOnlySdks.begin(), profile.localOnlySdks.end());
  f.hasLocalStorage = hits(kLocalStorage, localOnly) || hits(kLocalStorage, names);
  return f;
}

std::vector<ThirdPartyEntry> thirdParties(const DetectedDataProfile& profile) {
  std::vector<ThirdPartyEntry> entries;
  for (const std::string& id : attributionNames(profile, true)) {
    auto row = thirdPartyTable().find(id);
    if (row != thirdPartyTable().end()) entries.push_back({id, row->second.first, row->second.second});
  }
  std::stable_sort(entries.begin(), entries.end(),
                   [](const ThirdPartyEntry& a, const ThirdPartyEntry& b) { return a.displayName < b.displayName; });
  return entries;
}

std::vector<std::string> sections(const PolicySectionFlags& f) {
  std::vector<std::string> titles{"Information We Collect", "How We Use Your Information"};
  const std::vector<std::pair<bool, std::vector<const char*>>> optional{
      {f.hasUserProvidedData, {"Information You Provide"}},
      {f.hasAutomaticCollection, {"Automatically Collected Information"}},
      {f.hasLocation, {"Location"}},
      {f.hasCameraOrPhotos, {"Camera and Photos"}},
      {f.hasMicrophone, {"Microphone"}},
      {f.hasContacts, {"Contacts"}},
      {f.hasCalendar, {"Calendar"}},
      {f.hasHealth, {"Health and Fitness"}},
      {f.hasAdvertising, {"Advertising Identifiers", "Advertising and Tracking"}},
      {f.hasAnalytics, {"Analytics"}},
      {f.hasCrashReporting, {"Crash Reporting"}},
      {f.hasAuthentication, {"Authentication"}},
      {f.hasPush, {"Push Notifications"}},
      {f.hasPurchases, {"In-App Purchases"}},
      {f.hasLocalStorage, {"Local Preferences Storage"}}};
  for (const auto& [on, names] : optional)
    if (on) titles.insert(titles.end(), names.begin(), names.end());
  for (const char* title : {"Legal Basis for Processing", "Sharing Your Information", "Data Retention", "Your Rights",
                            "Children's Privacy", "Data Security", "International Data Transfers",
                            "Changes to This Policy", "Contact Us"})
    titles.emplace_back(title);
  return titles;
}

std::string effectiveDateString(std::chrono::system_clock::time_point date) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(date);
  std::tm local{};
  ::localtime_r(&seconds, &local);
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
  return buffer;
}

std::string collapseBlankLines(std::string_view text) {
  std::vector<std::string_view> kept;
  bool previousBlank = false;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find('\n', start);
    const std::string_view lineText = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    const bool blank = lineText.find_first_not_of(" \t") == std::string_view::npos;
    if (!blank || !previousBlank) kept.push_back(lineText);
    previousBlank = blank;
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  const bool endedWithLineFeed = !text.empty() && text.back() == '\n';
  if (endedWithLineFeed && !kept.empty() && kept.back().empty()) kept.pop_back();
  std::string out;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (i) out += '\n';
    out += kept[i];
  }
  if (endedWithLineFeed) out += '\n';
  return out;
}

PrivacyPolicyGenerateResult generateFromProfile(const DetectedDataProfile& profile, const Inputs& inputs) {
  if (!profile.parseFailures.empty()) {
    std::string failures;
    for (const std::string& failure : profile.parseFailures) failures += (failures.empty() ? "" : ", ") + failure;
    throw PrivacyGeneratorError("SDK detection could not read: " + failures +
                                " \u2014 fix the file(s) so the policy reflects the app's real SDKs, then generate again");
  }
  PrivacyPolicyGenerateResult result;
  result.flags = sectionFlags(profile);
  result.thirdParties = thirdParties(profile);
  result.markdown = collapseBlankLines(renderPolicyMarkdown(profile, inputs, result.flags, result.thirdParties));
  result.locale = inputs.locale;
  result.appName = inputs.appName;
  result.bytes = static_cast<std::int64_t>(result.markdown.size());
  result.sections = sections(result.flags);
  result.unknownSdks = profile.unknownSdks;
  result.profile = profile;
  return result;
}

PrivacyPolicyGenerateResult generate(const std::filesystem::path& projectFolder, const Inputs& inputs,
                                     const SDKDetectorFunction& detector) {
  if (!isSupportedLocale(inputs.locale))
    throw PrivacyGeneratorError("locale '" + inputs.locale +
                                "' is not supported by the deterministic generator (v1 = English only); use the "
                                "skill-driven path");
  return generateFromProfile(detector(projectFolder, inputs.appId, std::chrono::system_clock::now()), inputs);
}

}  // namespace tw::PrivacyPolicyGenerator
