#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "TWCore/JSONValue.hpp"
#include "TWDomain/Analytics/CrashAggregator.hpp"

namespace tw {

// One app's fatal crash issues over the last few days, or why they cannot be read.
struct CrashesResponse {
  std::string status;  // the provisioning's wire strings
  std::optional<std::string> firebaseProjectId;
  std::optional<std::string> androidBundleId;
  std::optional<std::string> iosBundleId;
  std::optional<std::string> currentVersion;
  std::optional<std::vector<CrashItem>> crashes;
  std::optional<std::string> consoleIntegrationsUrl;
  std::optional<std::string> detail;

  // snake_case keys; absent optionals left out.
  JSONValue toJSON() const;
  static CrashesResponse fromJSON(const JSONValue& json);
  bool operator==(const CrashesResponse&) const = default;
};

// Reads one app's crashes through the crash provisioning and the export queries, with a short
// in-memory cache per (app, window).
class CrashesService {
 public:
  struct Deps {
    std::filesystem::path runtimeDir;
    std::function<std::optional<std::string>()> serviceAccountPath;
    std::function<std::string(const std::string& keyPath)> saEmailFromJson;
    // Throws GoogleCredsError when the credentials refuse the key.
    std::function<std::string(const std::string& keyPath)> loadCrashlyticsSA;
    std::function<CrashProvisionResult(const std::string& appId, const std::filesystem::path& projectFolder,
                                       const std::filesystem::path& runtimeDir, const std::string& email,
                                       const std::string& token)>
        ensureProvisioned;
    std::function<std::vector<CrashItem>(const CrashAggregator::FetchArgs&)> fetchTopCrashes;
    std::function<std::string(const std::filesystem::path& projectFolder)> parsePubspecVersion;
    std::function<double()> now;
  };

  static constexpr double okLifetimeSeconds = 1800;
  static constexpr double failureLifetimeSeconds = 60;

  explicit CrashesService(Deps deps) : deps_(std::move(deps)) {}

  void clearCache();
  // days within 1...30 (callers clamp). A cancelled caller's failure is not remembered.
  CrashesResponse crashes(const std::string& appId, const std::filesystem::path& projectFolder, std::int64_t days,
                          std::stop_token cancellation = {});

 private:
  struct CachedAnswer {
    double expiry = 0;
    CrashesResponse response;
  };

  void store(const std::string& appId, std::int64_t days, const CrashesResponse& response, double now,
             const std::stop_token& cancellation);

  Deps deps_;
  std::mutex cacheMutex_;
  std::map<std::pair<std::string, std::int64_t>, CachedAnswer> cache_;
};

}  // namespace tw
