// The checks of the iOS bootstrap audit, each over the project's files; none of them fails.
#include <algorithm>
#include <charconv>
#include <cmath>

#include "TWCore/JSONValue.hpp"
#include "TWCore/Localization.hpp"
#include "TWCore/Regex.hpp"
#include "TWDomain/Appfile.hpp"
#include "TWDomain/DeployChecks/PlistText.hpp"
#include "TWDomain/Guides/IosAuditSupport.hpp"
#include "TWDomain/ProjectReader.hpp"
#include "TWDomain/ProjectText.hpp"
#include "TWDomain/XcodeBuildSettings.hpp"

namespace tw::IosBootstrapAudit {

namespace {

constexpr std::size_t kAuditWalkMaxEntries = 200'000;
constexpr int kAuditWalkMaxDepth = 64;

std::optional<Regex::Match> auditSearch(const Regex& pattern, std::string_view text) {
  try {
    return pattern.search(text);
  } catch (const RegexLimitError&) {
    return std::nullopt;
  }
}

std::string numberText(double value) {
  char buffer[64];
  if (value == std::floor(value) && std::fabs(value) < 1e15) {
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 1);
    return std::string(buffer, end);
  }
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, end);
}

const char* const kPlistKeyFix = "Add `<key>{}</key><string><describe why your app uses this></string>` to ios/Runner/Info.plist.";

}  // namespace

std::string filled(const char* english, std::initializer_list<std::string> values) {
  std::string text = localized(english);
  std::size_t at = 0;
  for (const std::string& value : values) {
    at = text.find("{}", at);
    if (at == std::string::npos) break;
    text.replace(at, 2, value);
    at += value.size();
  }
  return text;
}

std::optional<std::string> readAuditText(const fs::path& file) { return ProjectText::readText(file); }

bool plistHasKey(const std::string& text, std::string_view key) {
  const Regex pattern("<key>\\s*" + PlistText::escapedKey(key) + "\\s*</key>");
  return auditSearch(pattern, text).has_value();
}

Finding skillFinding(Category category, Severity severity, std::string title, std::string evidence, const char* skill) {
  return {category, severity, std::move(title), std::move(evidence), std::string(skill), std::nullopt};
}

Finding manualFinding(Category category, Severity severity, std::string title, std::string evidence, std::string fix) {
  return {category, severity, std::move(title), std::move(evidence), std::nullopt, std::move(fix)};
}

void walkAuditFiles(const fs::path& folder, const std::function<bool(const fs::path&)>& visit) {
  std::error_code ec;
  std::size_t seen = 0;
  fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
  for (fs::recursive_directory_iterator end; !ec && it != end && seen < kAuditWalkMaxEntries; it.increment(ec), ++seen) {
    if (it.depth() >= kAuditWalkMaxDepth) it.disable_recursion_pending();
    if (!it->is_regular_file(ec) || it->is_symlink(ec)) continue;
    if (!visit(it->path())) return;
  }
}

