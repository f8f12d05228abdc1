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
#include "TWDomain/StoreSync/PlayPull.hpp"
#include "TWDomain/StoreSync/PullQueue.hpp"
#include "TWDomain/StoreSync/PullServiceSupport.hpp"

namespace tw {

class PlayClient;
class JSONValue;
class LockManager;

struct PlayPullJob {
  std::string id;
  PlayPullSpec spec;
  std::string targetLabel;
  std::string enqueuedAtISO;
  bool operator==(const PlayPullJob&) const = default;
  JSONValue toJSON() const;
};

struct PlayPullOptions {
  std::vector<std::string> locales;
  std::vector<std::string> imageSlots;
  std::vector<std::string> fields;
  std::optional<std::string> cachedAt;
  std::int64_t rateLimitRemainingS = 0;
  bool operator==(const PlayPullOptions&) const = default;
  JSONValue toJSON() const;
};

// Pulls an app's live Google Play listing into its project: checks the request, then runs the
// engine in the app's slot of the "play-pull" queue. Also answers what a pull can offer, the queue
// of an app, pull logs and snapshot restores. Copies share the queue.
class PlayPullService {
 public:
  using Queue = PullQueue<PlayPullJob>;
  using LaneRunner = PlayPull::LaneRunner;

  struct Parts {
    std::shared_ptr<PlayClient> client;
    std::shared_ptr<Queue> queue;
    std::shared_ptr<const PlayPull> engine;
    std::filesystem::path runtimeDir;
    std::shared_ptr<const LockManager> locks;  // none: no deploy-lock guard
  };

  explicit PlayPullService(Parts parts) : parts_(std::move(parts)) {}

  static std::shared_ptr<Queue> makeQueue(std::int64_t maxQueued) {
    return std::make_shared<Queue>(maxQueued, "play-pull");
  }

  // Throws PullSpecError, PullServiceError, PullCancelledError and the engine's other errors.
  PlayPullResult pull(const std::string& appId, const std::filesystem::path& projectRoot, const PlayPullSpec& spec,
                      const std::optional<std::string>& keyPath, Instant now, const LaneRunner& laneRunner = nullptr,
                      std::stop_token stop = {}) const;
  PlayPullOptions options(const std::filesystem::path& projectRoot, Instant now) const;
  PlayPullOptions refreshOptions(const std::filesystem::path& projectRoot) const;
  PullQueueState<PlayPullJob> queueState(const std::string& appId) const { return parts_.queue->state(appId); }
  std::string readLog(const std::string& logID) const;
  // Refused while an Android deploy of the app holds its lock.
  PullRestoreResult restoreSnapshot(const std::string& appId, const std::filesystem::path& projectRoot,
                                    const std::string& snapshotID) const;

  static std::string targetLabel(const PlayPullSpec& spec);
  static bool isPlayLocale(const std::string& code);
  // The first of internal, alpha, beta, production among the cached tracks; "internal" otherwise.
  std::string pullTrack(const std::string& packageName) const;

  static constexpr const char* logsFolder = "play-pull-logs";

 private:
  std::string applicationID(const std::filesystem::path& projectRoot) const;

  Parts parts_;
};

}  // namespace tw
