#include "TWDomain/Admob/AdmobProvisioning.hpp"

#include "TWCore/Localization.hpp"
#include "TWDomain/ProjectReader.hpp"
#include "TWIntegrations/Google/GoogleCreds.hpp"

namespace tw {

namespace {

using ProvisionStatus = AdmobProvisionResult::Status;

std::string lastNameComponent(const std::optional<std::string>& name) {
  const std::string text = name.value_or("");
  std::string last;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t slash = text.find('/', start);
    const std::string part = text.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (!part.empty()) last = part;
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return last;
}

// The mapping of a failed AdMob listing; the account name is kept except for a missing scope.
AdmobProvisionResult listingFailure(AdmobProvisionResult result, const std::string& prefix) {
  try {
    throw;
  } catch (const AdmobError& failure) {
    switch (failure.kind()) {
      case AdmobError::Kind::api:
        result.status = ProvisionStatus::error;
        result.detail = prefix + failure.message();
        break;
      case AdmobError::Kind::scope:
        result.status = ProvisionStatus::needsReauth;
        result.accountName.reset();
        result.detail = failure.message();
        break;
      case AdmobError::Kind::notEnabled:
        result.status = ProvisionStatus::needsApiEnabled;
        result.activationURL = failure.activationURL();
        result.detail = failure.message();
        break;
    }
  } catch (const std::exception& failure) {
    result.status = ProvisionStatus::error;
    result.detail = prefix + failure.what();
  }
  return result;
}

}  // namespace

std::string toString(AdmobProvisionResult::Status status) {
  switch (status) {
    case ProvisionStatus::ok: return "ok";
    case ProvisionStatus::needsReauth: return "needs_reauth";
    case ProvisionStatus::needsApiEnabled: return "needs_api_enabled";
    case ProvisionStatus::needsAdmobAccount: return "needs_admob_account";
    case ProvisionStatus::error: return "error";
  }
  return "error";
}

namespace AdmobProvisioning {

AdmobProvisionResult provision(const std::filesystem::path& runtimeDir, const std::vector<Project>& projects,
                               bool force, const Deps& deps) {
  AdmobProvisionResult result;
  result.totalAppCount = static_cast<std::int64_t>(projects.size());

  const AdmobState state = AdmobStateStore::load(runtimeDir);
  // A stamp from the future (a clock set back, an edited file) is not fresh for ever.
  const double age = deps.now() - state.provisionedAt.value_or(0);
  const bool fresh = state.accountName && !state.accountName->empty() && age >= 0 && age < freshnessSeconds;
  if (!force && fresh) {
    result.status = ProvisionStatus::ok;
    result.accountName = state.accountName;
    result.apps = state.apps;
    result.currencyCode = state.currencyCode.value_or("");
    result.timeZone = state.timeZone.value_or("");
    return result;
  }

  std::string token;
  try {
    token = deps.loadUserADCToken();
  } catch (const GoogleCredsError& failure) {
    result.status = ProvisionStatus::needsReauth;
    result.detail = failure.message();
    return result;
  } catch (const std::exception& failure) {
    result.status = ProvisionStatus::needsReauth;
    result.detail = failure.what();
    return result;
  }

  std::vector<AdmobAccount> accounts;
  try {
    accounts = deps.listAccounts(token);
  } catch (...) {
    return listingFailure(result, "AdMob accounts.list: ");
  }
  if (accounts.empty() || !accounts.front().name || accounts.front().name->empty()) {
    result.status = ProvisionStatus::needsAdmobAccount;
    result.detail = localized("No AdMob account associated with this Google identity. Sign in at ") +
                    consoleHost + localized(" to create one, then refresh.");
    return result;
  }
  const std::string accountName = *accounts.front().name;
  const std::string currencyCode = accounts.front().currencyCode.value_or("");
  const std::string timeZone = accounts.front().reportingTimeZone.value_or("");
  result.accountName = accountName;

  std::vector<AdmobApp> admobApps;
  try {
    admobApps = deps.listApps(token, accountName);
  } catch (...) {
    return listingFailure(result, "AdMob apps.list: ");
  }
  std::map<std::string, const AdmobApp*> byAppId;
  for (const AdmobApp& app : admobApps)
    if (app.appID && !app.appID->empty()) byAppId[*app.appID] = &app;

  std::map<std::string, AdmobAppEntry> entries;
  for (const auto& [appId, folder] : projects) {
    const auto [android, ios] = ProjectReader::admobAppIds(folder);
    std::string chosen;
    std::string detectedFrom;
    if (android && !android->empty()) chosen = *android, detectedFrom = "android";
    else if (ios && !ios->empty()) chosen = *ios, detectedFrom = "ios";
    else continue;
    auto found = byAppId.find(chosen);
    if (found == byAppId.end()) continue;
    entries[appId] = {chosen, lastNameComponent(found->second->name), detectedFrom, std::nullopt};
  }

  try {
    AdmobStateStore::write(runtimeDir, accountName, entries, currencyCode, timeZone, deps.now);
  } catch (const std::exception& failure) {
    result.status = ProvisionStatus::error;
    result.detail = "persist failed: " + std::string(failure.what());
    return result;
  }
  result.status = ProvisionStatus::ok;
  result.apps = std::move(entries);
  result.currencyCode = currencyCode;
  result.timeZone = timeZone;
  return result;
}

}  // namespace AdmobProvisioning
}  // namespace tw