Findings checkProject(const Path& project, const std::optional<std::string>& bundleId) {
  const fs::path pbxproj = project / "ios/Runner.xcodeproj/project.pbxproj";
  const std::optional<std::string> text = readAuditText(pbxproj);
  if (!text)
    return {manualFinding(Category::project, Severity::blocker, filled("ios/Runner.xcodeproj/project.pbxproj is missing", {}),
                          pbxproj.string(),
                          filled("Run `flutter create --platforms=ios .` to scaffold the iOS Xcode project.", {}))};
  Findings findings;
  if (!bundleId) {
    findings.push_back(manualFinding(Category::project, Severity::blocker, filled("iOS bundle ID is unreadable from pbxproj", {}),
                                     pbxproj.string() + ": PRODUCT_BUNDLE_IDENTIFIER not found",
                                     filled("Open ios/Runner.xcworkspace in Xcode \u2192 Signing & Capabilities \u2192 set "
                                            "Bundle Identifier.",
                                            {})));
  } else if (bundleId->starts_with("com.example.")) {
    findings.push_back(manualFinding(
        Category::project, Severity::blocker, filled("iOS bundle ID is still the flutter-create default ({})", {*bundleId}),
        pbxproj.string() + ": PRODUCT_BUNDLE_IDENTIFIER = " + *bundleId,
        filled("Pick a reverse-DNS bundle ID like com.<your-domain>.<app> in Xcode \u2192 Signing & Capabilities. Apple "
               "rejects com.example.* on registration.",
               {})));
  }
  static const Regex target(R"(IPHONEOS_DEPLOYMENT_TARGET\s*=\s*([0-9]+(?:\.[0-9]+)?))");
  // The Runner target's own value as a release build sees it; the first in the file only when the
  // target cannot be told apart (a project-wide 11.0 does not hold a target that says 12.0).
  std::string setting = "IPHONEOS_DEPLOYMENT_TARGET = ";
  if (auto runner = XcodeBuildSettings::runnerSetting(project, "IPHONEOS_DEPLOYMENT_TARGET"); runner.isResolved())
    setting += runner.text;
  else
    setting = *text;
  std::optional<double> value;
  if (const auto match = auditSearch(target, setting)) {
    const std::string_view digits = *match->group(setting, 1);
    double parsed = 0;
    if (std::from_chars(digits.data(), digits.data() + digits.size(), parsed).ec == std::errc()) value = parsed;
  }
  const std::string floor = numberText(12.0);
  if (!value) {
    findings.push_back(manualFinding(Category::project, Severity::polish, filled("IPHONEOS_DEPLOYMENT_TARGET could not be read", {}),
                                     pbxproj.string(),
                                     filled("Open the Runner target in Xcode and verify the deployment target is \u2265 12.0.", {})));
  } else if (*value < 12.0) {
    const std::string shown = numberText(*value);
    findings.push_back(manualFinding(
        Category::project, Severity::blocker, filled("IPHONEOS_DEPLOYMENT_TARGET={} is below Flutter's {} floor", {shown, floor}),
        pbxproj.string() + ": IPHONEOS_DEPLOYMENT_TARGET = " + shown,
        filled("Raise IPHONEOS_DEPLOYMENT_TARGET to {} or higher in Xcode \u2192 Runner target \u2192 General.", {floor})));
  }
  return findings;
}

Findings checkFirebase(const Path& project, const std::optional<std::string>& bundleId) {
  constexpr const char* skill = "/kel-firebase-analytics";
  Findings findings;
  // A flavoured app has one configuration per flavor, each for its own bundle id: one that
  // matches the project's is enough; else the first that differs is reported.
  const std::vector<fs::path> plists = ProjectReader::iosFirebaseConfigs(project);
  std::vector<std::string> texts;
  for (const fs::path& plist : plists)
    if (auto text = readAuditText(plist)) texts.push_back(*text);
  if (texts.empty()) {
    const fs::path plist = project / "ios/Runner/GoogleService-Info.plist";
    findings.push_back(skillFinding(Category::firebase, Severity::blocker,
                                    filled("ios/Runner/GoogleService-Info.plist is missing", {}), plist.string(), skill));
  } else if (bundleId && !bundleId->empty()) {
    static const Regex bundle(R"(<key>\s*BUNDLE_ID\s*</key>\s*<string>([^<]*)</string>)");
    std::optional<std::pair<fs::path, std::string>> mismatch;
    bool matched = false;
    for (std::size_t i = 0; i < texts.size() && !matched; ++i) {
      const auto match = auditSearch(bundle, texts[i]);
      const std::string value = match ? std::string(*match->group(texts[i], 1)) : std::string();
      if (value.empty() || value == *bundleId) matched = true;
      else if (!mismatch) mismatch = {plists[i], value};
    }
    if (!matched && mismatch)
      findings.push_back(skillFinding(Category::firebase, Severity::blocker,
                                      filled("GoogleService-Info.plist BUNDLE_ID does not match the project's bundle ID", {}),
                                      mismatch->first.string() + ": BUNDLE_ID='" + mismatch->second + "' vs pbxproj='" +
                                          *bundleId + "'",
                                      skill));
  }
  const fs::path options = project / "lib/firebase_options.dart";
  if (const std::optional<std::string> text = readAuditText(options); !text) {
    findings.push_back(skillFinding(Category::firebase, Severity::important, filled("lib/firebase_options.dart is missing", {}),
                                    options.string(), skill));
  } else {
    static const Regex iosBlock(R"(static\s+const\s+FirebaseOptions\s+ios\b)");
    if (!auditSearch(iosBlock, *text))
      findings.push_back(skillFinding(Category::firebase, Severity::important, filled("firebase_options.dart has no iOS block", {}),
                                      options.string() + ": no `static const FirebaseOptions ios` declaration", skill));
  }
  return findings;
}

