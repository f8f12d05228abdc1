#pragma once
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tw {

// What the usage provisioning learns of an app's Google side.
struct DauProvisionResult {
  enum class Status { ok, needsFirebaseAnalytics, needsReauth, error };

  Status status = Status::error;
  std::optional<std::string> firebaseProjectId;
  std::optional<std::string> ga4PropertyId;
  std::optional<std::string> detail;
  bool operator==(const DauProvisionResult&) const = default;
};

std::string toString(DauProvisionResult::Status status);
std::optional<DauProvisionResult::Status> dauProvisionStatusFromString(std::string_view text);

// Prepares one app for usage figures: Firebase project, Google Cloud services, the GA4 property
// and the service account's read access to it. Never throws: every problem is a status.
namespace DauProvisioning {

struct Deps {
  std::function<std::string()> loadUserADCToken;
  std::function<void(const std::string& projectId, const std::string& email, const std::string& token)> bootstrap;
  std::function<std::optional<std::string>(const std::string& projectId, const std::string& token)>
      lookupGA4PropertyID;
  // Throws GrantPermissionError when the user may not administer the property.
  std::function<void(const std::string& propertyId, const std::string& email, const std::string& token)>
      grantSAViewer;
};

DauProvisionResult provision(const std::string& appId, const std::filesystem::path& projectFolder,
                             const std::filesystem::path& runtimeDir, const std::string& serviceAccountEmail,
                             const Deps& deps);

}  // namespace DauProvisioning
}  // namespace tw
