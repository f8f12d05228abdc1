#pragma once
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TWDomain/Analytics/CrashProvisionResult.hpp"

namespace tw {

// Which Firebase project an app belongs to, from its project files: .firebaserc, then
// android/app/google-services.json, then any GoogleService-Info.plist under ios/.
std::optional<std::string> discoverFirebaseProjectId(const std::filesystem::path& projectFolder);
bool isPlausibleProjectID(std::string_view candidate);

// Prepares one app for crash figures: Firebase project, bundle ids, Google Cloud services and
// the app's tables in the Crashlytics export. Never throws: every problem is a status.
namespace CrashlyticsProvisioning {

struct Deps {
  std::function<std::string()> loadUserADCToken;
  std::function<void(const std::string& projectId, const std::string& email, const std::string& token)> bootstrap;
  std::function<bool(const std::string& projectId, const std::string& datasetId)> datasetExists;
  std::function<std::vector<std::string>(const std::string& projectId, const std::string& datasetId)> listDatasetTables;
  // Scheme and host of the Firebase console, for the link to its integrations page.
  std::string consoleRoot = "https://console.firebase.google.com";
};

inline constexpr double recheckAfterSeconds = 21600;

CrashProvisionResult provision(const std::string& appId, const std::filesystem::path& projectFolder,
                               const std::filesystem::path& runtimeDir, const std::string& serviceAccountEmail,
                               const Deps& deps, double now);

}  // namespace CrashlyticsProvisioning
}  // namespace tw