std::set<std::string> detectAdFormats(const Path& folder) {
  static const std::vector<std::pair<std::string, Regex>> patterns = [] {
    std::vector<std::pair<std::string, Regex>> built;
    built.emplace_back("banner", Regex(R"(\bBannerAd\s*\()"));
    built.emplace_back("interstitial", Regex(R"(\bInterstitialAd\.load\b)"));
    built.emplace_back("rewarded", Regex(R"(\bRewardedAd\.load\b)"));
    built.emplace_back("rewarded_interstitial", Regex(R"(\bRewardedInterstitialAd\.load\b)"));
    built.emplace_back("app_open", Regex(R"(\bAppOpenAd\.load\b)"));
    built.emplace_back("native", Regex(R"(\b(?:NativeAd\s*\(|NativeAdWidget\s*\())"));
    return built;
  }();
  std::set<std::string> found;
  if (!ProjectText::isDirectory(folder)) return found;
  walkAuditFiles(folder, [&](const fs::path& file) {
    if (file.extension() != ".dart") return true;
    const std::optional<std::string> text = readAuditText(file);
    if (!text) return true;
    for (const auto& [format, pattern] : patterns)
      if (!found.count(format) && auditSearch(pattern, *text)) found.insert(format);
    return found.size() < patterns.size();
  });
  return found;
}

Findings checkAdmob(const Path& project) {
  constexpr const char* skill = "/kel-flutter-admob-ios";
  const fs::path plist = XcodeBuildSettings::runnerInfoPlist(project);
  const std::optional<std::string> text = readAuditText(plist);
  if (!text)
    return {skillFinding(Category::admob, Severity::blocker, filled("ios/Runner/Info.plist is missing", {}), plist.string(), skill)};
  Findings findings;
  if (!plistHasKey(*text, "GADApplicationIdentifier"))
    findings.push_back(skillFinding(Category::admob, Severity::blocker, filled("GADApplicationIdentifier is missing from Info.plist", {}),
                                    plist.string() + ": key not present", skill));
  if (!plistHasKey(*text, "NSUserTrackingUsageDescription"))
    findings.push_back(skillFinding(Category::admob, Severity::blocker,
                                    filled("NSUserTrackingUsageDescription is missing from Info.plist", {}),
                                    plist.string() + ": key not present", skill));
  if (!PlistText::arrayBody(*text, "SKAdNetworkItems", "cstr6suwn9.skadnetwork"))
    findings.push_back(skillFinding(Category::admob, Severity::important,
                                    filled("SKAdNetworkItems is missing Google's identifier ({})", {"cstr6suwn9.skadnetwork"}),
                                    plist.string(), skill));
  if (!PlistText::boolValue(*text, "ITSAppUsesNonExemptEncryption"))
    findings.push_back(manualFinding(Category::admob, Severity::polish, filled("ITSAppUsesNonExemptEncryption is not declared", {}),
                                     plist.string(),
                                     filled("Add `<key>ITSAppUsesNonExemptEncryption</key><false/>` to ios/Runner/Info.plist "
                                            "to skip the per-version encryption export form.",
                                            {})));
  const fs::path lib = project / "lib";
  if (!ProjectReader::dartUsesIosAds(lib)) {
    std::string formats;
    for (const std::string& format : detectAdFormats(lib)) formats += (formats.empty() ? "" : ", ") + format;
    if (formats.empty()) formats = localized("no formats detected");
    findings.push_back(skillFinding(Category::admob, Severity::important,
                                    filled("Dart code has no Platform.isIOS branch for ad unit IDs ({})", {formats}),
                                    lib.string() + ": searched .dart files", skill));
  }
  return findings;
}

namespace {

// The variable an Appfile field takes its value from, when a line sets it from the environment.
std::optional<std::string> environmentField(const std::string& appfile, std::string_view field) {
  std::size_t start = 0;
  while (start <= appfile.size()) {
    std::size_t end = appfile.find('\n', start);
    if (end == std::string::npos) end = appfile.size();
    if (auto line = Appfile::environmentLine(std::string_view(appfile).substr(start, end - start)); line && line->first == field)
      return line->second;
    start = end + 1;
  }
  return std::nullopt;
}

}  // namespace

