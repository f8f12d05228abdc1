#pragma once
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include "TWCore/JSONValue.hpp"
#include "TWExecution/JobEvent.hpp"
#include "TWIntegrations/Google/FirebaseProvisioningClient.hpp"

namespace tw {

// Creates (or links to) a Google Cloud project, enables the Firebase Management API, adds
// Firebase and optionally links Google Analytics, reporting every step as job events. Holds
// nothing between runs.
class FirebaseCreateRunner {
 public:
  // The run was cancelled; its last event was the error "cancelled".
  struct Cancelled : std::exception {
    const char* what() const noexcept override { return "cancelled"; }
  };

  struct Deps {
    // Throws GoogleCredsError when the user's sign-in is missing or expired.
    std::function<std::string()> loadUserADCToken;
    std::shared_ptr<const FirebaseProvisioningClient> client;
    // Waits on a monotonic clock; returns early when the token is stopped.
    std::function<void(double seconds, std::stop_token stop)> sleep;
    std::function<std::string()> reauthCommand;
    // Scheme and host of the Firebase console, for the manual Analytics link.
    std::string firebaseConsoleRoot = "https://console.firebase.google.com";
  };

  struct Request {
    std::string projectId;
    std::string displayName;
    std::string locationId;
    bool addAnalytics = false;
    std::optional<std::string> analyticsAccountId;
  };

  using Emit = std::function<void(JobEvent)>;

  static constexpr const char* firebaseManagementService = "firebase.googleapis.com";
  static constexpr int enableAttempts = 6;
  static constexpr double firstEnableWait = 3.0;

  explicit FirebaseCreateRunner(Deps deps) : deps_(std::move(deps)) {}

  // The project id when the run reached its end; none when it reported a failure itself. Throws
  // Cancelled after emitting "cancelled".
  std::optional<std::string> run(const Request& request, const Emit& emit, std::stop_token stop = {}) const;
  JSONValue enableServiceWithRetry(const std::string& token, const std::string& projectId, const std::string& service,
                                   const Emit& emit, const std::stop_token& stop) const;

 private:
  std::optional<std::string> steps(const Request& request, const Emit& emit, const std::stop_token& stop) const;

  Deps deps_;
};

}  // namespace tw
