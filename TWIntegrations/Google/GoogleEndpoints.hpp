#pragma once
#include <string>

namespace tw {

// Where the Google clients send their requests. Each root is scheme and host without a trailing
// slash; the clients add the version segment and path. Tests point them at a loopback server.
struct GoogleEndpoints {
  // Google's OAuth 2.0 token endpoint (the refresh of the user's credentials).
  std::string oauthToken = "https://oauth2.googleapis.com/token";
  // Root of the tokeninfo endpoint (/oauth2/v3/tokeninfo).
  std::string tokenInfoRoot = "https://www.googleapis.com";
  std::string bigQueryRoot = "https://bigquery.googleapis.com";
  std::string serviceUsageRoot = "https://serviceusage.googleapis.com";
  std::string resourceManagerRoot = "https://cloudresourcemanager.googleapis.com";
  std::string analyticsAdminRoot = "https://analyticsadmin.googleapis.com";
  std::string analyticsDataRoot = "https://analyticsdata.googleapis.com";
  std::string firebaseRoot = "https://firebase.googleapis.com";
  std::string admobRoot = "https://admob.googleapis.com";
  // A service-account key may name a plain-http token endpoint only on a loopback host, and only
  // when this is set (test servers).
  bool allowLoopbackHTTP = false;

  // Every root (and the token endpoint, root + "/token") on one server.
  static GoogleEndpoints allAt(const std::string& root, bool allowLoopbackHTTP = false);

  bool operator==(const GoogleEndpoints&) const = default;
};

}  // namespace tw