Findings checkSigning(const Path& project, const std::optional<std::string>& bundleId) {
  constexpr const char* skill = "/kel-flutter-ios-signing";
  Findings findings;
  const fs::path appfile = project / "ios/fastlane/Appfile";
  std::optional<std::string> appfileIdentifier;
  if (const std::optional<std::string> text = readAuditText(appfile); !text) {
    findings.push_back(skillFinding(Category::signing, Severity::blocker, filled("ios/fastlane/Appfile is missing", {}),
                                    appfile.string(), skill));
  } else {
    std::string missing, fromEnvironment;
    for (const char* field : {"app_identifier", "apple_id", "team_id", "itc_team_id"}) {
      const Regex pattern(std::string("^\\s*") + field + "\\s*\\(?\\s*['\"]", Regex::Options{.multiline = true});
      if (auditSearch(pattern, *text)) continue;
      // `apple_id(ENV["APPLE_ID"])` is set, by whoever runs fastlane.
      if (auto variable = environmentField(*text, field)) {
        fromEnvironment += (fromEnvironment.empty() ? "" : ", ") + std::string(field) + " (" + *variable + ")";
        continue;
      }
      missing += (missing.empty() ? "" : ", ") + std::string(field);
    }
    if (!fromEnvironment.empty())
      findings.push_back(manualFinding(Category::signing, Severity::polish,
                                       filled("ios/fastlane/Appfile takes {} from the environment", {fromEnvironment}),
                                       appfile.string(),
                                       filled("Set these variables wherever fastlane runs.", {})));
    if (!missing.empty()) {
      findings.push_back(skillFinding(Category::signing, Severity::blocker,
                                      filled("ios/fastlane/Appfile is missing fields: {}", {missing}), appfile.string(), skill));
    } else {
      static const Regex identifier(R"(app_identifier\s*\(?\s*['"]([^'"]+)['"])");
      if (const auto match = auditSearch(identifier, *text)) appfileIdentifier = std::string(*match->group(*text, 1));
    }
  }
  const fs::path fastfile = project / "ios/fastlane/Fastfile";
  if (const std::optional<std::string> text = readAuditText(fastfile); !text) {
    findings.push_back(skillFinding(Category::signing, Severity::blocker, filled("ios/fastlane/Fastfile is missing", {}),
                                    fastfile.string(), skill));
  } else {
    std::string missing;
    for (const char* lane : {"ios_testflight", "ios_app_store"}) {
      const Regex pattern(std::string("\\blane\\s*:\\s*") + lane + "\\b");
      if (!auditSearch(pattern, *text)) missing += (missing.empty() ? "" : ", ") + std::string(lane);
    }
    if (!missing.empty())
      findings.push_back(skillFinding(Category::signing, Severity::important,
                                      filled("Fastfile is missing required lanes: {}", {missing}), fastfile.string(), skill));
  }
  const fs::path gemfile = project / "ios/Gemfile";
  const std::optional<std::string> gems = readAuditText(gemfile);
  if (!gems || gems->find("gem \"fastlane\"") == std::string::npos)
    findings.push_back(skillFinding(Category::signing, Severity::important, filled("ios/Gemfile is missing `gem \"fastlane\"`", {}),
                                    gemfile.string(), skill));
  if (bundleId && !bundleId->empty() && appfileIdentifier && !appfileIdentifier->empty() && *appfileIdentifier != *bundleId)
    findings.push_back(skillFinding(Category::signing, Severity::blocker,
                                    filled("Appfile app_identifier does not match pbxproj bundle ID", {}),
                                    "pbxproj='" + *bundleId + "' vs Appfile='" + *appfileIdentifier + "'", skill));
  return findings;
}

Findings checkPermissions(const Path& project) {
  static const std::map<std::string, std::string> usageKeys{
      {"CAMERA", "NSCameraUsageDescription"},
      {"RECORD_AUDIO", "NSMicrophoneUsageDescription"},
      {"ACCESS_FINE_LOCATION", "NSLocationWhenInUseUsageDescription"},
      {"ACCESS_COARSE_LOCATION", "NSLocationWhenInUseUsageDescription"},
      {"ACCESS_BACKGROUND_LOCATION", "NSLocationAlwaysAndWhenInUseUsageDescription"},
      {"READ_CONTACTS", "NSContactsUsageDescription"},
      {"WRITE_CONTACTS", "NSContactsUsageDescription"},
      {"READ_CALENDAR", "NSCalendarsUsageDescription"},
      {"WRITE_CALENDAR", "NSCalendarsUsageDescription"},
      {"READ_EXTERNAL_STORAGE", "NSPhotoLibraryUsageDescription"},
      {"READ_MEDIA_IMAGES", "NSPhotoLibraryUsageDescription"},
      {"WRITE_EXTERNAL_STORAGE", "NSPhotoLibraryAddUsageDescription"},
      {"BLUETOOTH", "NSBluetoothAlwaysUsageDescription"},
      {"BLUETOOTH_CONNECT", "NSBluetoothAlwaysUsageDescription"},
      {"BLUETOOTH_SCAN", "NSBluetoothAlwaysUsageDescription"},
      {"BODY_SENSORS", "NSMotionUsageDescription"},
      {"ACTIVITY_RECOGNITION", "NSMotionUsageDescription"}};
  const std::optional<std::string> manifest = readAuditText(project / "android/app/src/main/AndroidManifest.xml");
  const std::optional<std::string> plist = readAuditText(XcodeBuildSettings::runnerInfoPlist(project));
  if (!manifest || !plist) return {};
  static const Regex permission(R"re(<uses-permission[^>]+android:name\s*=\s*"android\.permission\.([A-Z0-9_]+)")re");
  std::vector<std::string> permissions;
  try {
    for (const Regex::Match& match : permission.findAll(*manifest))
      if (const auto name = match.group(*manifest, 1)) permissions.emplace_back(*name);
  } catch (const RegexLimitError&) {
  }
  Findings findings;
  std::set<std::string> handled;
  for (const std::string& name : permissions) {
    auto row = usageKeys.find(name);
    if (row == usageKeys.end() || !handled.insert(row->second).second) continue;
    if (plistHasKey(*plist, row->second)) continue;
    findings.push_back(manualFinding(
        Category::permissions, Severity::blocker, filled("Info.plist is missing {} (Android requests {})", {row->second, name}),
        filled("AndroidManifest declares android.permission.{}; Info.plist has no {} entry", {name, row->second}),
        filled(kPlistKeyFix, {row->second})));
  }
  return findings;
}

Findings checkPlugins(const Path& project, const std::set<std::string>& dependencies) {
  struct Requirement {
    const char* plugin;
    Severity severity;
    const char* place;
    const char* fix;
  };
  static const std::vector<std::pair<std::string, std::vector<std::string>>> pluginKeys{
      {"local_auth", {"NSFaceIDUsageDescription"}},
      {"health", {"NSHealthShareUsageDescription", "NSHealthUpdateUsageDescription"}},
      {"app_tracking_transparency", {"NSUserTrackingUsageDescription"}}};
  static const std::vector<Requirement> requirements{
      {"permission_handler", Severity::important, "ios/Podfile",
       "Add PERMISSION_* post_install flags for each permission used (without them the iOS permission dialog never "
       "appears)."},
      {"flutter_local_notifications", Severity::important, "ios/Runner/AppDelegate.swift",
       "Call FlutterLocalNotificationsPlugin.setPluginRegistrantCallback in didFinishLaunchingWithOptions."},
      {"firebase_messaging", Severity::blocker, "ios/Runner/Runner.entitlements",
       "Add aps-environment entitlement (development or production)."},
      {"in_app_purchase", Severity::blocker, "Xcode \u2192 Signing & Capabilities",
       "Enable the StoreKit capability for the Runner target."},
      {"sign_in_with_apple", Severity::blocker, "ios/Runner/Runner.entitlements",
       "Add the \"Sign in with Apple\" capability (com.apple.developer.applesignin)."},
      {"google_sign_in", Severity::blocker, "ios/Runner/Info.plist",
       "Add CFBundleURLTypes entry whose URL scheme is the REVERSED_CLIENT_ID from GoogleService-Info.plist."}};
  const std::string plist = readAuditText(XcodeBuildSettings::runnerInfoPlist(project)).value_or("");
  const std::optional<std::string> entitlements = readAuditText(project / "ios/Runner/Runner.entitlements");
  Findings findings;
  for (const auto& [plugin, keys] : pluginKeys) {
    if (!dependencies.count(plugin)) continue;
    for (const std::string& key : keys)
      if (!plistHasKey(plist, key))
        findings.push_back(manualFinding(Category::plugins, Severity::blocker,
                                         filled("Info.plist is missing {} (required by {})", {key, plugin}),
                                         filled("pubspec depends on {}; Info.plist has no {} entry", {plugin, key}),
                                         filled(kPlistKeyFix, {key})));
  }
  for (const Requirement& requirement : requirements) {
    const std::string plugin = requirement.plugin;
    if (!dependencies.count(plugin)) continue;
    bool configured = false;
    if (plugin == "firebase_messaging") configured = entitlements && entitlements->find("aps-environment") != std::string::npos;
    if (plugin == "sign_in_with_apple")
      configured = entitlements && entitlements->find("com.apple.developer.applesignin") != std::string::npos;
    if (plugin == "google_sign_in") configured = plist.find("CFBundleURLTypes") != std::string::npos;
    if (!configured)
      findings.push_back(manualFinding(Category::plugins, requirement.severity,
                                       filled("{}: iOS-specific configuration needed", {plugin}), requirement.place,
                                       localized(requirement.fix)));
  }
  return findings;
}

Findings checkIcons(const Path& project, const std::optional<JSONValue>& pubspec) {
  constexpr const char* skill = "/kel-app-store-assets";
  Findings findings;
  const fs::path contents = project / "ios/Runner/Assets.xcassets/AppIcon.appiconset/Contents.json";
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(contents, ec))) {
    findings.push_back(skillFinding(Category::icons, Severity::important, filled("iOS app icon set is missing Contents.json", {}),
                                    contents.string(), skill));
  } else {
    bool named = false;
    try {
      const JSONValue catalogue = JSONValue::parse(readAuditText(contents).value_or(""));
      if (const JSONValue* images = catalogue["images"]; images && images->arrayValue())
        for (const JSONValue& image : *images->arrayValue())
          if (const JSONValue* name = image["filename"]; name && name->stringPointer() && !name->stringPointer()->empty())
            named = true;
    } catch (const std::exception&) {
    }
    if (!named)
      findings.push_back(skillFinding(Category::icons, Severity::important,
                                      filled("iOS AppIcon.appiconset has no filenames declared", {}), contents.string(), skill));
  }
  const JSONValue* launcher = pubspec ? (*pubspec)["flutter_launcher_icons"] : nullptr;
  const JSONValue* ios = launcher && launcher->objectValue() ? (*launcher)["ios"] : nullptr;
  if (ios && ios->boolValue() == std::optional<bool>(false))
    findings.push_back(manualFinding(Category::icons, Severity::polish, filled("flutter_launcher_icons has ios=false", {}),
                                     "pubspec.yaml: flutter_launcher_icons.ios = false",
                                     filled("Set `ios: true` under flutter_launcher_icons in pubspec.yaml, then `dart run "
                                            "flutter_launcher_icons`.",
                                            {})));
  return findings;
}

