#pragma once
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "TWCore/ISODate.hpp"
#include "TWCore/JSONValue.hpp"
#include "TWDomain/AppSummary.hpp"
#include "TWIntegrations/AppStoreConnect/IosStoreState.hpp"
#include "TWIntegrations/GooglePlay/PlayState.hpp"

namespace tw {

class EventBus;

// Refreshes the live store state of one app on one platform on demand: a 30-second debounce per
// app and platform around the store client's own sync, the follow-up work of a fresh iOS state,
// a rescan and a store-state event, folded into one outcome. One lock guards the debounce table
// and is never held across a call, so refreshes that wait on a store overlap.
class StoreStateRefreshFlow {
 public:
  struct Deps {
    std::function<PlayState(const std::string& packageName, bool force)> playSync;
    std::function<IosStoreState(const std::string& bundleId, bool force)> ascSync;
    std::function<void(const std::filesystem::path& projectFolder, const IosStoreState& state)> inferSubmissions;
    std::function<bool(const std::string& appId, const std::string& appName, const IosStoreState& state)> driftCheck;
    std::function<void()> rescan;
    std::function<Instant()> now;
    std::shared_ptr<EventBus> bus;  // none: no events
  };

  struct Outcome {
    Platform platform = Platform::android;
    bool debounced = false;
    bool rateLimited = false;
    std::optional<Instant> nextSyncAt;
    std::optional<Instant> fetchedAt;
    std::optional<std::string> error;
    bool driftDetected = false;
    std::optional<PlayState> play;
    std::optional<IosStoreState> ios;

    // The seven outcome keys; times in UTC without fractional seconds. The states are left out.
    JSONValue json() const;
    bool operator==(const Outcome&) const = default;
  };

  static constexpr double debounceWindow = 30;  // seconds

  explicit StoreStateRefreshFlow(Deps deps);
  StoreStateRefreshFlow(const StoreStateRefreshFlow&) = delete;
  StoreStateRefreshFlow& operator=(const StoreStateRefreshFlow&) = delete;

  // Throws AgentError precondition_failed ("no_bundle_id", "no_package") when the app has no
  // store identifier for the platform; store failures come back inside the outcome.
  Outcome refresh(const AppSummary& app, const std::filesystem::path& projectFolder, Platform platform,
                  bool forceSync, bool debounce);

  static const std::string& missingAscKeyText();
  static const std::string& missingServiceAccountText();

 private:
  // The earlier start when the key is still within the window.
  std::optional<Instant> debouncedSince(const std::string& key, Instant now, bool debounce);
  // Checks the window again and records `now` in one step, so two refreshes that passed the
  // first check together still make one store call; the earlier start when debounced.
  std::optional<Instant> claim(const std::string& key, Instant now, bool debounce);
  Outcome debouncedOutcome(Platform platform, Instant since) const;

  Deps deps_;
  std::mutex mutex_;
  std::map<std::string, Instant> lastRefresh_;
};

}  // namespace tw
