#include "TWCore/SettingsPatch.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "TWCore/Localization.hpp"

namespace tw {

namespace {

std::string trimmed(const std::string& text) { return trimmingWhitespaceAndNewlines(text); }

// "trimmed, empty clears"
void setCleaned(std::optional<std::string>& target, const std::optional<std::string>& value) {
  if (value) target = trimmedNonEmpty(*value);
}

}  // namespace

void GeneralPatch::apply(TWConfig& config) const {
  if (flutter && flutter->org) config.flutter.org = trimmed(*flutter->org);

  if (apple) {
    setCleaned(config.apple.defaultTeamId, apple->defaultTeamId);
    setCleaned(config.apple.appleIdEmail, apple->appleIdEmail);
    if (apple->reviewContact) {
      TWConfig::ReviewContact contact = config.apple.reviewContact.value_or(TWConfig::ReviewContact{});
      const auto& patch = *apple->reviewContact;
      if (patch.firstName) contact.firstName = trimmed(*patch.firstName);
      if (patch.lastName) contact.lastName = trimmed(*patch.lastName);
      if (patch.phoneNumber) contact.phoneNumber = trimmed(*patch.phoneNumber);
      if (patch.emailAddress) contact.emailAddress = trimmed(*patch.emailAddress);
      config.apple.reviewContact = contact;
    }
    setCleaned(config.apple.copyrightHolder, apple->copyrightHolder);
    setCleaned(config.apple.defaultSupportUrl, apple->defaultSupportUrl);
    setCleaned(config.apple.defaultMarketingUrl, apple->defaultMarketingUrl);
    if (apple->autoUploadDsyms) config.apple.autoUploadDsyms = *apple->autoUploadDsyms;
  }

  if (google) setCleaned(config.google.preferredAccount, google->preferredAccount);

  if (githubPages) {
    TWConfig::GithubPages pages = config.githubPages.value_or(TWConfig::GithubPages{});
    if (githubPages->repo) pages.repo = *githubPages->repo;
    if (githubPages->baseUrl) pages.baseUrl = trimmingTrailingSlashes(*githubPages->baseUrl);
    config.githubPages = pages;
  }

  if (playApi) {
    if (playApi->enabled) config.playApi.enabled = *playApi->enabled;
    if (playApi->cacheTtlSeconds) config.playApi.cacheTtlSeconds = *playApi->cacheTtlSeconds;
  }

  if (notifications) {
    if (notifications->enabled) config.notifications.enabled = *notifications->enabled;
    if (notifications->deploy) config.notifications.deploy = *notifications->deploy;
  }

  if (excludeDirs) config.excludeDirs = *excludeDirs;

  if (editor) {
    TWConfig::Editor section = config.editor.value_or(TWConfig::Editor{});
    if (editor->preset) section.preset = trimmed(*editor->preset);
    setCleaned(section.customAppName, editor->customAppName);
    config.editor = section;
  }

  if (storeState) {
    const TWConfig::StoreState stored = config.storeState.value_or(TWConfig::StoreState{});
    config.storeState = TWConfig::StoreState(storeState->autoRefresh.value_or(stored.autoRefresh),
                                             storeState->staleAfterMinutes.value_or(stored.staleAfterMinutes));
  }

  if (codingAgent) {
    if (auto name = TWConfig::normalizeCodingAgent(codingAgent)) config.codingAgent = name;
  }

  if (competitors) {
    TWConfig::Competitors section = config.competitors.value_or(TWConfig::Competitors{});
    if (competitors->playScrapingEnabled) section.playScrapingEnabled = *competitors->playScrapingEnabled;
    if (competitors->defaultCountry) {
      auto country = trimmedNonEmpty(*competitors->defaultCountry);
      section.defaultCountry = country ? unicodeLowercased(*country) : std::string("us");
    }
    if (competitors->defaultLang) section.defaultLang = trimmedNonEmpty(*competitors->defaultLang).value_or("en");
    config.competitors = section;
  }
}

void CredentialsPatch::apply(TWConfig& config) const {
  if (playServiceAccountJson) config.serviceAccountJsonGlob = trimmed(*playServiceAccountJson);
  if (ascApiKeyJson) config.apple.ascApiKeyJsonGlob = trimmed(*ascApiKeyJson);
  setCleaned(config.google.serviceAccountJson, googleServiceAccountJson);
  setCleaned(config.google.userOauthClientJson, googleUserOauthClientJson);
}

namespace CredentialPath {

const std::vector<char>& wildcardCharacters() {
  static const std::vector<char> characters{'*', '?', '[', ']', '\\'};
  return characters;
}

std::optional<std::string> locationProblem(std::string_view path) {
  if (trimmingWhitespaceAndNewlines(path).empty()) {
    return TW_L("No file was chosen.", "Credential chooser: nothing was picked");
  }
  if (path.front() != '/' && path.front() != '~') {
    return TW_L("The location must be an absolute path.", "Credential chooser: a relative path was given");
  }
  const auto& wildcards = wildcardCharacters();
  for (char c : path) {
    if (std::find(wildcards.begin(), wildcards.end(), c) != wildcards.end()) {
      return TW_L("The path contains “", "Credential chooser: start of the wildcard sentence; the character follows") +
             std::string(1, c) +
             TW_L("”, which Tidewell would read as a wildcard. Rename the file or folder (or move it) and choose it "
                  "again.",
                  "Credential chooser: end of the wildcard sentence");
    }
  }
  return std::nullopt;
}

namespace {

// A top-level object, or nothing for anything that is not JSON or not an object.
std::optional<nlohmann::json> jsonObject(std::string_view bytes) {
  nlohmann::json json = nlohmann::json::parse(bytes, nullptr, /*allow_exceptions=*/false);
  if (json.is_discarded() || !json.is_object()) return std::nullopt;
  return json;
}

bool memberIsString(const nlohmann::json& object, const char* key, std::string_view value = {}) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return false;
  return value.empty() || it->get_ref<const std::string&>() == value;
}

bool memberIsObject(const nlohmann::json& object, const char* key) {
  auto it = object.find(key);
  return it != object.end() && it->is_object();
}

}  // namespace

std::optional<std::string> serviceAccountKeyProblem(std::string_view bytes) {
  auto object = jsonObject(bytes);
  if (!object) {
    return TW_L("That file isn't JSON. Choose the service-account key (.json) you downloaded from Google Cloud.",
                "Credential chooser: the picked service-account file is not JSON");
  }
  if (memberIsString(*object, "type", "service_account") && memberIsString(*object, "client_email") &&
      memberIsString(*object, "private_key")) {
    return std::nullopt;
  }
  if (object->contains("installed") || object->contains("web")) {
    return TW_L("That's an OAuth client file, not a service-account key. Use it for “Google OAuth client” instead.",
                "Credential chooser: an OAuth client file was picked as a service-account key");
  }
  if (object->contains("project_info")) {
    return TW_L("That's a Firebase app config (google-services.json), not a service-account key.",
                "Credential chooser: google-services.json was picked as a service-account key");
  }
  return TW_L("That JSON isn't a service-account key (expected \"type\": \"service_account\").",
              "Credential chooser: the picked JSON is not a service-account key");
}

std::optional<std::string> oauthClientProblem(std::string_view bytes) {
  auto object = jsonObject(bytes);
  if (!object) {
    return TW_L("That file isn't JSON. Choose the OAuth client (.json) you downloaded from Google Cloud Console.",
                "Credential chooser: the picked OAuth client file is not JSON");
  }
  if (memberIsObject(*object, "installed") || memberIsObject(*object, "web")) return std::nullopt;
  if (memberIsString(*object, "type", "service_account")) {
    return TW_L("That's a service-account key, not an OAuth client. Use it for a service-account entry instead.",
                "Credential chooser: a service-account key was picked as an OAuth client");
  }
  return TW_L("That JSON isn't an OAuth client (expected an \"installed\" or \"web\" section).",
              "Credential chooser: the picked JSON is not an OAuth client");
}

std::string abbreviated(std::string_view path) {
  const std::string home = TWConfig::homeDirectory();
  if (home.empty() || home == "/") return std::string(path);
  if (path == home) return "~";
  if (path.size() > home.size() && path.substr(0, home.size()) == home && path[home.size()] == '/') {
    return "~" + std::string(path.substr(home.size()));
  }
  return std::string(path);
}

std::string directoryGlob(std::string_view folderPath) {
  std::string result = abbreviated(folderPath);
  while (result.size() > 1 && result.back() == '/') result.pop_back();
  return result + "/*.json";
}

}  // namespace CredentialPath

}  // namespace tw
