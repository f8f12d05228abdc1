#include "TWCore/AgentEnvironment.hpp"

#include "TWCore/Brand.hpp"
#include "TWCore/TWPaths.hpp"

namespace tw::SkillEnvironment {

namespace {

// Stores the cleaned value, and only when something is left.
void put(EnvironmentSet& set, std::string_view name, const std::optional<std::string>& value) {
  if (!value) return;
  if (auto cleaned = trimmedNonEmpty(*value)) set[std::string(name)] = std::move(*cleaned);
}

std::string trimmingSpacesAndTabs(std::string_view text) {
  auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  auto last = text.find_last_not_of(" \t");
  return std::string(text.substr(first, last - first + 1));
}

// The folder part of a path or pattern: "/a/b/*.json" -> "/a/b", "/x" -> "/", "*.json" -> "".
std::string deletingLastPathComponent(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  if (slash == 0) return "/";
  path.resize(slash);
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace

EnvironmentSet variables(const std::optional<TWConfig>& config,
                         const std::optional<std::string>& keystoreDirectory,
                         const std::optional<std::filesystem::path>& skillsDirectory,
                         const std::optional<std::filesystem::path>& cliExecutable) {
  EnvironmentSet set;
  if (skillsDirectory) put(set, skillsDir, skillsDirectory->string());
  if (cliExecutable) put(set, cli, cliExecutable->string());
  // Expanded before cleaning: a blank in front of the "~" keeps it from being expanded.
  if (keystoreDirectory) put(set, keystoreDir, TWConfig::expandingTilde(*keystoreDirectory));
  set[std::string(markerDir)] = std::string(TWPaths::projectStateFolderName);
  set[std::string(stateFile)] = std::string(LegacyMarker::stateFile);
  if (!config) return set;

  const TWConfig::Apple& apple = config->apple;
  put(set, developerName, apple.copyrightHolder);
  if (apple.reviewContact) put(set, developerEmail, apple.reviewContact->emailAddress);
  put(set, supportUrl, apple.defaultSupportUrl);
  put(set, marketingUrl, apple.defaultMarketingUrl);
  if (const auto& contact = apple.reviewContact) {
    put(set, reviewContactFirstName, contact->firstName);
    put(set, reviewContactLastName, contact->lastName);
    put(set, reviewContactPhone, contact->phoneNumber);
    put(set, reviewContactEmail, contact->emailAddress);
  }
  put(set, appleTeamId, apple.defaultTeamId);
  put(set, appleId, apple.appleIdEmail);

  // Only spaces and tabs are trimmed before expansion; line breaks go with the final cleaning.
  if (std::string pattern = trimmingSpacesAndTabs(apple.ascApiKeyJsonGlob); !pattern.empty()) {
    std::string expanded = TWConfig::expandingTilde(pattern);
    put(set, ascKeyGlob, expanded);
    put(set, ascKeyDir, deletingLastPathComponent(expanded));
  }

  put(set, googleAccount, config->google.preferredAccount);
  if (config->serviceAccountJsonGlob) {
    put(set, playServiceAccountGlob, TWConfig::expandingTilde(*config->serviceAccountJsonGlob));
  }
  put(set, playServiceAccount, config->resolvedServiceAccountJson());
  return set;
}

void addApplicationValues(EnvironmentSet& set, const std::optional<std::string>& preferencesTeamId,
                          const std::optional<std::string>& preferencesAppleIdEmail,
                          const std::filesystem::path& googlePlayKeysDirectory) {
  if (!set.contains(std::string(appleTeamId))) put(set, appleTeamId, preferencesTeamId);
  if (!set.contains(std::string(appleId))) put(set, appleId, preferencesAppleIdEmail);
  std::string inbox = googlePlayKeysDirectory.string();
  while (inbox.size() > 1 && inbox.back() == '/') inbox.pop_back();
  set[std::string(playKeyInbox)] = inbox;
}

}  // namespace tw::SkillEnvironment
