// The Google sign-ins: the user's application default credentials and the service-account keys.
#include <set>
#include <sstream>
#include <system_error>

#include "TWCore/Localization.hpp"
#include "TWCore/SmallFileReader.hpp"
#include "TWCore/StateStore.hpp"
#include "TWCore/TWConfig.hpp"
#include "TWDomain/Doctor/ConsoleURL.hpp"
#include "TWDomain/Doctor/LoginLedger.hpp"
#include "TWDomain/Doctor/LoginProbeEngine.hpp"

namespace tw {
namespace fs = std::filesystem;

namespace {

constexpr double adcTestingWindow = 604800;
constexpr double adcExpiringWindow = 172800;
constexpr double adcOutlivedMargin = 3660;

std::optional<JSONValue> credentialObject(const fs::path& file) {
  try {
    JSONValue json = JSONValue::parse(SmallFileReader::read(file));
    if (json.objectValue()) return json;
  } catch (...) {
  }
  return std::nullopt;
}

std::optional<std::string> nonEmptyText(const JSONValue* object, std::string_view key) {
  if (!object || !object->objectValue()) return std::nullopt;
  const JSONValue* value = (*object)[key];
  if (!value || !value->stringPointer() || value->stringPointer()->empty()) return std::nullopt;
  return *value->stringPointer();
}

// The "installed" (else "web") section of an OAuth client file.
std::optional<JSONValue> oauthClientSection(const std::optional<std::string>& clientPath) {
  if (!clientPath || clientPath->empty()) return std::nullopt;
  std::optional<JSONValue> client = credentialObject(TWConfig::expandingTilde(*clientPath));
  if (!client) return std::nullopt;
  for (const char* key : {"installed", "web"})
    if (const JSONValue* section = (*client)[key]; section && section->objectValue()) return *section;
  return std::nullopt;
}

std::string failureText(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const GoogleCredsError& error) {
    return error.message();
  } catch (const std::exception& error) {
    return error.what();
  } catch (...) {
    return TW_L("unknown error", "Login detail");
  }
}

double secondsBetween(Instant from, Instant to) { return std::chrono::duration<double>(to - from).count(); }

std::optional<Instant> modificationDate(const fs::path& file) {
  std::error_code error;
  const auto written = fs::last_write_time(file, error);
  if (error) return std::nullopt;
  return std::chrono::time_point_cast<Instant::duration>(std::chrono::file_clock::to_sys(written));
}

std::string withoutScopePrefix(const std::string& scope) {
  return scope.starts_with(GoogleScopes::prefix) ? scope.substr(GoogleScopes::prefix.size()) : scope;
}

}  // namespace

