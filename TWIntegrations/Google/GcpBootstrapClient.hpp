#pragma once
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TWCore/JSONValue.hpp"
#include "TWIntegrations/Google/BigQueryTypes.hpp"
#include "TWIntegrations/Google/FirebaseProvisioningClient.hpp"
#include "TWIntegrations/Google/GoogleEndpoints.hpp"
#include "TWIntegrations/Http/HTTPTransport.hpp"

namespace tw {

class BootstrapError : public std::exception {
 public:
  BootstrapError(std::string message, std::optional<std::int64_t> statusCode)
      : message_(std::move(message)), statusCode_(statusCode) {}
  const std::string& message() const { return message_; }
  // The HTTP status when a response carried one.
  std::optional<std::int64_t> statusCode() const { return statusCode_; }
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
  std::optional<std::int64_t> statusCode_;
};

// The caller's credentials may not grant access on the Analytics property; the message is shown
// as it stands.
class GrantPermissionError : public GoogleMessageError {
 public:
  using GoogleMessageError::GoogleMessageError;
};

// Prepares a Cloud project for the analytics service account (APIs enabled, IAM roles granted,
// the GA4 property shared) and runs its BigQuery reads. Holds nothing but its collaborators.
class GcpBootstrapClient {
 public:
  // Waits the given seconds; does not fail.
  using Sleeper = std::function<void(double seconds)>;
  // The IAM retry stretch: a value in [0, 1).
  using Jitter = std::function<double()>;
  using MonotonicClock = std::function<double()>;

  static constexpr std::int64_t defaultMaximumBytesBilled = 104857600;
  static constexpr std::int64_t defaultQueryTimeoutMs = 20000;
  static constexpr double batchEnableDeadline = 30;
  static constexpr double batchEnablePollInterval = 1.5;
  static constexpr int maxConflictRetries = 4;
  static constexpr std::string_view analyticsViewerRole = "predefinedRoles/viewer";

  // Analytics Data, Analytics Admin, Firebase Management, BigQuery.
  static const std::vector<std::string>& requiredServices();
  static const std::vector<std::string>& serviceAccountRoles();

  GcpBootstrapClient(std::shared_ptr<HTTPTransport> transport, Sleeper sleeper, Jitter jitter,
                     GoogleEndpoints endpoints = {},
                     MonotonicClock monotonic = FirebaseProvisioningClient::systemMonotonic);

  // A jitter drawn uniformly from [0, 1).
  static double systemJitter();

  // enableServices, then grantProjectRoles with serviceAccountRoles. The first failure ends it.
  void bootstrap(const std::string& projectID, const std::string& serviceAccountEmail, const std::string& token) const;
  // services:batchEnable of requiredServices, its operation followed for at most 30 s.
  void enableServices(const std::string& projectID, const std::string& token) const;
  // Read-modify-write of the project's IAM policy; up to 4 retries on a concurrent edit (409).
  void grantProjectRoles(const std::string& projectID, const std::string& serviceAccountEmail,
                         const std::vector<std::string>& roles, const std::string& token) const;
  // Shares the GA4 property with the address as viewer; an existing grant is success.
  void grantSAViewer(const std::string& propertyID, const std::string& email, const std::string& token) const;
  // The shared JSON request: throws BootstrapError for a failed status.
  JSONValue sendJSON(const std::string& method, const std::string& url, const std::string& token,
                     const std::optional<JSONValue>& body, const std::map<std::string, std::string>& extraHeaders,
                     double timeoutSeconds) const;

  // ---- BigQuery ----
  // One standard-SQL query with named parameters; the rows of the synchronous answer.
  std::vector<BqRow> runQuery(const std::string& projectID, const std::string& token, const std::string& sql,
                              const BqQueryParams& parameters, std::int64_t maximumBytesBilled,
                              std::int64_t timeoutMs) const;
  bool datasetExists(const std::string& projectID, const std::string& datasetID, const std::string& token) const;
  // Table ids across every page, in the order listed.
  std::vector<std::string> listDatasetTables(const std::string& projectID, const std::string& datasetID,
                                             const std::string& token) const;

  std::shared_ptr<HTTPTransport> transport;
  Sleeper sleeper;
  Jitter jitter;

 private:
  // Throws BootstrapError when the id could change a request path.
  static void checkProjectID(const std::string& projectID);
  static void checkBigQueryIDs(const std::string& projectID, const std::optional<std::string>& datasetID);
  HTTPResponse sendBigQuery(const std::string& method, const std::string& url, const std::string& projectID,
                            const std::string& token, std::optional<std::string> body, std::chrono::seconds timeout) const;

  GoogleEndpoints endpoints_;
  MonotonicClock monotonic_;
};

}  // namespace tw
