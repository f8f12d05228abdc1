#pragma once
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include "TWCore/JSONValue.hpp"
#include "TWCore/ISODate.hpp"
#include "TWExecution/FlutterDevices.hpp"

namespace tw {

// The devices a project can run on, from `flutter devices` kept for a short time, with the
// watchers' hot-plug hints folded in. Requests for one project share one fetch; a fetch that
// takes too long answers from the hints alone. Any thread may call.
class DeviceListCache {
 public:
  using Fetcher = std::function<FlutterDevices::FetchResult(const std::string& projectDir, std::stop_token stop)>;

  struct Snapshot {
    std::vector<FlutterDevice> devices;
    std::optional<std::string> warning;
    std::optional<Instant> fetchedAt;
    bool timedOut = false;
    std::vector<std::string> provisionalIDs;
    JSONValue toJSON() const;
    bool operator==(const Snapshot&) const = default;
  };

  DeviceListCache(Fetcher fetcher, double ttlSeconds, double timeoutSeconds);
  // Waits for the fetches still running.
  ~DeviceListCache();
  DeviceListCache(const DeviceListCache&) = delete;
  DeviceListCache& operator=(const DeviceListCache&) = delete;

  Snapshot devices(const std::string& projectDir, bool refresh);
  std::optional<Snapshot> cachedSnapshot(const std::string& projectDir);
  void applyHints(const std::vector<RunDeviceHint>& added, const std::vector<std::string>& removed);
  int inFlightCount();

 private:
  struct Flight {
    std::optional<Snapshot> result;
  };

  void runFetch(const std::string& key, std::shared_ptr<Flight> flight, std::vector<RunDeviceHint> hints,
                long long generation);
  Snapshot complete(const std::string& key, Snapshot snapshot, long long generation);

  Fetcher fetcher_;
  double ttl_;
  double timeout_;
  std::mutex lock_;
  std::condition_variable changed_;
  std::map<std::string, Snapshot> snapshots_;
  std::map<std::string, std::shared_ptr<Flight>> inFlight_;
  std::vector<RunDeviceHint> pendingHints_;
  std::set<std::string> pendingRemovals_;
  long long hintGeneration_ = 0;
  int runningTasks_ = 0;
};

}  // namespace tw
