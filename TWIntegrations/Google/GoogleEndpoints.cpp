#include "TWIntegrations/Google/GoogleEndpoints.hpp"

namespace tw {

GoogleEndpoints GoogleEndpoints::allAt(const std::string& root, bool allowLoopbackHTTP) {
  GoogleEndpoints endpoints;
  endpoints.oauthToken = root + "/token";
  endpoints.tokenInfoRoot = root;
  endpoints.bigQueryRoot = root;
  endpoints.serviceUsageRoot = root;
  endpoints.resourceManagerRoot = root;
  endpoints.analyticsAdminRoot = root;
  endpoints.analyticsDataRoot = root;
  endpoints.firebaseRoot = root;
  endpoints.admobRoot = root;
  endpoints.allowLoopbackHTTP = allowLoopbackHTTP;
  return endpoints;
}

}  // namespace tw