Findings checkPush(const Path& project) {
  Findings findings;
  const fs::path entitlementsFile = project / "ios/Runner/Runner.entitlements";
  const std::optional<std::string> entitlements = readAuditText(entitlementsFile);
  if (!entitlements || entitlements->find("aps-environment") == std::string::npos)
    findings.push_back(manualFinding(Category::push, Severity::blocker,
                                     filled("Runner.entitlements has no aps-environment (firebase_messaging in use)", {}),
                                     entitlementsFile.string(),
                                     filled("Add the Push Notifications capability in Xcode \u2192 Signing & Capabilities "
                                            "(writes aps-environment to Runner.entitlements).",
                                            {})));
  const fs::path plistFile = XcodeBuildSettings::runnerInfoPlist(project);
  if (!PlistText::arrayBody(readAuditText(plistFile).value_or(""), "UIBackgroundModes", "remote-notification"))
    findings.push_back(manualFinding(Category::push, Severity::blocker,
                                     filled("UIBackgroundModes is missing remote-notification (firebase_messaging in use)", {}),
                                     plistFile.string(),
                                     filled("Add `remote-notification` to the UIBackgroundModes array in ios/Runner/Info.plist "
                                            "(or enable Background Modes \u2192 Remote notifications in Xcode).",
                                            {})));
  return findings;
}

