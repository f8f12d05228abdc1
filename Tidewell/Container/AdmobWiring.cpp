#include "Tidewell/Container/AdmobWiring.hpp"

#include "TWIntegrations/Google/AdmobClient.hpp"
#include "TWIntegrations/Google/AdmobReportCache.hpp"
#include "TWIntegrations/Google/GoogleCreds.hpp"
#include "Tidewell/Container/ServiceWiring.hpp"

namespace tw::AdmobWiring {

AdmobService::Deps serviceDeps(const Inputs& inputs) {
  AdmobService::Deps deps;
  deps.loadUserADCToken = [credentials = inputs.googleCreds] { return credentials->userToken().token; };
  deps.listAccounts = [client = inputs.client](const std::string& token) { return client->listAccounts(token); };
  deps.listApps = [client = inputs.client](const std::string& token, const std::string& account) {
    return client->listApps(token, account);
  };
  deps.fetchReportCached = [client = inputs.client, reports = inputs.reports, root = inputs.runtimeDir](
                               const std::string& token, const AdmobService::FetchArgs& args) {
    AdmobReportCache::Report report =
        reports->rows(*client, token, args.accountName, args.startDate, args.endDate, args.dimensions, args.metrics,
                      root, args.today, args.timeZone, args.reportKind);
    return AdmobService::Report{std::move(report.rows), report.fetchedAt};
  };
  deps.introspectToken = [client = inputs.client](const std::string& token) { return client->tokenInfo(token); };
  deps.scan = [store = inputs.configStore, scanner = inputs.scanner] {
    ServiceWiring::AppListing listing = ServiceWiring::appListing(*store, *scanner);
    return std::make_pair(std::move(listing.apps), std::move(listing.folders));
  };
  deps.runtimeDir = inputs.runtimeDir;
  deps.preferredAccount = [snapshot = inputs.configSnapshot] { return ServiceWiring::preferredAccount(*snapshot); };
  deps.wall = [] { return std::chrono::system_clock::now(); };
  return deps;
}

}  // namespace tw::AdmobWiring
