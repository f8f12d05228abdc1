#include "TWDomain/Doctor/CredentialChoice.hpp"

#include <algorithm>
#include <cctype>
#include <system_error>

#include "TWCore/JSONValue.hpp"
#include "TWCore/Localization.hpp"
#include "TWCore/SmallFileReader.hpp"
#include "TWCore/TextTrim.hpp"
#include "TWIntegrations/AppStoreConnect/P8Keystore.hpp"

namespace tw {

namespace fs = std::filesystem;

namespace CredentialSlots {

const std::vector<CredentialSlot>& allCases() {
  static const std::vector<CredentialSlot> slots{CredentialSlot::playServiceAccount, CredentialSlot::ascApiKey,
                                                 CredentialSlot::googleServiceAccount, CredentialSlot::googleOAuthClient};
  return slots;
}

std::string rawValue(CredentialSlot slot) {
  switch (slot) {
    case CredentialSlot::playServiceAccount: return "play_service_account";
    case CredentialSlot::ascApiKey: return "asc_api_key";
    case CredentialSlot::googleServiceAccount: return "google_service_account";
    case CredentialSlot::googleOAuthClient: return "google_oauth_client";
  }
  return "play_service_account";
}

std::optional<CredentialSlot> fromRawValue(std::string_view text) {
  for (CredentialSlot slot : allCases())
    if (rawValue(slot) == text) return slot;
  return std::nullopt;
}

std::string configKey(CredentialSlot slot) {
  switch (slot) {
    case CredentialSlot::playServiceAccount: return "serviceAccountJsonGlob";
    case CredentialSlot::ascApiKey: return "apple.ascApiKeyJsonGlob";
    case CredentialSlot::googleServiceAccount: return "google.serviceAccountJson";
    case CredentialSlot::googleOAuthClient: return "google.userOauthClientJson";
  }
  return {};
}

std::string usage(CredentialSlot slot) {
  switch (slot) {
    case CredentialSlot::playServiceAccount:
      return localized("Android deploys, Play store state, reviews and questionnaires");
    case CredentialSlot::ascApiKey:
      return localized("iOS deploys, App Store state, bundle-ID registration and reviews");
    case CredentialSlot::googleServiceAccount:
      return localized("analytics and crash reports (the Play key is used when this is not set)");
    case CredentialSlot::googleOAuthClient:
      return localized("the gcloud sign-in used for analytics, AdMob revenue and Firebase setup");
  }
  return {};
}

std::string configuredValue(CredentialSlot slot, const std::optional<TWConfig>& config) {
  if (!config) return {};
  std::optional<std::string> value;
  switch (slot) {
    case CredentialSlot::playServiceAccount: value = config->serviceAccountJsonGlob; break;
    case CredentialSlot::ascApiKey: value = config->apple.ascApiKeyJsonGlob; break;
    case CredentialSlot::googleServiceAccount: value = config->google.serviceAccountJson; break;
    case CredentialSlot::googleOAuthClient: value = config->google.userOauthClientJson; break;
  }
  return value ? trimmingWhitespace(*value) : std::string();
}

CredentialsPatch clearingPatch(CredentialSlot slot) {
  CredentialsPatch patch;
  switch (slot) {
    case CredentialSlot::playServiceAccount: patch.playServiceAccountJson = ""; break;
    case CredentialSlot::ascApiKey: patch.ascApiKeyJson = ""; break;
    case CredentialSlot::googleServiceAccount: patch.googleServiceAccountJson = ""; break;
    case CredentialSlot::googleOAuthClient: patch.googleUserOauthClientJson = ""; break;
  }
  return patch;
}

}  // namespace CredentialSlots

namespace CredentialChoice {

namespace {

// Only a regular file below the limit; a folder, FIFO, device or larger file gives nothing.
std::optional<std::string> readKeyFile(const std::string& expanded, bool isFolder) {
  if (isFolder) return std::nullopt;
  try {
    return SmallFileReader::read(expanded, keyFileLimit);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::string lowercased(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

Outcome ascKeyChoice(const std::string& expanded, bool exists, bool isFolder) {
  if (exists && isFolder) {
    const std::string stored = CredentialPath::directoryGlob(expanded);
    Details details{stored, std::nullopt, {}, {}};
    for (const std::string& file : P8Keystore::listKeyFiles(expanded + "/*.json")) {
      try {
        details.ascKeyIds.push_back(P8Keystore::readWrapper(file).keyID);
      } catch (const std::exception&) {
        details.otherJSONFiles.push_back(fs::path(file).filename().string());
      }
    }
    CredentialsPatch patch;
    patch.ascApiKeyJson = stored;
    return Save{patch, details};
  }
  const std::string lower = lowercased(expanded);
  if (lower.size() >= 3 && lower.compare(lower.size() - 3, 3, ".p8") == 0) return NeedsAscKeyDetails{expanded};
  try {
    const AscKeyWrapper key = P8Keystore::readWrapper(expanded);
    const std::string stored = CredentialPath::abbreviated(expanded);
    CredentialsPatch patch;
    patch.ascApiKeyJson = stored;
    return Save{patch, Details{stored, std::nullopt, {key.keyID}, {}}};
  } catch (const std::exception& error) {
    return Problem{Problem::Kind::wrongFile, error.what()};
  }
}

std::optional<std::string> clientEmail(const std::string& bytes) {
  try {
    const JSONValue json = JSONValue::parse(bytes);
    if (const JSONValue* email = json["client_email"]) return email->stringValue();
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

}  // namespace

Outcome evaluate(CredentialSlot slot, const std::string& path) {
  if (auto problem = CredentialPath::locationProblem(path)) return Problem{Problem::Kind::location, *problem};
  const std::string expanded = TWConfig::expandingTilde(path);
  std::error_code ec;
  const fs::file_status status = fs::status(expanded, ec);
  const bool exists = fs::exists(status);
  const bool isFolder = fs::is_directory(status);

  if (slot == CredentialSlot::ascApiKey) return ascKeyChoice(expanded, exists, isFolder);

  const std::optional<std::string> bytes = readKeyFile(expanded, isFolder);
  if (!bytes) return Problem{Problem::Kind::unreadable, expanded};
  const std::string stored = CredentialPath::abbreviated(expanded);
  CredentialsPatch patch;
  if (slot == CredentialSlot::googleOAuthClient) {
    if (auto problem = CredentialPath::oauthClientProblem(*bytes)) return Problem{Problem::Kind::wrongFile, *problem};
    patch.googleUserOauthClientJson = stored;
    return Save{patch, Details{stored, std::nullopt, {}, {}}};
  }
  if (auto problem = CredentialPath::serviceAccountKeyProblem(*bytes)) return Problem{Problem::Kind::wrongFile, *problem};
  if (slot == CredentialSlot::playServiceAccount) {
    patch.playServiceAccountJson = stored;
  } else {
    patch.googleServiceAccountJson = stored;
  }
  return Save{patch, Details{stored, clientEmail(*bytes), {}, {}}};
}

std::optional<std::string> portfolioRootContaining(const std::string& path, const std::vector<std::string>& roots) {
  // canonicalPath resolves what exists and keeps the missing rest as written: it never throws.
  const std::string canonical = TWConfig::canonicalPath(path);
  for (const std::string& root : roots) {
    const std::string canonicalRoot = TWConfig::canonicalPath(root);
    if (canonical == canonicalRoot) return root;
    const std::string prefix = canonicalRoot == "/" ? canonicalRoot : canonicalRoot + "/";
    if (canonical.rfind(prefix, 0) == 0) return root;
  }
  return std::nullopt;
}

}  // namespace CredentialChoice

namespace CredentialCopy {

const std::string& settingsLocation() {
  static const std::string text = localized("Settings → Keys & credentials");
  return text;
}

const std::string& ascKeySetup() {
  static const std::string text = localized(
      "In App Store Connect → Users and Access → Integrations → App Store Connect API → Team Keys, create a key (Admin "
      "role) and download its AuthKey_….p8 file, then add it in Settings → Keys & credentials → Add App Store Connect "
      "key (.p8)…");
  return text;
}

}  // namespace CredentialCopy

}  // namespace tw
