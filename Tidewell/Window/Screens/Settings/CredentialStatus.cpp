#include "Tidewell/Window/Screens/Settings/CredentialStatus.hpp"

#include <algorithm>
#include <filesystem>

#include "TWCore/Localization.hpp"
#include "TWCore/PathGlob.hpp"
#include "TWCore/SettingsPatch.hpp"
#include "TWCore/TWConfig.hpp"
#include "TWIntegrations/AppStoreConnect/P8Keystore.hpp"

namespace tw {

namespace fs = std::filesystem;

namespace {

std::string trimmedHorizontally(const std::string& text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::string abbreviated(const std::string& path) { return CredentialPath::abbreviated(path); }
std::string expanded(const std::string& path) { return TWConfig::expandingTilde(path); }

std::vector<std::string> globMatches(const std::string& pattern) {
  try {
    return PathGlob::matches(expanded(pattern));
  } catch (const std::exception&) {
    return {};
  }
}

CredentialStatus notSet() {
  return {CredentialStatus::State::notSet, TW_L("Not set", "Credential status detail: nothing configured"),
          std::nullopt, false};
}

CredentialStatus playStatus(const std::string& play) {
  if (play.empty()) return notSet();
  const auto matches = globMatches(play);
  if (matches.size() == 1) return {CredentialStatus::State::configured, abbreviated(matches[0]), matches[0], true};
  if (matches.empty()) return {CredentialStatus::State::missing, CredentialStatus::noFileDetail(play), std::nullopt, true};
  return {CredentialStatus::State::missing,
          localizedFormat("%lld files match ", {static_cast<long long>(matches.size())}) + abbreviated(play) +
              localized(" — it must match exactly one"),
          std::nullopt, true};
}

bool isKey(const std::string& path) {
  try {
    P8Keystore::readWrapper(path);
    return true;
  } catch (...) {
    return false;
  }
}

CredentialStatus ascStatus(const std::string& asc) {
  if (asc.empty()) return notSet();
  const std::string pattern = expanded(asc);
  std::vector<std::string> keyFiles;
  for (const auto& match : globMatches(asc))
    if (match.size() >= 5 && match.ends_with(".json")) keyFiles.push_back(match);
  std::vector<std::string> validKeys;
  std::copy_if(keyFiles.begin(), keyFiles.end(), std::back_inserter(validKeys), isKey);
  const auto allMatches = globMatches(asc);
  const std::optional<std::string> firstMatch =
      allMatches.empty() ? std::nullopt : std::optional<std::string>(allMatches.front());
  const bool folderForm = asc.ends_with("/*.json");
  std::optional<std::string> folder;
  if (const auto directory = P8Keystore::keyDirectory(pattern)) folder = directory->string();
  const std::string folderDisplay = abbreviated(folder ? *folder : asc);

  if (firstMatch && std::find(validKeys.begin(), validKeys.end(), *firstMatch) == validKeys.end()) {
    if (folderForm)
      return {CredentialStatus::State::missing,
              fs::path(*firstMatch).filename().string() +
                  localized(" isn't an App Store Connect key, and Tidewell uses the first .json in ") + folderDisplay +
                  localized(" — keep only keys there"),
              folder, true};
    return {CredentialStatus::State::missing, abbreviated(*firstMatch) + localized(" isn't an App Store Connect key"),
            *firstMatch, true};
  }
  if (!validKeys.empty()) {
    if (!folderForm) return {CredentialStatus::State::configured, abbreviated(validKeys.front()), validKeys.front(), true};
    const auto count = static_cast<long long>(validKeys.size());
    std::string detail = count == 1 ? localizedFormat("%lld key in ", {count}) : localizedFormat("%lld keys in ", {count});
    detail += folderDisplay;
    const auto others = static_cast<long long>(keyFiles.size() - validKeys.size());
    if (others > 0)
      detail += " · " + (others == 1 ? localizedFormat("%lld other JSON file", {others})
                                     : localizedFormat("%lld other JSON files", {others}));
    return {CredentialStatus::State::configured, detail, folder, true};
  }
  if (folderForm) {
    std::error_code error;
    const bool exists = folder && fs::exists(*folder, error);
    return {CredentialStatus::State::missing,
            localized("No keys in ") + folderDisplay + localized(" yet — add a .p8 key"),
            exists ? folder : std::nullopt, true};
  }
  return {CredentialStatus::State::missing, CredentialStatus::noFileDetail(asc), std::nullopt, true};
}

// A plain path: no glob expansion.
CredentialStatus plainPathStatus(const std::optional<std::string>& value, bool playConfigured, bool mayFallBack) {
  if (value) {
    const std::string path = expanded(*value);
    std::error_code error;
    if (fs::exists(path, error)) return {CredentialStatus::State::configured, abbreviated(path), path, true};
    return {CredentialStatus::State::missing, CredentialStatus::noFileDetail(path), std::nullopt, true};
  }
  if (mayFallBack && playConfigured)
    return {CredentialStatus::State::fallback, localized("Using the Play service account"), std::nullopt, false};
  return notSet();
}

}  // namespace

const char* credentialRawValue(CredentialKind kind) {
  switch (kind) {
    case CredentialKind::playServiceAccount: return "play";
    case CredentialKind::ascKey: return "asc";
    case CredentialKind::googleServiceAccount: return "google-sa";
    case CredentialKind::googleOAuthClient: return "google-oauth";
  }
  return "";
}

std::string credentialPanelMessage(CredentialKind kind) {
  switch (kind) {
    case CredentialKind::playServiceAccount:
      return localized("Choose the service-account key (.json) that has access to your Play Console");
    case CredentialKind::ascKey:
      return localized("Choose a folder of App Store Connect keys, a key file, or the AuthKey_….p8 you downloaded");
    case CredentialKind::googleServiceAccount:
      return localized("Choose the service-account key (.json) used for Google Analytics and BigQuery");
    case CredentialKind::googleOAuthClient:
      return localized("Choose the OAuth client (.json, Desktop app) downloaded from Google Cloud Console");
  }
  return {};
}

std::string credentialTitle(CredentialKind kind) {
  switch (kind) {
    case CredentialKind::playServiceAccount: return localized("Google Play service account");
    case CredentialKind::ascKey: return localized("App Store Connect API key");
    case CredentialKind::googleServiceAccount: return localized("Google service account (analytics)");
    case CredentialKind::googleOAuthClient: return localized("Google OAuth client");
  }
  return {};
}

std::string credentialPurpose(CredentialKind kind) {
  switch (kind) {
    case CredentialKind::playServiceAccount:
      return localized("Android deploys, Play store state, reviews and questionnaires.");
    case CredentialKind::ascKey:
      return localized("iOS deploys, App Store state, bundle-ID registration and reviews.");
    case CredentialKind::googleServiceAccount:
      return localized("Optional — analytics and crash reports. Uses the Play account when not set.");
    case CredentialKind::googleOAuthClient:
      return localized("Optional — the gcloud sign-in used for analytics and AdMob revenue.");
  }
  return {};
}

CredentialInputs CredentialInputs::from(const TWConfig* config) {
  CredentialInputs inputs;
  if (!config) return inputs;
  inputs.play = trimmedHorizontally(config->serviceAccountJsonGlob.value_or(""));
  inputs.asc = trimmedHorizontally(config->apple.ascApiKeyJsonGlob);
  inputs.googleSA = config->google.serviceAccountJson;
  inputs.oauth = config->google.userOauthClientJson;
  return inputs;
}

std::string CredentialStatus::noFileDetail(const std::string& path) {
  return localized("No file at ") + abbreviated(path);
}

std::map<CredentialKind, CredentialStatus> CredentialStatus::compute(const CredentialInputs& inputs) {
  std::map<CredentialKind, CredentialStatus> statuses;
  statuses[CredentialKind::playServiceAccount] = playStatus(inputs.play);
  statuses[CredentialKind::ascKey] = ascStatus(inputs.asc);
  const bool playConfigured = statuses[CredentialKind::playServiceAccount].state == State::configured;
  statuses[CredentialKind::googleServiceAccount] = plainPathStatus(inputs.googleSA, playConfigured, true);
  statuses[CredentialKind::googleOAuthClient] = plainPathStatus(inputs.oauth, playConfigured, false);
  return statuses;
}

}  // namespace tw
