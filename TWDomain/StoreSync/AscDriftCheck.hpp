#pragma once
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "TWCore/ISODate.hpp"
#include "TWIntegrations/AppStoreConnect/IosStoreState.hpp"

namespace tw {

// The drift check the container hands to the store-state refresh: after a fresh App Store
// Connect sync it tells the user once about builds or versions made outside this application
// since its last iOS deploy, and remembers the state it looked at. Never fails.
struct AscDriftCheck {
  // The end of the app's last successful iOS deploy; may throw (counts as none).
  using LastIosDeploy = std::function<std::optional<Instant>(const std::string& appId)>;
  // An info toast: title and detail, already localized.
  using Toast = std::function<void(const std::string& title, const std::string& detail)>;
  // ASCClient::updateStoredState.
  using UpdateStoredState =
      std::function<void(const std::string& bundleId, const std::function<void(IosStoreState&)>& change)>;

  LastIosDeploy lastIosDeploy;
  Toast toast;
  UpdateStoredState updateStoredState;

  // True when outside changes were found (and the toast posted).
  bool operator()(const std::string& appId, const std::string& appName, const IosStoreState& state) const;

  // The finish time of the newest succeeded "ios" record among the app's 50 newest release
  // records of the jobs folder; none without one or when that record has no end. Blocking.
  static std::optional<Instant> lastSuccessfulIosDeploy(const std::filesystem::path& jobsFolder,
                                                         const std::string& appId);
  // The lookup above, run on a blocking worker.
  static LastIosDeploy jobsFolderLookup(std::filesystem::path jobsFolder);

  static constexpr std::size_t deployRecordLimit = 50;
};

}  // namespace tw
