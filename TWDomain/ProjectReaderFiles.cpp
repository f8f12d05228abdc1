// The single-file readers of a project and the shared pattern table.
#include <plist/plist.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "TWCore/TWConfig.hpp"
#include "TWDomain/Appfile.hpp"
#include "TWDomain/DomainText.hpp"
#include "TWDomain/GradleApplicationId.hpp"
#include "TWDomain/LocaleMap.hpp"
#include "TWIntegrations/GooglePlay/PlayState.hpp"
#include "TWDomain/ProjectReader.hpp"
#include "TWDomain/ProjectText.hpp"
#include "TWDomain/XcodeBuildSettings.hpp"
#include "TWDomain/YAMLDecoder.hpp"

namespace tw {

namespace fs = std::filesystem;

namespace {

Regex::Options lineOptions() {
  Regex::Options options;
  options.multiline = true;
  return options;
}

#define TW_PATTERN(name, text)                  \
  const Regex& ProjectReader::name() {          \
    static const Regex pattern(text);           \
    return pattern;                             \
  }
#define TW_LINE_PATTERN(name, text)                   \
  const Regex& ProjectReader::name() {                \
    static const Regex pattern(text, lineOptions());  \
    return pattern;                                   \
  }

}  // namespace

TW_LINE_PATTERN(applicationIdPattern, R"re(^\s*applicationId\s*=?\s*['"]([^'"]+)['"])re")
TW_LINE_PATTERN(pubspecVersionPattern, R"re(^version:\s*(\S+))re")
TW_PATTERN(releaseSigningPattern,
           R"re(signingConfigs\s*\{[\s\S]*?(?:\brelease\s*\{|(?:create|register|getByName)\s*\(\s*"release"\s*\)\s*\{)[\s\S]*?(keyAlias|keystoreProperties))re")
TW_PATTERN(buildSettingsPattern, R"re(buildSettings\s*=\s*\{([^}]*)\})re")
// Flavoured projects name one Info.plist per configuration: Runner/Info-$(CONFIGURATION).plist.
TW_PATTERN(runnerInfoPlistPattern, R"re(INFOPLIST_FILE\s*=\s*"?Runner/Info(?:-[^";/\s]+)?\.plist"?\s*;)re")
TW_PATTERN(bundleIdPattern, R"re(PRODUCT_BUNDLE_IDENTIFIER\s*=\s*([^\s;]+))re")
TW_PATTERN(developmentTeamPattern, R"re(DEVELOPMENT_TEAM\s*=\s*([A-Z0-9]{10}))re")
TW_PATTERN(codeSignStylePattern, R"re(CODE_SIGN_STYLE\s*=\s*(Automatic|Manual))re")
TW_PATTERN(provisioningProfilePattern, R"re(PROVISIONING_PROFILE_SPECIFIER\s*=\s*"?([^";\n]+)"?)re")
TW_PATTERN(admobManifestKeyPattern, R"re(android:name\s*=\s*"com\.google\.android\.gms\.ads\.APPLICATION_ID")re")
TW_PATTERN(admobManifestIdPattern,
           R"re(android:name\s*=\s*"com\.google\.android\.gms\.ads\.APPLICATION_ID"[^>]*android:value\s*=\s*"(ca-app-pub-[0-9]+~[0-9]+)")re")
TW_PATTERN(admobPlistKeyPattern, R"re(<key>\s*GADApplicationIdentifier\s*</key>)re")
TW_PATTERN(admobPlistIdPattern,
           R"re(<key>\s*GADApplicationIdentifier\s*</key>\s*<string>(ca-app-pub-[0-9]+~[0-9]+)</string>)re")
TW_PATTERN(iosPlatformCheckPattern, R"re(\bPlatform\.isIOS\b)re")
TW_PATTERN(androidPlatformCheckPattern,
           R"re(\bPlatform\.isAndroid\b|\bdefaultTargetPlatform\s*==\s*TargetPlatform\.android\b)re")
TW_PATTERN(adUnitIdPattern, R"re(ca-app-pub-[0-9]+/[0-9]+)re")
TW_LINE_PATTERN(lanePattern, R"re(^\s*lane\s+:(\w+))re")
TW_LINE_PATTERN(laneStartPattern, R"re(^\s*(?:private_)?lane\s+:)re")
TW_PATTERN(submitForReviewPattern, R"re(submit_for_review\s*:\s*true)re")
TW_LINE_PATTERN(androidFastfileVersionPattern, R"re(^\s*TOVRIK_FASTFILE_VERSION\s*=\s*(\d+))re")
TW_LINE_PATTERN(iosFastfileVersionPattern, R"re(^\s*TOVRIK_IOS_FASTFILE_VERSION\s*=\s*(\d+))re")

#undef TW_PATTERN
#undef TW_LINE_PATTERN

const std::set<std::string>& ProjectReader::firebasePackages() {
  static const std::set<std::string> packages = {"firebase_core",      "firebase_analytics", "firebase_crashlytics",
                                                 "firebase_auth",      "firebase_messaging", "cloud_firestore",
                                                 "firebase_storage"};
  return packages;
}

const std::set<std::string>& ProjectReader::admobPackages() {
  static const std::set<std::string> packages = {"google_mobile_ads"};
  return packages;
}

const std::set<std::string>& ProjectReader::livePlayStatuses() {
  static const std::set<std::string> statuses = {"inProgress", "completed", "halted"};
  return statuses;
}

const std::set<std::string>& ProjectReader::nonLocaleMetadataFolders() {
  static const std::set<std::string> folders = {"review_information", "trade_representative_contact_information"};
  return folders;
}

std::optional<Regex::Match> ProjectReader::firstMatch(const Regex& pattern, std::string_view text,
                                                      std::size_t offset) {
  try {
    return pattern.search(text, offset);
  } catch (const RegexLimitError&) {
    return std::nullopt;
  }
}

std::optional<std::string> ProjectReader::firstCapture(const Regex& pattern, std::string_view text,
                                                       std::size_t group) {
  auto match = firstMatch(pattern, text);
  if (!match) return std::nullopt;
  auto captured = match->group(text, group);
  if (!captured) return std::nullopt;
  return std::string(*captured);
}

std::vector<std::string> ProjectReader::allCaptures(std::string_view text, std::size_t group, const Regex& pattern) {
  std::vector<std::string> out;
  std::vector<Regex::Match> matches;
  try {
    matches = pattern.findAll(text);
  } catch (const RegexLimitError&) {
    return out;
  }
  for (const auto& match : matches)
    if (group < match.groups.size())
      if (auto captured = match.group(text, group)) out.emplace_back(*captured);
  return out;
}

// ---- Pubspec ----

std::optional<ProjectReader::PubspecInfo> ProjectReader::readPubspec(const Path& project) {
  auto text = ProjectText::readText(project / "pubspec.yaml");
  if (!text || text->empty()) return std::nullopt;
  std::optional<JSONValue> document;
  try {
    document = YAMLDecoder::decode(*text);
  } catch (const YAMLError&) {
    return std::nullopt;
  }
  if (!document) return std::nullopt;
  PubspecInfo info;
  if (document->objectValue()) {
    if (const JSONValue* name = (*document)["name"]) info.name = name->stringValue();
    if (const JSONValue* description = (*document)["description"]) info.description = description->stringValue();
    if (const JSONValue* dependencies = (*document)["dependencies"])
      if (const auto* object = dependencies->objectValue())
        for (const auto& [key, value] : *object) info.dependencyNames.insert(key);
  }
  return info;
}

ProjectReader::PubspecVersion ProjectReader::pubspecVersion(const Path& project) {
  std::string text = ProjectText::readText(project / "pubspec.yaml").value_or("");
  auto captured = firstCapture(pubspecVersionPattern(), text);
  if (!captured) return {};
  std::string version = DomainText::trimWhitespace(*captured);
  if (version.size() >= 2 && ((version.front() == '"' && version.back() == '"') ||
                              (version.front() == '\'' && version.back() == '\'')))
    version = version.substr(1, version.size() - 2);
  PubspecVersion result;
  result.versionLocal = version;
  if (auto plus = version.find('+'); plus != std::string::npos) {
    result.versionName = version.substr(0, plus);
    result.buildNumber = DomainText::parseInteger(std::string_view(version).substr(plus + 1)).value_or(0);
  } else {
    result.versionName = version;
  }
  return result;
}

// ---- Android ----

std::optional<std::string> ProjectReader::androidApplicationId(const Path& project) {
  return GradleApplicationId::read(project).id;
}

std::pair<std::optional<std::string>, std::optional<std::string>> ProjectReader::admobAppIds(const Path& project) {
  std::optional<std::string> android, ios;
  if (auto manifest = ProjectText::readText(project / "android/app/src/main/AndroidManifest.xml"))
    android = firstCapture(admobManifestIdPattern(), *manifest);
  if (auto plist = ProjectText::readText(XcodeBuildSettings::runnerInfoPlist(project)))
    ios = firstCapture(admobPlistIdPattern(), *plist);
  return {android, ios};
}

// ---- iOS ----

namespace {

std::string stripQuotes(std::string text) {
  std::size_t start = text.find_first_not_of('"');
  if (start == std::string::npos) return {};
  std::size_t end = text.find_last_not_of('"');
  return text.substr(start, end - start + 1);
}

struct PlistDeleter {
  void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};

bool isVariableReference(const std::string& text) {
  std::string trimmed = DomainText::trimWhitespace(text);
  return DomainText::startsWith(trimmed, "$(") || DomainText::startsWith(trimmed, "${");
}

std::optional<std::string> plistString(plist_t node) {
  if (!node || plist_get_node_type(node) != PLIST_STRING) return std::nullopt;
  char* value = nullptr;
  plist_get_string_val(node, &value);
  if (!value) return std::string();
  std::string out(value);
  std::free(value);
  return out;
}

}  // namespace

std::optional<std::string> ProjectReader::pbxprojBundleId(const Path& project) {
  // A reference that no .xcconfig resolves is unknown, never an identifier.
  XcodeBuildSettings::Value id = XcodeBuildSettings::runnerBundleId(project);
  if (!id.isResolved()) return std::nullopt;
  return stripQuotes(id.text);
}

std::optional<std::string> ProjectReader::iosBundleId(const Path& project) {
  if (auto id = pbxprojBundleId(project); id && !id->empty()) return id;
  if (auto identity = Appfile::parse(project); identity && !identity->appIdentifier.empty())
    return identity->appIdentifier;
  return std::nullopt;
}

std::pair<std::optional<std::string>, std::optional<std::int64_t>> ProjectReader::iosVersion(const Path& project) {
  auto bytes = ProjectText::readBytes(XcodeBuildSettings::runnerInfoPlist(project));
  if (!bytes || bytes->empty()) return {};
  plist_t raw = nullptr;
  plist_from_memory(bytes->data(), static_cast<uint32_t>(bytes->size()), &raw);
  std::unique_ptr<void, PlistDeleter> root(raw);
  if (!raw || plist_get_node_type(raw) != PLIST_DICT) return {};

  plist_t shortNode = plist_dict_get_item(raw, "CFBundleShortVersionString");
  plist_t buildNode = plist_dict_get_item(raw, "CFBundleVersion");
  PubspecVersion pubspec = pubspecVersion(project);

  std::optional<std::string> name;
  auto shortText = plistString(shortNode);
  if (shortText && !isVariableReference(*shortText)) name = shortText;
  else if (!pubspec.versionName.empty()) name = pubspec.versionName;

  std::optional<std::int64_t> build;
  auto buildText = plistString(buildNode);
  if (buildNode && plist_get_node_type(buildNode) == PLIST_UINT) {
    uint64_t value = 0;
    plist_get_uint_val(buildNode, &value);
    build = static_cast<std::int64_t>(value);
  } else if (buildText && !isVariableReference(*buildText)) {
    if (auto parsed = DomainText::parseInteger(*buildText)) build = *parsed;
  } else if (pubspec.buildNumber != 0) {
    build = pubspec.buildNumber;
  }
  return {name, build};
}

std::vector<Platform> ProjectReader::platforms(const Path& project) {
  std::vector<Platform> out;
  if (ProjectText::isDirectory(project / "android")) out.push_back(Platform::android);
  if (ProjectText::isDirectory(project / "ios")) out.push_back(Platform::ios);
  return out;
}

// ---- Fastfiles and lanes ----

std::optional<std::string> ProjectReader::fastfileText(const Path& project, std::string_view platformFolder) {
  auto text = ProjectText::readText(project / std::string(platformFolder) / "fastlane/Fastfile");
  if (!text || text->empty()) return std::nullopt;
  return text;
}

bool ProjectReader::hasAndroidFastfile(const Path& project) {
  return ProjectText::exists(project / "android/fastlane/Fastfile");
}

bool ProjectReader::hasIosFastfile(const Path& project) { return ProjectText::exists(project / "ios/fastlane/Fastfile"); }

std::optional<std::int64_t> ProjectReader::firstIntCapture(const std::optional<std::string>& text,
                                                           const Regex& pattern) {
  if (!text) return std::nullopt;
  auto captured = firstCapture(pattern, *text);
  if (!captured) return std::nullopt;
  auto value = DomainText::parseInteger(*captured);
  if (!value) return std::nullopt;
  return static_cast<std::int64_t>(*value);
}

std::optional<std::int64_t> ProjectReader::androidFastfileVersion(const Path& project) {
  return firstIntCapture(fastfileText(project, "android"), androidFastfileVersionPattern());
}

std::optional<std::int64_t> ProjectReader::iosFastfileVersion(const Path& project) {
  return firstIntCapture(fastfileText(project, "ios"), iosFastfileVersionPattern());
}

std::vector<std::string> ProjectReader::fastlaneLanes(const Path& project, std::string_view platformFolder) {
  auto text = fastfileText(project, platformFolder);
  if (!text) return {};
  return allCaptures(*text, 1, lanePattern());
}

std::vector<std::string> ProjectReader::androidLanes(const Path& project) { return fastlaneLanes(project, "android"); }
std::vector<std::string> ProjectReader::iosLanes(const Path& project) { return fastlaneLanes(project, "ios"); }

std::optional<std::string> ProjectReader::laneBody(std::string_view text, std::string_view lane) {
  std::string escaped;
  for (char c : lane) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x80 && !std::isalnum(u)) escaped += '\\';
    escaped += c;
  }
  std::optional<Regex> pattern;
  try {
    pattern.emplace(R"(^\s*lane\s+:)" + escaped + R"(\b)", lineOptions());
  } catch (const RegexError&) {
    return std::nullopt;
  }
  auto start = firstMatch(*pattern, text);
  if (!start) return std::nullopt;
  std::size_t bodyStart = start->end();
  auto next = firstMatch(laneStartPattern(), text, bodyStart);
  std::size_t bodyEnd = next ? next->start() : text.size();
  return std::string(text.substr(bodyStart, bodyEnd - bodyStart));
}

bool ProjectReader::iosLaneSubmitsForReview(const Path& project, std::string_view lane) {
  auto text = fastfileText(project, "ios");
  if (!text) return false;
  auto body = laneBody(*text, lane);
  if (!body) return false;
  return firstMatch(submitForReviewPattern(), *body).has_value();
}

// ---- Answers file ----

bool ProjectReader::hasAnswersFile(const Path& project) { return ProjectText::exists(project / "answers.json"); }

namespace {

// An http or https address with a host that is no review placeholder.
bool isPrivacyPolicyAddress(const std::string& value) {
  std::string trimmed = DomainText::trimWhitespaceAndNewlines(value);
  if (trimmed.empty() || trimmed == ProjectReader::reviewMarker || DomainText::startsWith(trimmed, "__REVIEW__:") ||
      DomainText::startsWith(trimmed, "__REVIEW__ "))
    return false;
  std::string lower = DomainText::asciiLowercased(trimmed);
  std::size_t separator = lower.find("://");
  if (separator == std::string::npos) return false;
  std::string scheme = lower.substr(0, separator);
  if (scheme != "http" && scheme != "https") return false;
  std::string rest = lower.substr(separator + 3);
  return !rest.substr(0, rest.find_first_of("/?#")).empty();
}

std::optional<std::string> answersPrivacyPolicyUrl(const std::filesystem::path& project) {
  auto bytes = ProjectText::readBytes(project / "answers.json");
  if (!bytes) return std::nullopt;
  try {
    JSONValue json = JSONValue::parse(*bytes);
    if (!json.objectValue()) return std::nullopt;
    const JSONValue* publishing = json["publishing"];
    if (!publishing || !publishing->objectValue()) return std::nullopt;
    const JSONValue* url = (*publishing)["privacy_policy_url"];
    return url ? url->stringValue() : std::nullopt;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// The address the iOS listing gives in privacy_url.txt: en-US first, then the other locales in
// name order. Read only: the locale folders are not renamed here.
std::optional<std::string> listingPrivacyPolicyUrl(const std::filesystem::path& project) {
  const std::filesystem::path metadata = project / "ios/fastlane/metadata";
  std::vector<std::string> locales = ProjectReader::metadataLocales(metadata);
  std::stable_partition(locales.begin(), locales.end(), [](const std::string& locale) { return locale == "en-US"; });
  for (const std::string& locale : locales) {
    if (ProjectReader::nonLocaleMetadataFolders().count(locale)) continue;
    auto text = ProjectText::readText(metadata / locale / "privacy_url.txt");
    if (text && isPrivacyPolicyAddress(*text)) return DomainText::trimWhitespaceAndNewlines(*text);
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> ProjectReader::privacyPolicyUrl(const Path& project) {
  // answers.json holds the address as recorded; the listing's copy counts when it has none.
  if (auto value = answersPrivacyPolicyUrl(project); value && isPrivacyPolicyAddress(*value)) return value;
  return listingPrivacyPolicyUrl(project);
}

bool ProjectReader::hasPrivacyPolicyUrl(const Path& project) { return privacyPolicyUrl(project).has_value(); }

// ---- Play version codes ----

std::optional<std::int64_t> ProjectReader::highestPlayVersionCode(const std::optional<PlayState>& state) {
  if (!state) return std::nullopt;
  std::optional<std::int64_t> highest;
  for (const auto& track : state->tracks)
    for (const auto& release : track.releases) {
      if (!livePlayStatuses().count(release.status.value_or(""))) continue;
      for (auto code : release.versionCodes)
        if (!highest || code > *highest) highest = code;
    }
  return highest;
}

// ---- Listing locales ----

std::vector<std::string> ProjectReader::metadataLocales(const Path& folder) {
  std::vector<std::string> out;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code typeError;
    if (fs::is_directory(it->path(), typeError)) out.push_back(it->path().filename().string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<std::string> ProjectReader::androidMetadataLocales(const Path& project) {
  return metadataLocales(project / "android/fastlane/metadata/android");
}

std::vector<std::string> ProjectReader::iosMetadataLocales(const Path& project) {
  (void)LocaleMap::migrateIosFolders(project);
  std::vector<std::string> out;
  for (auto& name : metadataLocales(project / "ios/fastlane/metadata"))
    if (!nonLocaleMetadataFolders().count(name)) out.push_back(std::move(name));
  return out;
}

// ---- Firebase and AdMob health ----

namespace {
bool sharesMember(const std::set<std::string>& names, const std::set<std::string>& packages) {
  for (const auto& name : names)
    if (packages.count(name)) return true;
  return false;
}
}  // namespace

bool ProjectReader::androidFirebaseWired(const std::optional<PubspecInfo>& pubspec, const Path& project) {
  if (!pubspec || !sharesMember(pubspec->dependencyNames, firebasePackages())) return false;
  return !androidFirebaseConfigs(project).empty();
}

bool ProjectReader::iosFirebaseWired(const std::optional<PubspecInfo>& pubspec, const Path& project) {
  if (!pubspec || !sharesMember(pubspec->dependencyNames, firebasePackages())) return false;
  return !iosFirebaseConfigs(project).empty();
}

bool ProjectReader::androidAdmobWired(const std::optional<PubspecInfo>& pubspec, const Path& project) {
  if (!pubspec || !pubspec->dependencyNames.count("google_mobile_ads")) return false;
  auto manifest = ProjectText::readText(project / "android/app/src/main/AndroidManifest.xml");
  return manifest && firstMatch(admobManifestKeyPattern(), *manifest).has_value();
}

bool ProjectReader::iosAdmobWired(const std::optional<PubspecInfo>& pubspec, const Path& project) {
  if (!pubspec || !pubspec->dependencyNames.count("google_mobile_ads")) return false;
  auto plist = ProjectText::readText(XcodeBuildSettings::runnerInfoPlist(project));
  if (!plist || !firstMatch(admobPlistKeyPattern(), *plist)) return false;
  auto [androidId, iosId] = admobAppIds(project);
  if (androidId && iosId && *androidId == *iosId) return false;
  return dartUsesIosAds(project / "lib");
}

bool ProjectReader::dartUsesIosAds(const Path& folder) {
  if (!ProjectText::isDirectory(folder)) return false;
  bool platformCheck = false, adUnit = false;
  std::error_code ec;
  fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
  for (fs::recursive_directory_iterator end; !ec && it != end; it.increment(ec)) {
    if (it.depth() >= dartWalkMaxDepth) it.disable_recursion_pending();
    if (it->path().extension() != ".dart") continue;
    auto text = ProjectText::readText(it->path());
    if (!text) continue;
    if (!platformCheck) platformCheck = firstMatch(iosPlatformCheckPattern(), *text).has_value();
    // `Platform.isAndroid ? androidUnit : iosUnit` picks the iOS unit in its other branch.
    if (!platformCheck && firstMatch(androidPlatformCheckPattern(), *text)) {
      auto units = allCaptures(*text, 0, adUnitIdPattern());
      platformCheck = std::set<std::string>(units.begin(), units.end()).size() >= 2;
    }
    if (!adUnit) adUnit = firstMatch(adUnitIdPattern(), *text).has_value();
    if (platformCheck && adUnit) return true;
  }
  return false;
}

}  // namespace tw
