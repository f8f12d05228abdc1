#include "TWDomain/Analytics/DauProvisioning.hpp"

#include <array>
#include <chrono>
#include <utility>

#include "TWCore/Localization.hpp"
#include "TWDomain/Analytics/CrashlyticsProvisioning.hpp"
#include "TWDomain/Analytics/DauStateStore.hpp"
#include "TWIntegrations/Google/GcpBootstrapClient.hpp"
#include "TWIntegrations/Google/GoogleCreds.hpp"

namespace tw {

namespace {

constexpr std::array<std::pair<DauProvisionResult::Status, const char*>, 4> dauProvisionStatusTexts{{
    {DauProvisionResult::Status::ok, "ok"},
    {DauProvisionResult::Status::needsFirebaseAnalytics, "needs_firebase_analytics"},
    {DauProvisionResult::Status::needsReauth, "needs_reauth"},
    {DauProvisionResult::Status::error, "error"},
}};

DauProvisionResult usageProvisionResult(DauProvisionResult::Status status, std::optional<std::string> projectId,
                                        std::optional<std::string> propertyId, std::optional<std::string> detail) {
  return {status, std::move(projectId), std::move(propertyId), std::move(detail)};
}

double usageWallClockSeconds() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace

std::string toString(DauProvisionResult::Status status) {
  for (const auto& [entry, text] : dauProvisionStatusTexts)
    if (entry == status) return text;
  return "error";
}

std::optional<DauProvisionResult::Status> dauProvisionStatusFromString(std::string_view text) {
  for (const auto& [entry, wire] : dauProvisionStatusTexts)
    if (text == wire) return entry;
  return std::nullopt;
}

namespace DauProvisioning {

DauProvisionResult provision(const std::string& appId, const std::filesystem::path& projectFolder,
                             const std::filesystem::path& runtimeDir, const std::string& serviceAccountEmail,
                             const Deps& deps) {
  using Status = DauProvisionResult::Status;
  const std::optional<std::string> projectId = discoverFirebaseProjectId(projectFolder);
  if (auto entry = DauStateStore::read(runtimeDir, appId)) {
    const bool hasProperty = entry->ga4PropertyId && !entry->ga4PropertyId->empty();
    if (hasProperty && (!projectId || entry->firebaseProjectId == projectId))
      return usageProvisionResult(Status::ok, entry->firebaseProjectId, entry->ga4PropertyId, std::nullopt);
  }
  if (!projectId)
    return usageProvisionResult(
        Status::needsFirebaseAnalytics, std::nullopt, std::nullopt,
        localized("No Firebase project found in .firebaserc / google-services.json / GoogleService-Info.plist"));

  std::string token;
  try {
    token = deps.loadUserADCToken();
  } catch (const GoogleCredsError& failure) {
    return usageProvisionResult(Status::needsReauth, std::nullopt, std::nullopt, failure.message());
  } catch (const std::exception& failure) {
    return usageProvisionResult(Status::needsReauth, std::nullopt, std::nullopt, failure.what());
  }
  try {
    deps.bootstrap(*projectId, serviceAccountEmail, token);
  } catch (const std::exception& failure) {
    return usageProvisionResult(Status::error, projectId, std::nullopt, "GCP bootstrap: " + std::string(failure.what()));
  }
  std::optional<std::string> propertyId;
  try {
    propertyId = deps.lookupGA4PropertyID(*projectId, token);
  } catch (const std::exception& failure) {
    return usageProvisionResult(Status::error, projectId, std::nullopt,
                                "Firebase Mgmt API: " + std::string(failure.what()));
  }
  if (!propertyId || propertyId->empty())
    return usageProvisionResult(Status::needsFirebaseAnalytics, projectId, std::nullopt,
                                localized("Firebase project '") + *projectId +
                                    localized("' has no linked GA4 property — Firebase Analytics may not be enabled."));
  try {
    deps.grantSAViewer(*propertyId, serviceAccountEmail, token);
  } catch (const GrantPermissionError& failure) {
    return usageProvisionResult(Status::error, projectId, propertyId, failure.message());
  } catch (const std::exception& failure) {
    return usageProvisionResult(Status::error, projectId, std::nullopt, "GA Admin API: " + std::string(failure.what()));
  }
  try {
    DauStateStore::write(runtimeDir, appId, {projectId, propertyId, std::nullopt}, usageWallClockSeconds);
  } catch (const std::exception&) {
    // Derived data: the next call provisions again.
  }
  return usageProvisionResult(Status::ok, projectId, propertyId, std::nullopt);
}

}  // namespace DauProvisioning
}  // namespace tw