Findings checkDeepLinks(const Path& project) {
  const std::optional<std::string> manifest = readAuditText(project / "android/app/src/main/AndroidManifest.xml");
  if (!manifest) return {};
  const fs::path plistFile = XcodeBuildSettings::runnerInfoPlist(project);
  const fs::path entitlementsFile = project / "ios/Runner/Runner.entitlements";
  const std::string plist = readAuditText(plistFile).value_or("");
  const std::string entitlements = readAuditText(entitlementsFile).value_or("");
  static const Regex customScheme(R"re(<data[^/>]+android:scheme\s*=\s*"(?!http))re");
  static const Regex appLinks(R"re(android:autoVerify\s*=\s*"true")re");
  Findings findings;
  if (auditSearch(customScheme, *manifest) && !plistHasKey(plist, "CFBundleURLTypes"))
    findings.push_back(manualFinding(Category::deepLinks, Severity::important,
                                     filled("Android declares a custom URL scheme but Info.plist has no CFBundleURLTypes", {}),
                                     plistFile.string(),
                                     filled("Add a CFBundleURLTypes entry to ios/Runner/Info.plist matching the Android scheme.", {})));
  if (auditSearch(appLinks, *manifest) && entitlements.find("com.apple.developer.associated-domains") == std::string::npos)
    findings.push_back(manualFinding(
        Category::deepLinks, Severity::important,
        filled("Android uses App Links (autoVerify=true) but Runner.entitlements has no associated-domains", {}),
        entitlementsFile.string(),
        filled("Add com.apple.developer.associated-domains = `applinks:<domain>` to Runner.entitlements, and host an "
               "apple-app-site-association file at https://<domain>/.well-known/apple-app-site-association.",
               {})));
  return findings;
}