LoginItem LoginProbeEngine::googleAccountItem() const {
  const Instant now = currentTime();
  LoginItem item = loginItemBase("google_adc", TW_L("Google account (gcloud ADC)", "Login item"), "Google");
  item.state = LoginState::ok;
  item.actions.push_back({LoginAction::Kind::terminal, TW_L("Sign in in Terminal", "Login action"),
                          deps_.adcReauthCommand ? deps_.adcReauthCommand() : std::string()});
  const std::optional<JSONValue> client = oauthClientSection(deps_.oauthClientPath);
  if (std::optional<std::string> project = nonEmptyText(client ? &*client : nullptr, "project_id")) {
    item.actions.push_back({LoginAction::Kind::url, TW_L("OAuth consent screen", "Login action"),
                            ConsoleURL::withAuthUser("https://console.cloud.google.com/auth/audience?project=" +
                                                         percentEncoded(*project),
                                                     deps_.preferredAccount)});
  }
  const bool gcloudFound = deps_.which && deps_.which("gcloud").has_value();
  if (!gcloudFound)
    item.actions.push_back({LoginAction::Kind::url, TW_L("Install the gcloud CLI", "Login action"),
                            "https://cloud.google.com/sdk/docs/install"});

  const fs::path adcPath = deps_.adcFile ? deps_.adcFile() : fs::path();
  const std::optional<JSONValue> adc = credentialObject(adcPath);
  if (!adc) {
    std::error_code error;
    const bool exists = !adcPath.empty() && fs::exists(adcPath, error);
    item.state = deps_.oauthClientPath && !deps_.oauthClientPath->empty() ? LoginState::renew : LoginState::notSetUp;
    item.summary = exists ? TW_L("credential file unreadable — sign in again", "Login summary")
                          : TW_L("not signed in", "Login summary");
    item.signedOut = !exists;
    item.detail = TW_L("No user login at ", "Login detail") + adcPath.string() + ".";
    if (!gcloudFound) *item.detail += TW_L(" The gcloud CLI isn't installed either — install it first.", "Login detail");
    return item;
  }

  const JSONValue* typeValue = (*adc)["type"];
  const std::string type = typeValue && typeValue->stringPointer() ? *typeValue->stringPointer() : "missing";
  const std::optional<std::string> refreshToken = nonEmptyText(&*adc, "refresh_token");
  if (type != "authorized_user" || !refreshToken) {
    item.state = LoginState::renew;
    item.summary = TW_L("not a user login (type=", "Login summary") + type + ")";
    item.detail = TW_L("AdMob only accepts a user OAuth login — a service-account ADC can't serve it.", "Login detail");
    return item;
  }
  item.account = nonEmptyText(&*adc, "account");

  // When this sign-in was first seen: the Testing window counts from there.
  std::optional<StateStore<LoginLedger>> ledgerStore;
  if (deps_.ledgerURL) ledgerStore.emplace(*deps_.ledgerURL);
  LoginLedger ledger = ledgerStore ? ledgerStore->load().value_or(LoginLedger{}) : LoginLedger{};
  const std::string fingerprint = adcFingerprint(*refreshToken);
  if (!ledger.adc || ledger.adc->fingerprint != fingerprint)
    ledger.adc = LoginLedger::AdcRecord{fingerprint, modificationDate(adcPath).value_or(now), false};
  LoginLedger::AdcRecord& record = *ledger.adc;
  item.issuedAt = record.issuedAt;
  const Instant estimatedExpiry =
      record.issuedAt + std::chrono::duration_cast<Instant::duration>(std::chrono::duration<double>(adcTestingWindow));

  const std::optional<std::string> configuredClient = nonEmptyText(client ? &*client : nullptr, "client_id");
  const std::optional<std::string> adcClient = nonEmptyText(&*adc, "client_id");
  const bool otherClient = configuredClient && adcClient && *configuredClient != *adcClient;

  try {
    if (!deps_.refreshADC) throw std::runtime_error(TW_L("Google credentials are not available", "Login detail"));
    const GoogleAccessToken token = deps_.refreshADC();
    if (!record.outlivedTestWindow && secondsBetween(estimatedExpiry, now) > adcOutlivedMargin)
      record.outlivedTestWindow = true;
    if (record.outlivedTestWindow) {
      item.expiry = LoginExpiryKind::never;
      item.summary = TW_L("signed in · no 7-day limit (OAuth app is published)", "Login summary");
    } else if (otherClient) {
      item.summary = TW_L("signed in · expiry unknown", "Login summary");
      item.detail = TW_L("Signed in ", "Login detail") + loginDateText(record.issuedAt) +
                    TW_L(" with a different OAuth client than the configured one, so the 7-day Testing-mode estimate "
                         "doesn't apply.",
                         "Login detail");
    } else {
      item.expiry = LoginExpiryKind::estimated;
      item.expiresAt = estimatedExpiry;
      const double remaining = secondsBetween(now, estimatedExpiry);
      item.state = remaining <= adcExpiringWindow ? LoginState::expiring : LoginState::ok;
      item.summary = remaining > 0 ? TW_L("signed in · expires in ~", "Login summary") + compactDuration(remaining)
                                   : TW_L("signed in · past the 7-day mark — expires any moment", "Login summary");
      item.detail = TW_L("Signed in ", "Login detail") + loginDateText(record.issuedAt) +
                    TW_L(". While the OAuth consent screen is in Testing, Google expires this login 7 days after "
                         "sign-in; publishing the app (OAuth consent screen → Audience → Publish) removes the limit.",
                         "Login detail");
    }
    std::set<std::string> granted;
    std::istringstream scopes(token.grantedScope.value_or(""));
    for (std::string scope; scopes >> scope;) granted.insert(scope);
    std::string missing;
    if (!granted.empty()) {
      for (const std::string& scope : GoogleScopes::adcLogin())
        if (!granted.contains(scope)) missing += (missing.empty() ? "" : ", ") + withoutScopePrefix(scope);
    }
    if (!missing.empty()) {
      item.state = LoginState::renew;
      item.summary = TW_L("signed in, but missing scope: ", "Login summary") + missing;
      item.detail = TW_L("Sign in again with the full scope list — AdMob needs admob.readonly.", "Login detail");
    }
  } catch (...) {
    const std::string text = failureText(std::current_exception());
    if (record.outlivedTestWindow) {
      item.expiry = LoginExpiryKind::never;
    } else if (!otherClient) {
      item.expiry = LoginExpiryKind::estimated;
      item.expiresAt = estimatedExpiry;
    }
    if (isTransientFailure(text)) {
      item.state = LoginState::unverified;
      item.summary = TW_L("couldn't reach Google — not verified", "Login summary");
    } else {
      item.state = LoginState::renew;
      item.summary = text.find("invalid_grant") != std::string::npos || text.find("invalid_rapt") != std::string::npos
                         ? TW_L("expired — sign in again", "Login summary")
                         : TW_L("rejected by Google — sign in again", "Login summary");
    }
    item.detail = text;
  }
  if (ledgerStore) {
    try {
      ledgerStore->save(ledger);
    } catch (...) {
      // The ledger only sharpens the next estimate.
    }
  }
  return item;
}

