#include "TWDomain/Developer/DeviceListCache.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "TWCore/Localization.hpp"

namespace tw {

namespace {

bool listsDevice(const std::vector<FlutterDevice>& devices, const std::string& id) {
  return std::any_of(devices.begin(), devices.end(), [&](const auto& device) { return device.id == id; });
}

void addHintDevices(DeviceListCache::Snapshot& snapshot, const std::vector<RunDeviceHint>& hints) {
  for (const auto& hint : hints) {
    if (listsDevice(snapshot.devices, hint.id)) continue;
    snapshot.devices.push_back(FlutterDevice::fromHint(hint));
    snapshot.provisionalIDs.push_back(hint.id);
  }
}

void removeDevices(DeviceListCache::Snapshot& snapshot, const std::set<std::string>& ids) {
  std::erase_if(snapshot.devices, [&](const auto& device) { return ids.count(device.id) > 0; });
}

}  // namespace

JSONValue DeviceListCache::Snapshot::toJSON() const {
  JSONValue list = JSONValue::array();
  for (const auto& device : devices) list.push(device.toJSON());
  JSONValue ids = JSONValue::array();
  for (const auto& id : provisionalIDs) ids.push(id);
  return JSONValue::object({{"devices", std::move(list)},
                            {"warning", warning ? JSONValue(*warning) : JSONValue()},
                            {"fetchedAt", fetchedAt ? JSONValue(ISODate::plain(*fetchedAt)) : JSONValue()},
                            {"timedOut", timedOut},
                            {"provisionalIDs", std::move(ids)}});
}

DeviceListCache::DeviceListCache(Fetcher fetcher, double ttlSeconds, double timeoutSeconds)
    : fetcher_(std::move(fetcher)), ttl_(ttlSeconds), timeout_(timeoutSeconds) {}

DeviceListCache::~DeviceListCache() {
  std::unique_lock guard(lock_);
  changed_.wait(guard, [this] { return runningTasks_ == 0; });
}

DeviceListCache::Snapshot DeviceListCache::devices(const std::string& projectDir, bool refresh) {
  std::unique_lock guard(lock_);
  if (!refresh) {
    if (auto found = snapshots_.find(projectDir); found != snapshots_.end() && found->second.fetchedAt) {
      const auto age = std::chrono::duration<double>(std::chrono::system_clock::now() - *found->second.fetchedAt).count();
      if (age < ttl_) return found->second;
    }
  }
  std::shared_ptr<Flight> flight;
  if (auto running = inFlight_.find(projectDir); running != inFlight_.end()) {
    flight = running->second;
  } else {
    flight = std::make_shared<Flight>();
    inFlight_[projectDir] = flight;
    ++runningTasks_;
    std::thread([this, projectDir, flight, hints = pendingHints_, generation = hintGeneration_] {
      runFetch(projectDir, flight, hints, generation);
    }).detach();
  }
  changed_.wait(guard, [&] { return flight->result.has_value(); });
  return *flight->result;
}

void DeviceListCache::runFetch(const std::string& key, std::shared_ptr<Flight> flight, std::vector<RunDeviceHint> hints,
                               long long generation) {
  struct Race {
    std::mutex lock;
    std::condition_variable done;
    std::optional<FlutterDevices::FetchResult> result;
  };
  auto race = std::make_shared<Race>();
  std::jthread fetching([this, key, race](std::stop_token stop) {
    auto result = fetcher_(key, stop);
    std::lock_guard guard(race->lock);
    race->result = std::move(result);
    race->done.notify_all();
  });
  std::optional<FlutterDevices::FetchResult> fetched;
  {
    std::unique_lock guard(race->lock);
    race->done.wait_for(guard, std::chrono::duration<double>(timeout_), [&] { return race->result.has_value(); });
    fetched = race->result;
  }
  Snapshot snapshot;
  if (!fetched) {
    fetching.request_stop();
    for (const auto& hint : hints) {
      snapshot.devices.push_back(FlutterDevice::fromHint(hint));
      snapshot.provisionalIDs.push_back(hint.id);
    }
    snapshot.warning = localizedFormat("flutter devices did not answer within %lld s — showing hot-plug hints only",
                                       {static_cast<long long>(std::trunc(timeout_))});
    snapshot.timedOut = true;
  } else if (!fetched->cancelled) {
    snapshot.devices = fetched->devices;
    addHintDevices(snapshot, hints);
    snapshot.warning = fetched->warning;
    snapshot.fetchedAt = std::chrono::system_clock::now();
  }
  {
    std::lock_guard guard(lock_);
    flight->result = complete(key, std::move(snapshot), generation);
    changed_.notify_all();
  }
  // The callers have their answer; a timed-out flutter is stopped and reaped before the task ends.
  fetching.join();
  std::lock_guard guard(lock_);
  --runningTasks_;
  changed_.notify_all();
}

DeviceListCache::Snapshot DeviceListCache::complete(const std::string& key, Snapshot snapshot, long long generation) {
  inFlight_.erase(key);
  if (snapshot.timedOut || !snapshot.fetchedAt) return snapshot;
  if (generation == hintGeneration_) {
    snapshots_[key] = snapshot;
    if (inFlight_.empty()) {
      pendingHints_.clear();
      pendingRemovals_.clear();
    }
    return snapshot;
  }
  removeDevices(snapshot, pendingRemovals_);
  addHintDevices(snapshot, pendingHints_);
  snapshot.fetchedAt.reset();
  snapshots_[key] = snapshot;
  return snapshot;
}

std::optional<DeviceListCache::Snapshot> DeviceListCache::cachedSnapshot(const std::string& projectDir) {
  std::lock_guard guard(lock_);
  auto found = snapshots_.find(projectDir);
  if (found == snapshots_.end()) return std::nullopt;
  return found->second;
}

void DeviceListCache::applyHints(const std::vector<RunDeviceHint>& added, const std::vector<std::string>& removed) {
  std::lock_guard guard(lock_);
  const std::set<std::string> removedSet(removed.begin(), removed.end());
  ++hintGeneration_;
  std::erase_if(pendingHints_, [&](const auto& hint) { return removedSet.count(hint.id) > 0; });
  pendingRemovals_.insert(removedSet.begin(), removedSet.end());
  for (const auto& hint : added) {
    if (std::any_of(pendingHints_.begin(), pendingHints_.end(), [&](const auto& h) { return h.id == hint.id; })) continue;
    pendingHints_.push_back(hint);
    pendingRemovals_.erase(hint.id);
  }
  for (auto& [key, snapshot] : snapshots_) {
    removeDevices(snapshot, removedSet);
    addHintDevices(snapshot, added);
    snapshot.fetchedAt.reset();
  }
}

int DeviceListCache::inFlightCount() {
  std::lock_guard guard(lock_);
  return static_cast<int>(inFlight_.size());
}

}  // namespace tw
