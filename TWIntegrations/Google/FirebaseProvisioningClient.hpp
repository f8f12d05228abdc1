#pragma once
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TWCore/JSONValue.hpp"
#include "TWIntegrations/Google/GoogleEndpoints.hpp"
#include "TWIntegrations/Http/HTTPTransport.hpp"

namespace tw {

// A failed HTTP call of the Firebase provisioning client.
class FirebaseApiError : public std::exception {
 public:
  FirebaseApiError(std::int64_t status, JSONValue body, std::string url);

  // The HTTP status, or 0 when no URL could be formed.
  std::int64_t status() const { return status_; }
  // The API's error document, or {"message": <body text>} when it sent none.
  const JSONValue& body() const { return body_; }
  const std::string& url() const { return url_; }
  // "message" of body.error (or of the body itself), else the whole body as JSON text.
  std::string message() const;
  // "status" of body.error (or of the body itself): PERMISSION_DENIED, ALREADY_EXISTS, ...
  std::optional<std::string> apiStatus() const;
  const char* what() const noexcept override { return what_.c_str(); }

 private:
  std::int64_t status_;
  JSONValue body_;
  std::string url_;
  std::string what_;
};

// An error that is only a message.
class GoogleMessageError : public std::exception {
 public:
  explicit GoogleMessageError(std::string message) : message_(std::move(message)) {}
  const std::string& message() const { return message_; }
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

// A long-running operation not done within the wait limit.
class OperationTimeout : public GoogleMessageError {
  using GoogleMessageError::GoogleMessageError;
};
class InvalidProjectID : public GoogleMessageError {
  using GoogleMessageError::GoogleMessageError;
};
class InvalidDisplayName : public GoogleMessageError {
  using GoogleMessageError::GoogleMessageError;
};

// The "done" member of a Google long-running operation: a boolean, or a number other than 0.
bool isOperationDone(const JSONValue& operation);

// Creates and names Cloud projects, enables APIs, adds Firebase and Analytics, waits for their
// operations and lists projects and Analytics accounts. Takes the bearer token from its caller;
// keeps no state and never retries.
class FirebaseProvisioningClient {
 public:
  // Waits the given seconds; does not fail.
  using Sleeper = std::function<void(double seconds)>;
  // Seconds on a monotonic clock.
  using MonotonicClock = std::function<double()>;

  static constexpr double requestTimeout = 15.0;
  static constexpr double pollInterval = 2.0;
  static constexpr double pollTimeout = 90.0;

  struct FirebaseProject {
    std::string projectID;
    std::string displayName;
    std::optional<std::string> projectNumber;
    std::optional<std::string> state;
    bool operator==(const FirebaseProject&) const = default;
  };
  struct GcpProject {
    std::string projectID;
    std::string name;
    std::optional<std::string> projectNumber;
    std::optional<std::string> state;
    bool operator==(const GcpProject&) const = default;
  };
  struct AnalyticsAccount {
    std::string accountID;
    std::string displayName;
    std::optional<std::string> regionCode;
    bool operator==(const AnalyticsAccount&) const = default;
  };

  FirebaseProvisioningClient(std::shared_ptr<HTTPTransport> transport, Sleeper sleeper, GoogleEndpoints endpoints = {},
                             MonotonicClock monotonic = systemMonotonic);

  static double systemMonotonic();
  // The sleeper every Google client uses outside tests: waits on the monotonic clock.
  static void systemSleeper(double seconds);

  // Service roots with their version segments; none ends with a slash.
  std::string firebaseBase() const { return endpoints_.firebaseRoot + "/v1beta1"; }
  std::string resourceManagerBase() const { return endpoints_.resourceManagerRoot + "/v1"; }
  std::string serviceUsageBase() const { return endpoints_.serviceUsageRoot + "/v1"; }
  std::string analyticsAdminBase() const { return endpoints_.analyticsAdminRoot + "/v1beta"; }

  // Throw InvalidProjectID / InvalidDisplayName with the user-facing rule.
  static void validateProjectID(std::string_view projectID);
  static void validateDisplayName(std::string_view displayName);

  JSONValue createProject(const std::string& token, const std::string& projectID, const std::string& name) const;
  JSONValue getProject(const std::string& token, const std::string& projectID) const;
  JSONValue renameProject(const std::string& token, const std::string& projectID, const std::string& displayName) const;
  JSONValue enableService(const std::string& token, const std::string& projectID, const std::string& service) const;
  // {"alreadyEnabled": true} when the project has Firebase already (409).
  JSONValue addFirebase(const std::string& token, const std::string& projectID, const std::string& locationID) const;
  JSONValue addGoogleAnalytics(const std::string& token, const std::string& projectID,
                               const std::string& analyticsAccountID) const;
  // Polls base + "/" + name until done; the first poll at once. Throws OperationTimeout.
  JSONValue pollOperation(const std::string& token, std::string operationName, const std::string& base,
                          double interval, double timeout) const;
  std::vector<FirebaseProject> listFirebaseProjects(const std::string& token, std::int64_t pageSize) const;
  std::vector<GcpProject> listGcpProjects(const std::string& token, std::int64_t pageSize) const;
  std::vector<AnalyticsAccount> listAnalyticsAccounts(const std::string& token) const;
  // The GA4 property linked to the Firebase project, or none (no link, or a blank id).
  std::optional<std::string> analyticsPropertyId(const std::string& token, const std::string& projectID) const;

  std::shared_ptr<HTTPTransport> transport;
  Sleeper sleeper;

 private:
  JSONValue send(const std::string& method, const std::string& url, const std::string& token,
                 const std::optional<JSONValue>& body) const;
  // A project id for a request path; throws InvalidProjectID when it could change the path.
  static std::string projectSegment(const std::string& projectID);

  GoogleEndpoints endpoints_;
  MonotonicClock monotonic_;
};

}  // namespace tw