namespace {

struct ServiceAccountSlot {
  std::string id;
  std::string label;
  std::string glob;
  std::optional<std::string> keyPath;
  std::vector<std::string> scopes;
  std::string noMatch;
};

LoginItem serviceAccountItem(const LoginProbeEngine::Deps& deps, const ServiceAccountSlot& slot) {
  LoginItem item = loginItemBase(slot.id, slot.label, "Google");
  item.state = LoginState::ok;
  if (slot.glob.empty()) {
    item.state = LoginState::notSetUp;
    item.summary = TW_L("not configured", "Login summary");
    item.detail = TW_L("Choose the service account's JSON key in Settings → Keys & credentials.", "Login detail");
    return item;
  }
  if (!slot.keyPath) {
    item.state = LoginState::renew;
    item.summary = slot.noMatch;
    item.detail = TW_L("Configured: ", "Login detail") + slot.glob;
    return item;
  }
  if (std::optional<JSONValue> key = credentialObject(*slot.keyPath)) {
    if (const JSONValue* email = (*key)["client_email"]; email && email->stringPointer())
      item.account = *email->stringPointer();
    if (std::optional<std::string> project = nonEmptyText(&*key, "project_id")) {
      item.actions.push_back({LoginAction::Kind::url, TW_L("Service account keys", "Login action"),
                              ConsoleURL::withAuthUser("https://console.cloud.google.com/iam-admin/serviceaccounts?project=" +
                                                           percentEncoded(*project),
                                                       deps.preferredAccount)});
    }
  }
  try {
    if (!deps.mintSA) throw std::runtime_error(TW_L("Google credentials are not available", "Login detail"));
    deps.mintSA(*slot.keyPath, slot.scopes);
    item.expiry = LoginExpiryKind::never;
    item.summary = TW_L("key valid · keys don't expire (until deleted)", "Login summary");
  } catch (...) {
    const std::string text = failureText(std::current_exception());
    item.detail = text;
    if (LoginProbeEngine::isTransientFailure(text)) {
      item.state = LoginState::unverified;
      item.summary = TW_L("couldn't reach Google — not verified", "Login summary");
    } else {
      item.state = LoginState::renew;
      item.summary = text.find("invalid_grant") != std::string::npos || text.find("Invalid JWT") != std::string::npos
                         ? TW_L("key rejected — it was deleted or disabled; create a new key", "Login summary")
                         : TW_L("key unusable — ", "Login summary") + loginTextPrefix(text, 80);
    }
  }
  return item;
}

}  // namespace

std::vector<LoginItem> LoginProbeEngine::serviceAccountItems() const {
  std::vector<LoginItem> items{serviceAccountItem(
      deps_, {"play_sa", TW_L("Google Play service account", "Login item"), deps_.playSAGlob, deps_.playSAPath,
              GoogleScopes::play(),
              TW_L("the key location in Settings → Keys & credentials matches no single file", "Login summary")})};
  if (!deps_.googleSAConfiguredPath) return items;
  const std::string expanded = TWConfig::expandingTilde(*deps_.googleSAConfiguredPath);
  if (deps_.playSAPath && *deps_.playSAPath == expanded) return items;
  std::error_code error;
  const bool present = !expanded.empty() && fs::exists(expanded, error);
  items.push_back(serviceAccountItem(
      deps_, {"google_sa", TW_L("Google service account (GA4 / BigQuery)", "Login item"), *deps_.googleSAConfiguredPath,
              present ? std::optional(expanded) : std::nullopt, GoogleScopes::cloudPlatform(),
              TW_L("the Google service-account key in Settings points at a missing file", "Login summary")}));
  return items;
}

}  // namespace tw
