#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "TWCore/CivilDay.hpp"
#include "TWCore/JSONValue.hpp"
#include "TWIntegrations/Google/AdmobRow.hpp"
#include "TWIntegrations/Google/GoogleEndpoints.hpp"
#include "TWIntegrations/Http/HTTPTransport.hpp"

namespace tw {

// The read-only AdMob API v1 client: token introspection, accounts, apps and network and
// mediation reports. Every failure is an AdmobError telling a missing scope, a disabled API and
// any other failure apart; 429 and the usual 5xx are retried (3 attempts, 0.4 s x 2^n +-25 %).
// Stateless; the caller supplies the user's access token.
class AdmobClient {
 public:
  // Waits the given seconds; does not fail.
  using Sleeper = std::function<void(double seconds)>;
  // The retry stretch, a value in [-0.25, 0.25].
  using Jitter = std::function<double()>;

  // A parsed document handed out of the retried request.
  struct JSONBox {
    JSONValue value;
  };

  static constexpr std::chrono::seconds requestTimeout{20};
  static constexpr int maxAttempts = 3;
  static constexpr int maxAppPages = 50;

  AdmobClient(std::shared_ptr<HTTPTransport> transport, Sleeper sleeper, GoogleEndpoints endpoints = {},
              Jitter jitter = systemJitter);

  static double systemJitter();
  // 429, 500, 502, 503, 504.
  static const std::set<std::int64_t>& retryableStatuses();

  // The scopes and address a token carries. One request, never retried.
  AdmobTokenInfo tokenInfo(const std::string& accessToken) const;
  std::vector<AdmobAccount> listAccounts(const std::string& accessToken) const;
  // Every page (at most 50), in page order.
  std::vector<AdmobApp> listApps(const std::string& accessToken, const std::string& accountName) const;
  std::vector<AdmobRow> networkReport(const std::string& accessToken, const std::string& accountName, const CivilDay& start,
                                      const CivilDay& end, const std::vector<std::string>& dimensions,
                                      const std::vector<std::string>& metrics) const;
  std::vector<AdmobRow> mediationReport(const std::string& accessToken, const std::string& accountName,
                                        const CivilDay& start, const CivilDay& end,
                                        const std::vector<std::string>& dimensions,
                                        const std::vector<std::string>& metrics) const;

  // The error of a failed AdMob answer (headers keyed by lower-cased name).
  static AdmobError classifyFailure(std::int64_t status, std::string_view body,
                                    const std::map<std::string, std::string>& headers);
  // The first Cloud console link in the text, trailing punctuation removed; only a link whose
  // host is exactly the console's.
  static std::optional<std::string> activationLink(std::string_view text);
  // Reads one report row object.
  static AdmobRow rowFromReport(const JSONValue& row);

  std::shared_ptr<HTTPTransport> transport;
  Sleeper sleeper;

 private:
  JSONBox withRetry(int attempts, const std::function<JSONBox()>& operation) const;
  // One request to the AdMob API and the parsed answer ({} for an empty body).
  JSONBox fetch(const std::string& method, const std::string& path, const std::string& accessToken,
                const std::optional<std::string>& body) const;
  static void checkAccountName(const std::string& accountName);
  std::vector<AdmobRow> report(const std::string& kind, const std::string& accessToken, const std::string& accountName,
                               const CivilDay& start, const CivilDay& end, const std::vector<std::string>& dimensions,
                               const std::vector<std::string>& metrics) const;

  GoogleEndpoints endpoints_;
  Jitter jitter_;
};

}  // namespace tw