Findings checkQuestionnaires(const Path& project) {
  std::error_code ec;
  const fs::path ios = project / "ios-answers.json";
  if (!fs::exists(project / "answers.json", ec) || fs::exists(ios, ec)) return {};
  return {skillFinding(Category::questionnaires, Severity::important,
                       filled("answers.json exists but ios-answers.json does not", {}), ios.string(),
                       "/kel-ios-appstore-questionnaires")};
}

Findings checkMetadata(const Path& project) {
  const std::vector<std::string> android = ProjectReader::metadataLocales(project / "android/fastlane/metadata/android");
  const std::vector<std::string> ios = ProjectReader::iosMetadataLocales(project);
  if (android.empty() || !ios.empty()) return {};
  return {skillFinding(Category::metadata, Severity::important, filled("ios/fastlane/metadata has no locale directories", {}),
                       filled("android/fastlane/metadata/android has {} locales; iOS side empty", {std::to_string(android.size())}),
                       "/kel-app-store-description")};
}

Findings checkScreenshots(const Path& project) {
  constexpr const char* skill = "/kel-app-store-assets";
  const fs::path folder = project / "ios/fastlane/screenshots";
  if (!ProjectText::isDirectory(folder))
    return {skillFinding(Category::screenshots, Severity::important, filled("ios/fastlane/screenshots/ does not exist", {}),
                         folder.string(), skill)};
  bool found = false;
  walkAuditFiles(folder, [&found](const fs::path& file) {
    std::string extension = file.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) { return std::tolower(c); });
    found = extension == ".png" || extension == ".jpg" || extension == ".jpeg";
    return !found;
  });
  if (found) return {};
  return {skillFinding(Category::screenshots, Severity::important,
                       filled("ios/fastlane/screenshots/ has no PNG or JPEG files", {}), folder.string(), skill)};
}

Findings checkPrivacy(const Path& project) {
  if (ProjectReader::privacyPolicyUrl(project)) return {};
  return {skillFinding(Category::privacy, Severity::blocker, filled("No privacy policy URL recorded in answers.json", {}),
                       "answers.json: publishing.privacy_policy_url missing", "/kel-flutter-privacy-policy")};
}

Findings checkReview(const Path&) {
  return {manualFinding(Category::review, Severity::polish,
                        filled("in_app_review is in pubspec \u2014 verify the App Store URL fallback is set for iOS users", {}),
                        "pubspec.yaml: in_app_review present",
                        filled("Confirm the appStoreUrl / equivalent parameter is set wherever in_app_review is invoked; "
                               "iOS users without the in-app prompt get redirected via this URL.",
                               {}))};
}

}  // namespace tw::IosBootstrapAudit
