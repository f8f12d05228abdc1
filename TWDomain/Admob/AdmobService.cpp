#include "TWDomain/Admob/AdmobService.hpp"

#include <spdlog/spdlog.h>

#include "TWCore/Brand.hpp"
#include "TWCore/Localization.hpp"
#include "TWCore/TWLog.hpp"
#include "TWDomain/Doctor/ConsoleURL.hpp"
#include "TWDomain/ProjectReader.hpp"
#include "TWIntegrations/Google/GoogleCreds.hpp"

namespace tw {

namespace {

using ProvisionStatus = AdmobProvisionResult::Status;

TWLog::Logger admobServiceLog() { return TWLog::logger(Brand::appName, "admob-service"); }

template <class Value>
JSONValue admobAnswerJSON(const std::optional<Value>& value) {
  return value ? JSONValue(*value) : JSONValue();
}

std::string credentialsMessage(const std::exception& failure) {
  if (const auto* creds = dynamic_cast<const GoogleCredsError*>(&failure)) return creds->message();
  return failure.what();
}

std::string admobFailureMessage(const std::exception& failure) {
  if (const auto* admob = dynamic_cast<const AdmobError*>(&failure)) return admob->message();
  return failure.what();
}

CivilDay admobDaysBefore(const CivilDay& day, std::int64_t count) {
  return CivilDay::fromJulianDayNumber(day.julianDayNumber() - count);
}

// The earliest of the fetch times, or now when there is none.
Instant earliestFetch(const std::optional<Instant>& network, const std::optional<Instant>& mediation, Instant now) {
  if (network && mediation) return std::min(*network, *mediation);
  if (network) return *network;
  if (mediation) return *mediation;
  return now;
}

const char* statusWire(AdmobStatusResponse::Status status) {
  switch (status) {
    case AdmobStatusResponse::Status::ok: return "ok";
    case AdmobStatusResponse::Status::needsReauth: return "needs_reauth";
    case AdmobStatusResponse::Status::needsApiEnabled: return "needs_api_enabled";
    case AdmobStatusResponse::Status::needsAdmobAccount: return "needs_admob_account";
    case AdmobStatusResponse::Status::error: return "error";
  }
  return "error";
}

const char* diagnoseWire(AdmobDiagnoseResponse::Status status) {
  switch (status) {
    case AdmobDiagnoseResponse::Status::ok: return "ok";
    case AdmobDiagnoseResponse::Status::needsReauth: return "needs_reauth";
    case AdmobDiagnoseResponse::Status::error: return "error";
  }
  return "error";
}

}  // namespace

JSONValue AdmobStatusResponse::toJSON() const {
  return JSONValue::object({{"status", statusWire(status)},
                            {"accountName", admobAnswerJSON(accountName)},
                            {"activationURL", admobAnswerJSON(activationURL)},
                            {"detail", admobAnswerJSON(detail)}});
}

JSONValue AdmobDiagnoseResponse::toJSON() const {
  JSONValue scopes = JSONValue::array();
  for (const std::string& scope : grantedScopes) scopes.push(scope);
  return JSONValue::object({{"status", diagnoseWire(status)},
                            {"grantedScopes", std::move(scopes)},
                            {"accountEmail", admobAnswerJSON(accountEmail)},
                            {"hasRequiredAdmobScope", hasRequiredAdmobScope},
                            {"detail", admobAnswerJSON(detail)}});
}

CivilDay AdmobService::reportingToday(const std::string& timeZone, Instant now) {
  if (timeZone.empty()) return CivilDay::fromInstant(now, "UTC");
  try {
    return CivilDay::fromInstant(now, timeZone);
  } catch (const std::exception&) {
    admobServiceLog()->error("unknown reporting time zone {}; using UTC", timeZone);
    return CivilDay::fromInstant(now, "UTC");
  }
}

AdmobProvisioning::Deps AdmobService::provisioningDeps() const {
  AdmobProvisioning::Deps deps;
  deps.loadUserADCToken = deps_.loadUserADCToken;
  deps.listAccounts = deps_.listAccounts;
  deps.listApps = deps_.listApps;
  deps.now = [wall = deps_.wall] { return std::chrono::duration<double>(wall().time_since_epoch()).count(); };
  return deps;
}

std::optional<std::string> AdmobService::activationAddress(const std::optional<std::string>& url) const {
  // The address comes out of an API error's text: only an https link to the console is shown.
  const bool console = url && (url->starts_with("https://console.developers.google.com/") ||
                               url->starts_with("https://console.cloud.google.com/"));
  if (!console) return std::nullopt;
  std::string address = ConsoleURL::withAuthUser(*url, deps_.preferredAccount());
  if (address.empty()) return std::nullopt;
  return address;
}

AdmobService::FetchArgs AdmobService::reportArgs(const std::string& accountName, const std::string& timeZone,
                                                 const CivilDay& today, std::int64_t days,
                                                 const std::string& kind) const {
  FetchArgs args;
  args.accountName = accountName;
  args.startDate = admobDaysBefore(today, std::max(days, minimumReportDays) - 1);
  args.endDate = today;
  const bool network = kind == "network";
  args.dimensions = network ? std::vector<std::string>{"DATE", "APP"} : std::vector<std::string>{"DATE", "APP", "AD_SOURCE"};
  args.metrics = {"ESTIMATED_EARNINGS", "IMPRESSIONS", network ? "IMPRESSION_RPM" : "OBSERVED_ECPM"};
  args.today = today;
  args.timeZone = timeZone;
  args.reportKind = kind;
  return args;
}

AdmobService::ProvisionFetch AdmobService::provisionFetch(const std::vector<AdmobProvisioning::Project>& projects,
                                                          std::int64_t days, bool force) const {
  ProvisionFetch fetch;
  fetch.provision = AdmobProvisioning::provision(deps_.runtimeDir, projects, force, provisioningDeps());
  fetch.today = reportingToday(fetch.provision.timeZone, deps_.wall());
  if (fetch.provision.status != ProvisionStatus::ok || !fetch.provision.accountName) return fetch;
  std::string token;
  try {
    token = deps_.loadUserADCToken();
  } catch (const std::exception& failure) {
    fetch.provision.status = ProvisionStatus::needsReauth;
    fetch.provision.detail = credentialsMessage(failure);
    fetch.errorDetail = fetch.provision.detail;
    return fetch;
  }
  try {
    Report report = deps_.fetchReportCached(
        token, reportArgs(*fetch.provision.accountName, fetch.provision.timeZone, fetch.today, days, "network"));
    fetch.rows = std::move(report.rows);
    fetch.dataFetchedAt = report.fetchedAt;
  } catch (const AdmobError& failure) {
    if (failure.kind() == AdmobError::Kind::scope) {
      fetch.provision.status = ProvisionStatus::needsReauth;
      fetch.provision.detail = failure.message();
      fetch.errorDetail = failure.message();
    } else if (failure.kind() == AdmobError::Kind::notEnabled) {
      fetch.provision.status = ProvisionStatus::needsApiEnabled;
      fetch.provision.activationURL = failure.activationURL();
      fetch.provision.detail = failure.message();
      fetch.errorDetail = failure.message();
    } else {
      fetch.errorDetail = "AdMob report: " + failure.message();
    }
  } catch (const std::exception& failure) {
    fetch.errorDetail = "AdMob report: " + std::string(failure.what());
  }
  return fetch;
}

AdmobService::MediationFetch AdmobService::mediation(const std::string& accountName, const std::string& timeZone,
                                                     const CivilDay& today, std::int64_t days) const {
  MediationFetch fetch;
  std::string token;
  try {
    token = deps_.loadUserADCToken();
  } catch (const std::exception& failure) {
    fetch.mediation.detail = credentialsMessage(failure);
    return fetch;
  }
  try {
    Report report = deps_.fetchReportCached(token, reportArgs(accountName, timeZone, today, days, "mediation"));
    for (AdmobRow& row : report.rows)
      if (!row.isAdmobNetwork()) fetch.mediation.rows.push_back(std::move(row));
    fetch.mediation.available = true;
    fetch.fetchedAt = report.fetchedAt;
  } catch (const std::exception& failure) {
    const std::string reason = admobFailureMessage(failure);
    admobServiceLog()->info("mediation report unavailable: {}", reason);
    fetch.mediation.detail = reason;
  }
  return fetch;
}

AdmobPortfolioResponse AdmobService::portfolio(std::int64_t days, bool force) const {
  auto [apps, projects] = deps_.scan();
  bool anyId = false;
  for (const auto& [appId, folder] : projects) {
    const auto [android, ios] = ProjectReader::admobAppIds(folder);
    if ((android && !android->empty()) || (ios && !ios->empty())) {
      anyId = true;
      break;
    }
  }
  if (!anyId) {
    AdmobPortfolioResponse answer(AdmobPortfolioStatus::noAppsLinked);
    answer.totalAppCount = static_cast<std::int64_t>(projects.size());
    answer.detail = localized("None of your ") + std::to_string(projects.size()) +
                    localized(" apps has an AdMob App ID yet — AdMob is optional. Add it to an app from its Overview → "
                              "Set Up AdMob.");
    return answer;
  }

  const ProvisionFetch fetch = provisionFetch(projects, days, force);
  const AdmobProvisionResult& result = fetch.provision;
  const std::int64_t total = result.totalAppCount;
  auto answerWith = [&](AdmobPortfolioStatus status, std::optional<std::string> detail) {
    AdmobPortfolioResponse answer(status);
    answer.totalAppCount = total;
    answer.detail = std::move(detail);
    return answer;
  };
  switch (result.status) {
    case ProvisionStatus::needsReauth: return answerWith(AdmobPortfolioStatus::needsReauth, result.detail);
    case ProvisionStatus::needsAdmobAccount: return answerWith(AdmobPortfolioStatus::needsAdmobAccount, result.detail);
    case ProvisionStatus::needsApiEnabled: {
      AdmobPortfolioResponse answer = answerWith(AdmobPortfolioStatus::needsApiEnabled, result.detail);
      answer.activationURL = activationAddress(result.activationURL);
      return answer;
    }
    case ProvisionStatus::ok:
    case ProvisionStatus::error: break;
  }
  if (result.status != ProvisionStatus::ok || !fetch.rows) {
    AdmobPortfolioResponse answer = answerWith(AdmobPortfolioStatus::error, fetch.errorDetail ? fetch.errorDetail : result.detail);
    answer.accountName = result.accountName;
    return answer;
  }
  if (!result.apps || result.apps->empty()) {
    AdmobPortfolioResponse answer = answerWith(
        AdmobPortfolioStatus::noAppsLinked,
        localized("AdMob account is wired but none of your ") + std::to_string(total) +
            localized(" Flutter apps' AdMob App IDs (ca-app-pub-…~…) appear in the AdMob account. Check "
                      "AndroidManifest.xml's com.google.android.gms.ads.APPLICATION_ID meta-data."));
    answer.accountName = result.accountName;
    return answer;
  }
  const MediationFetch mediated = mediation(result.accountName.value_or(""), result.timeZone, fetch.today, days);
  AdmobAggregate::PortfolioInput input;
  input.rows = *fetch.rows;
  input.apps = std::move(apps);
  input.linked = *result.apps;
  input.accountName = result.accountName;
  input.today = fetch.today;
  input.seriesStart = admobDaysBefore(fetch.today, days - 1);
  input.seriesEnd = fetch.today;
  input.refreshedAt = earliestFetch(fetch.dataFetchedAt, mediated.fetchedAt, deps_.wall());
  input.totalAppCount = total;
  input.currencyCode = result.currencyCode;
  input.timeZone = result.timeZone;
  input.mediation = mediated.mediation;
  return AdmobAggregate::portfolio(input);
}

AdmobAppResponse AdmobService::app(const std::string& appId, const std::filesystem::path& projectFolder,
                                   std::int64_t days, bool force) const {
  const auto [android, ios] = ProjectReader::admobAppIds(projectFolder);
  const std::optional<std::string> id = android ? android : ios;
  if (!id || id->empty()) {
    AdmobAppResponse answer(AdmobAppStatus::noAdmobSetup, appId);
    answer.detail = localized(
        "No ca-app-pub-…~… found in AndroidManifest.xml or Info.plist — this app doesn't appear to use AdMob.");
    return answer;
  }
  auto [apps, projects] = deps_.scan();
  const ProvisionFetch fetch = provisionFetch(projects, days, force);
  const AdmobProvisionResult& result = fetch.provision;
  auto answerWith = [&](AdmobAppStatus status, std::optional<std::string> detail) {
    AdmobAppResponse answer(status, appId);
    answer.admobAppID = id;
    answer.detail = std::move(detail);
    return answer;
  };
  switch (result.status) {
    case ProvisionStatus::needsReauth: return answerWith(AdmobAppStatus::needsReauth, result.detail);
    case ProvisionStatus::needsAdmobAccount: return answerWith(AdmobAppStatus::error, result.detail);
    case ProvisionStatus::needsApiEnabled: {
      AdmobAppResponse answer = answerWith(AdmobAppStatus::needsApiEnabled, result.detail);
      answer.activationURL = activationAddress(result.activationURL);
      return answer;
    }
    case ProvisionStatus::ok:
    case ProvisionStatus::error: break;
  }
  if (result.status != ProvisionStatus::ok || !fetch.rows)
    return answerWith(AdmobAppStatus::error, fetch.errorDetail ? fetch.errorDetail : result.detail);
  const AdmobAppEntry* entry = nullptr;
  if (result.apps)
    if (auto found = result.apps->find(appId); found != result.apps->end()) entry = &found->second;
  if (!entry)
    return answerWith(AdmobAppStatus::appNotLinked,
                      localized("This Flutter app's AdMob App ID (") + *id +
                          localized(") isn't registered in your AdMob account, or hasn't propagated yet. Add it at ") +
                          AdmobProvisioning::consoleHost + localized(" → Apps and reload."));

  const std::string publicId = entry->admobAppId.value_or("");
  const std::string internalId = entry->admobAppInternalId.value_or("");
  auto ofThisApp = [&](const std::vector<AdmobRow>& rows) {
    std::vector<AdmobRow> selected;
    for (const AdmobRow& row : rows)
      if (row.admobAppID && !row.admobAppID->empty() && (*row.admobAppID == publicId || *row.admobAppID == internalId))
        selected.push_back(row);
    return selected;
  };
  MediationFetch mediated = mediation(result.accountName.value_or(""), result.timeZone, fetch.today, days);
  mediated.mediation.rows = ofThisApp(mediated.mediation.rows);
  AdmobAggregate::AppInput input;
  input.rows = ofThisApp(*fetch.rows);
  input.appId = appId;
  input.admobAppId = publicId;
  input.today = fetch.today;
  input.seriesEnd = fetch.today;
  input.seriesStart = admobDaysBefore(fetch.today, days - 1);
  input.refreshedAt = earliestFetch(fetch.dataFetchedAt, mediated.fetchedAt, deps_.wall());
  input.currencyCode = result.currencyCode;
  input.timeZone = result.timeZone;
  input.mediation = std::move(mediated.mediation);
  return AdmobAggregate::app(input);
}

AdmobStatusResponse AdmobService::status() const {
  AdmobStatusResponse answer;
  std::string token;
  try {
    token = deps_.loadUserADCToken();
  } catch (const std::exception& failure) {
    answer.status = AdmobStatusResponse::Status::needsReauth;
    answer.detail = credentialsMessage(failure);
    return answer;
  }
  auto listingFailed = [&](const std::exception& failure) {
    if (const auto* admob = dynamic_cast<const AdmobError*>(&failure)) {
      answer.detail = admob->message();
      if (admob->kind() == AdmobError::Kind::scope) answer.status = AdmobStatusResponse::Status::needsReauth;
      else if (admob->kind() == AdmobError::Kind::notEnabled) {
        answer.status = AdmobStatusResponse::Status::needsApiEnabled;
        answer.activationURL = activationAddress(admob->activationURL());
      } else {
        answer.status = AdmobStatusResponse::Status::error;
      }
    } else {
      answer.status = AdmobStatusResponse::Status::error;
      answer.detail = failure.what();
    }
    return answer;
  };
  std::vector<AdmobAccount> accounts;
  try {
    accounts = deps_.listAccounts(token);
  } catch (const std::exception& failure) {
    return listingFailed(failure);
  }
  if (accounts.empty()) {
    answer.status = AdmobStatusResponse::Status::needsAdmobAccount;
    answer.detail = localized("No AdMob accounts associated with this Google identity. Sign in at ") +
                    AdmobProvisioning::consoleHost + localized(" to create one.");
    return answer;
  }
  const std::string account = accounts.front().name.value_or("");
  answer.accountName = account;
  try {
    deps_.listApps(token, account);
  } catch (const std::exception& failure) {
    return listingFailed(failure);
  }
  answer.status = AdmobStatusResponse::Status::ok;
  return answer;
}

AdmobDiagnoseResponse AdmobService::diagnose() const {
  AdmobDiagnoseResponse answer;
  std::string token;
  try {
    token = deps_.loadUserADCToken();
  } catch (const std::exception& failure) {
    answer.status = AdmobDiagnoseResponse::Status::needsReauth;
    answer.detail = credentialsMessage(failure);
    return answer;
  }
  AdmobTokenInfo info;
  try {
    info = deps_.introspectToken(token);
  } catch (const std::exception& failure) {
    answer.detail = admobFailureMessage(failure);
    return answer;
  }
  const std::string scopes = info.scope.value_or("");
  for (std::size_t start = 0; start < scopes.size();) {
    const std::size_t space = scopes.find(' ', start);
    const std::string piece = scopes.substr(start, space == std::string::npos ? std::string::npos : space - start);
    if (!piece.empty()) answer.grantedScopes.push_back(piece);
    if (space == std::string::npos) break;
    start = space + 1;
  }
  const std::string required = std::string(GoogleScopes::prefix) + "admob.readonly";
  answer.hasRequiredAdmobScope =
      std::find(answer.grantedScopes.begin(), answer.grantedScopes.end(), required) != answer.grantedScopes.end();
  answer.accountEmail = info.email;
  answer.status = AdmobDiagnoseResponse::Status::ok;
  return answer;
}

}  // namespace tw
