#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "TWCore/ISODate.hpp"
#include "TWDomain/StoreSync/AscListingPull.hpp"
#include "TWDomain/StoreSync/PullQueue.hpp"
#include "TWDomain/StoreSync/PullServiceSupport.hpp"

namespace tw {

class ASCClient;
class JSONValue;
class LockManager;

struct AscPullJob {
  std::string id;
  AscPullSpec spec;
  std::string targetLabel;
  std::string enqueuedAtISO;
  bool operator==(const AscPullJob&) const = default;
  JSONValue toJSON() const;
};

struct AscPullOptions {
  std::vector<std::string> locales;
  std::vector<std::string> deviceClasses;
  std::vector<std::string> sourceOptions;
  std::optional<std::string> cachedAt;
  std::int64_t rateLimitRemainingS = 0;
  bool operator==(const AscPullOptions&) const = default;
  JSONValue toJSON() const;
};

// The one entry for pulling an app's App Store Connect listing into its project: checks the
// request, then runs the engine in the app's slot of the "asc-pull" queue. Also answers what a
// pull can offer, the queue of an app, pull logs and snapshot restores. Copies share the queue.
class AscPullService {
 public:
  using Queue = PullQueue<AscPullJob>;
  using LaneRunner = AscPull::ApplyWrapper;

  struct Parts {
    std::shared_ptr<ASCClient> client;
    std::shared_ptr<Queue> queue;
    std::shared_ptr<const AscPull> engine;
    std::filesystem::path runtimeDir;
    std::function<std::optional<std::string>()> ascKeyPath;
    std::shared_ptr<const LockManager> locks;  // none: no deploy-lock guard
  };

  explicit AscPullService(Parts parts) : parts_(std::move(parts)) {}

  static std::shared_ptr<Queue> makeQueue(std::int64_t maxQueued) {
    return std::make_shared<Queue>(maxQueued, "asc-pull");
  }

  // Throws PullSpecError, PullServiceError, PullCancelledError and the engine's other errors.
  AscPullResult pull(const std::string& appId, const std::filesystem::path& projectRoot, const AscPullSpec& spec,
                     Instant now, const LaneRunner& laneRunner = nullptr, std::stop_token stop = {}) const;
  AscPullOptions options(const std::filesystem::path& projectRoot, Instant now) const;
  AscPullOptions refreshOptions(const std::filesystem::path& projectRoot) const;
  PullQueueState<AscPullJob> queueState(const std::string& appId) const { return parts_.queue->state(appId); }
  std::string readLog(const std::string& logID) const;
  // Refused while an iOS deploy of the app holds its lock.
  PullRestoreResult restoreSnapshot(const std::string& appId, const std::filesystem::path& projectRoot,
                                    const std::string& snapshotID) const;

  static std::string targetLabel(const AscPullSpec& spec);
  static bool isAscLocale(const std::string& code);
  std::map<std::string, std::string> engineEnvironment(const std::string& bundleId) const;

  static constexpr const char* logsFolder = "asc-pull-logs";

 private:
  std::string bundleID(const std::filesystem::path& projectRoot) const;

  Parts parts_;
};

}  // namespace tw
