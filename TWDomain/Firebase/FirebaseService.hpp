#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "TWCore/JSONValue.hpp"
#include "TWDomain/DeployChecks/CocoapodsEnv.hpp"
#include "TWIntegrations/Google/FirebaseProvisioningClient.hpp"

namespace tw {

struct FirebaseCliStatus {
  std::optional<std::string> firebase;
  std::optional<std::string> flutter;
  std::optional<std::string> oauthClientPath;
  CocoapodsEnv::FlutterfireCheckResult flutterfire;
  CocoapodsEnv::PodCheckResult pod;
  CocoapodsEnv::XcodeprojCheckResult xcodeproj;

  JSONValue toJSON() const;
};

// "ok", "needs_reauth", "error".
enum class FirebaseListStatus { ok, needsReauth, error };
std::string toString(FirebaseListStatus status);

struct FirebaseProjectsResponse {
  FirebaseListStatus status = FirebaseListStatus::error;
  std::vector<FirebaseProvisioningClient::FirebaseProject> projects;
  std::optional<std::string> detail;
  JSONValue toJSON() const;
  bool operator==(const FirebaseProjectsResponse&) const = default;
};

struct AnalyticsAccountsResponse {
  FirebaseListStatus status = FirebaseListStatus::error;
  std::vector<FirebaseProvisioningClient::AnalyticsAccount> accounts;
  std::optional<std::string> detail;
  JSONValue toJSON() const;
  bool operator==(const AnalyticsAccountsResponse&) const = default;
};

// How far one app is wired for Firebase, read from its project files.
struct FirebaseStateResponse {
  std::optional<std::string> firebaseProjectId;
  std::optional<std::string> androidPackage;
  std::optional<std::string> iosBundleId;
  bool hasAndroidConfig = false;
  bool hasIosConfig = false;
  bool hasFirebasePubspecDeps = false;
  bool hasMainDartFirebaseInit = false;
  std::vector<std::string> platforms;
  JSONValue toJSON() const;
  bool operator==(const FirebaseStateResponse&) const = default;
};

struct AddFirebaseResult {
  enum class Status { created, alreadyEnabled };
  Status status = Status::created;
  std::optional<std::string> detail;
  bool operator==(const AddFirebaseResult&) const = default;
};

// A refused Firebase request with an HTTP-like code: 400, 401, 403, 404, 502, 504.
class FirebaseServiceError : public std::runtime_error {
 public:
  FirebaseServiceError(int httpStatus, const std::string& message) : std::runtime_error(message), httpStatus_(httpStatus) {}
  int httpStatus() const { return httpStatus_; }

 private:
  int httpStatus_;
};

// One line summing up a failed Google Cloud call for the user.
std::string googleCloudErrorSummary(const FirebaseApiError& error);

// What Firebase set-up asks before and around the FlutterFire run, with the user's own Google
// sign-in. Holds nothing but its collaborators.
class FirebaseService {
 public:
  struct Deps {
    // Throws GoogleCredsError when there is no usable sign-in.
    std::function<std::string()> loadUserADCToken;
    std::shared_ptr<const FirebaseProvisioningClient> client;
    std::function<std::optional<std::string>(const std::string& tool)> which;
    std::function<CocoapodsEnv::FlutterfireCheckResult()> checkFlutterfire;
    std::function<CocoapodsEnv::PodCheckResult()> checkPod;
    std::function<CocoapodsEnv::XcodeprojCheckResult()> checkXcodeprojGem;
    std::function<std::optional<std::string>()> oauthClientPath;
  };

  static constexpr std::int64_t projectsPageSize = 100;

  explicit FirebaseService(Deps deps) : deps_(std::move(deps)) {}

  FirebaseCliStatus cliStatus() const;
  FirebaseProjectsResponse listProjects() const;
  AnalyticsAccountsResponse listAnalyticsAccounts() const;
  // Throws FirebaseServiceError, or the client's other errors unchanged.
  AddFirebaseResult addFirebase(const std::string& projectId, const std::string& locationId) const;

  static void validateCreate(const std::string& projectId, const std::string& displayName, bool addAnalytics,
                             const std::optional<std::string>& analyticsAccountId);
  static FirebaseStateResponse appState(const std::filesystem::path& projectRoot);
  // The requested platforms, unique and ascending; throws 400 when none or one is missing.
  static std::vector<std::string> resolvePlatforms(const std::vector<std::string>& requested,
                                                   const std::vector<std::string>& present);

 private:
  Deps deps_;
};

}  // namespace tw
