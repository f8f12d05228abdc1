#include "TWDomain/Handoffs/SkillPrefill.hpp"

#include <algorithm>
#include <cctype>
#include <map>
#include <system_error>

#include "TWCore/JSONValue.hpp"
#include "TWCore/SmallFileReader.hpp"
#include "TWCore/TWConfig.hpp"
#include "TWCore/TextTrim.hpp"
#include "TWDomain/Appfile.hpp"
#include "TWDomain/ProjectReader.hpp"
#include "TWDomain/ProjectText.hpp"

namespace tw {

namespace fs = std::filesystem;

namespace {

// Without the spaces and tabs at both ends (line breaks stay, as the modals' fields keep them).
std::string trimmedSpacesAndTabs(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return "";
  const std::size_t last = text.find_last_not_of(" \t");
  return std::string(text.substr(first, last - first + 1));
}

bool isPlainFolder(const fs::path& path) {
  std::error_code error;
  return fs::is_directory(path, error) && !error;
}

std::string firstFilled(std::initializer_list<std::optional<std::string>> sources) {
  for (const auto& source : sources)
    if (source && !source->empty()) return *source;
  return "";
}

std::optional<std::string> trimmedConfigValue(const std::optional<std::string>& value) {
  if (!value) return std::nullopt;
  return trimmingWhitespaceAndNewlines(*value);
}

std::optional<std::string> keyFileText(const JSONValue& object, const char* snake, const char* camel) {
  for (const char* key : {snake, camel}) {
    const JSONValue* value = object[key];
    if (value && value->stringValue()) return value->stringValue();
  }
  return std::nullopt;
}

template <typename Field>
std::optional<std::string> portfolioMostCommon(const std::vector<fs::path>& projects, Field field) {
  std::vector<std::string> values;
  for (const fs::path& project : projects) {
    const auto identity = Appfile::parse(project);
    if (!identity) continue;
    std::string value = field(*identity);
    if (!value.empty()) values.push_back(std::move(value));
  }
  return SkillPrefill::mostCommon(values);
}

}  // namespace

const std::set<std::string>& SkillPrefill::supportedSkills() {
  static const std::set<std::string> skills{
      std::string(SigningAndroidPrefill::skillId), std::string(SigningIosPrefill::skillId),
      std::string(FirebasePrefill::skillId),       std::string(AdmobFullPrefill::skillId),
      std::string(AdmobIosPrefill::skillId),       std::string(ReviewPromptPrefill::skillId)};
  return skills;
}

// ---- Globs ----

std::optional<Regex> SkillPrefill::globRegex(std::string_view pattern) {
  std::string expression = "^";
  for (char c : pattern) {
    if (c == '*') expression += "[^/]*";
    else if (c == '?') expression += "[^/]";
    else if (static_cast<unsigned char>(c) < 0x80 && !std::isalnum(static_cast<unsigned char>(c)))
      expression += std::string("\\") + c;
    else expression += c;
  }
  expression += "$";
  try {
    return Regex(expression);
  } catch (const RegexError&) {
    return std::nullopt;
  }
}

std::vector<fs::path> SkillPrefill::listMatching(const fs::path& folder, std::string_view pattern) {
  std::vector<fs::path> matches;
  const std::optional<Regex> regex = globRegex(pattern);
  if (!regex) return matches;
  std::error_code error;
  fs::directory_iterator entries(folder, error), end;
  if (error) return matches;
  std::size_t seen = 0;
  for (; entries != end && seen < maxAdEntries; entries.increment(error), ++seen) {
    if (error) return {};
    const std::string name = entries->path().filename().string();
    try {
      if (regex->matches(name)) matches.push_back(entries->path());
    } catch (const RegexLimitError&) {
      // A name the pattern cannot decide within its limits is no match.
    }
  }
  if (error) return {};
  std::sort(matches.begin(), matches.end(), [](const fs::path& a, const fs::path& b) { return a.string() < b.string(); });
  return matches;
}

std::vector<fs::path> SkillPrefill::globMatches(const std::optional<std::string>& glob) {
  if (!glob || trimmedSpacesAndTabs(*glob).empty()) return {};
  const std::string expanded = TWConfig::expandingTilde(*glob);
  fs::path folder = fs::path(expanded).parent_path();
  std::string pattern = fs::path(expanded).filename().string();
  // "~/keys/" means the JSON files of that folder.
  if (pattern.empty()) pattern = "*.json";
  if (folder.empty()) folder = ".";
  if (!isPlainFolder(folder)) return {};
  return listMatching(folder, pattern);
}

std::optional<std::string> SkillPrefill::mostCommon(const std::vector<std::string>& values) {
  std::map<std::string, std::size_t> counts;
  for (const std::string& value : values) ++counts[value];
  std::optional<std::string> best;
  std::size_t bestCount = 0;
  // Ascending keys: a later key wins only with a strictly higher count.
  for (const auto& [value, count] : counts) {
    if (count > bestCount) {
      best = value;
      bestCount = count;
    }
  }
  return best;
}

// ---- Signing ----

std::vector<std::string> SkillPrefill::serviceAccountCandidates(const std::optional<std::string>& glob) {
  std::vector<std::string> paths;
  for (const fs::path& file : globMatches(glob)) paths.push_back(file.string());
  return paths;
}

std::vector<std::string> SkillPrefill::existingKeystores(const std::string& folder) {
  if (trimmedSpacesAndTabs(folder).empty()) return {};
  const fs::path expanded = TWConfig::expandingTilde(folder);
  if (!isPlainFolder(expanded)) return {};
  std::vector<std::string> paths;
  for (const char* pattern : {"*.jks", "*.keystore"})
    for (const fs::path& file : listMatching(expanded, pattern)) paths.push_back(file.string());
  return paths;
}

SkillPrefill::AscApiKeyInfo SkillPrefill::ascApiKeyInfo(const fs::path& file) {
  AscApiKeyInfo info{file.string(), file.filename().string(), std::nullopt, std::nullopt};
  try {
    const JSONValue json = JSONValue::parse(SmallFileReader::read(file));
    if (json.objectValue()) {
      info.keyId = keyFileText(json, "key_id", "keyId");
      info.issuerId = keyFileText(json, "issuer_id", "issuerId");
    }
  } catch (const std::exception&) {
    // Listed all the same, without ids.
  }
  return info;
}

std::vector<SkillPrefill::AscApiKeyInfo> SkillPrefill::ascApiKeys(const std::optional<std::string>& glob) {
  std::vector<AscApiKeyInfo> keys;
  for (const fs::path& file : globMatches(glob)) keys.push_back(ascApiKeyInfo(file));
  return keys;
}

SkillPrefill::SigningAndroidPrefill SkillPrefill::signingAndroid(const std::string& appId,
                                                                 const std::string& keystoreDir,
                                                                 const std::optional<std::string>& serviceAccountGlob,
                                                                 const TWPrefs& prefs) {
  SigningAndroidPrefill prefill;
  std::string folder = keystoreDir;
  while (!folder.empty() && folder.back() == '/') folder.pop_back();
  if (!folder.empty()) prefill.keystorePath = folder + "/" + appId + ".jks";
  prefill.serviceAccountCandidates = serviceAccountCandidates(serviceAccountGlob);
  prefill.dname = prefs.defaultDname.value_or(TWPrefs::Dname{});
  prefill.existingKeystores = existingKeystores(keystoreDir);
  return prefill;
}

std::optional<std::string> SkillPrefill::mostCommonTeamId(const std::vector<fs::path>& projects) {
  return portfolioMostCommon(projects, [](const IosAppIdentity& identity) { return identity.teamId; });
}

std::optional<std::string> SkillPrefill::mostCommonAppleId(const std::vector<fs::path>& projects) {
  return portfolioMostCommon(projects, [](const IosAppIdentity& identity) { return identity.appleId; });
}

SkillPrefill::SigningIosPrefill SkillPrefill::signingIos(const fs::path& projectRoot,
                                                         const std::optional<std::string>& ascKeyGlob,
                                                         const std::optional<std::string>& configTeamId,
                                                         const std::optional<std::string>& configAppleIdEmail,
                                                         const TWPrefs& prefs,
                                                         const std::vector<fs::path>& otherIosProjects) {
  const std::optional<SigningStatus> status = ProjectReader::iosSigningStatus(projectRoot, false, false);
  const std::optional<IosAppIdentity> appfile = Appfile::parse(projectRoot);
  SigningIosPrefill prefill;
  prefill.bundleId = firstFilled({status ? status->bundleId : std::nullopt, ProjectReader::pbxprojBundleId(projectRoot)});
  prefill.appleTeamId = firstFilled({status ? status->teamId : std::nullopt,
                                     appfile ? std::optional(appfile->teamId) : std::nullopt,
                                     trimmedConfigValue(configTeamId), prefs.appleTeamId});
  if (prefill.appleTeamId.empty()) prefill.appleTeamId = mostCommonTeamId(otherIosProjects).value_or("");
  prefill.appleIdEmail = firstFilled({appfile ? std::optional(appfile->appleId) : std::nullopt,
                                      trimmedConfigValue(configAppleIdEmail), prefs.appleIdEmail});
  if (prefill.appleIdEmail.empty()) prefill.appleIdEmail = mostCommonAppleId(otherIosProjects).value_or("");
  prefill.ascApiKeys = ascApiKeys(ascKeyGlob);
  return prefill;
}

// ---- Firebase ----

std::optional<std::string> SkillPrefill::firebaseProjectId(const fs::path& projectRoot) {
  return ProjectReader::firebaseProjectId(projectRoot);
}

SkillPrefill::FirebasePrefill SkillPrefill::firebase(const fs::path& projectRoot) {
  FirebasePrefill prefill;
  prefill.firebaseProjectId = firebaseProjectId(projectRoot).value_or("");
  const auto pubspec = ProjectReader::readPubspec(projectRoot);
  prefill.platformAndroid = !ProjectReader::androidFirebaseWired(pubspec, projectRoot);
  prefill.platformIos =
      !ProjectReader::iosFirebaseWired(pubspec, projectRoot) && ProjectText::isDirectory(projectRoot / "ios");
  prefill.sweepEvents = true;
  return prefill;
}

bool SkillPrefill::isValidEmail(std::string_view text) {
  static const Regex pattern(R"(^[^\s@]+@[^\s@]+\.[^\s@]+$)");
  try {
    return pattern.matches(trimmingWhitespaceAndNewlines(text));
  } catch (const RegexLimitError&) {
    return false;
  }
}

}  // namespace tw
