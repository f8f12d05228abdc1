// Reading the activity log: snapshots, the merged history, change subscriptions, clearing.
#include <algorithm>
#include <cmath>

#include "TWDomain/Gateway/ToolActivityLog.hpp"
#include "TWExecution/UUIDText.hpp"

namespace tw {

namespace {

using CallRecord = ToolActivityLog::CallRecord;
using ConnectionRecord = ToolActivityLog::ConnectionRecord;

// Completion order: finish (or start) time, then launch, then seq.
bool completesBefore(const CallRecord& a, const CallRecord& b) {
  const Instant ta = a.finishedAt.value_or(a.startedAt);
  const Instant tb = b.finishedAt.value_or(b.startedAt);
  if (ta != tb) return ta < tb;
  if (a.launch != b.launch) return a.launch < b.launch;
  return a.seq < b.seq;
}

Instant closingTime(const ConnectionRecord& record) { return record.closedAt.value_or(record.openedAt); }

std::int64_t percentile(const std::vector<std::int64_t>& sorted, double share) {
  const auto n = static_cast<std::int64_t>(sorted.size());
  auto position = static_cast<std::int64_t>(std::ceil(share * static_cast<double>(n))) - 1;
  position = std::clamp<std::int64_t>(position, 0, n - 1);
  return sorted[static_cast<std::size_t>(position)];
}

}  // namespace

std::vector<CallRecord> ToolActivityLog::retainedHistory() const {
  std::lock_guard lock(mutex_);
  return retainedHistoryLocked();
}

std::vector<CallRecord> ToolActivityLog::retainedHistoryLocked() const {
  if (historyOneShot_.empty()) return {history_.begin(), history_.end()};
  if (history_.empty()) return {historyOneShot_.begin(), historyOneShot_.end()};
  std::vector<CallRecord> merged;
  merged.reserve(history_.size() + historyOneShot_.size());
  auto main = history_.begin();
  auto oneShot = historyOneShot_.begin();
  while (main != history_.end() && oneShot != historyOneShot_.end()) {
    if (completesBefore(*main, *oneShot)) merged.push_back(*main++);
    else merged.push_back(*oneShot++);
  }
  merged.insert(merged.end(), main, history_.end());
  merged.insert(merged.end(), oneShot, historyOneShot_.end());
  return merged;
}

ToolActivityLog::Snapshot ToolActivityLog::snapshot(std::int64_t historyLimit) const {
  std::lock_guard lock(mutex_);
  Snapshot snapshot;
  snapshot.version = version_;
  snapshot.launch = launch_;

  std::vector<ConnectionRecord> openRecords;
  for (const auto& [id, record] : open_) openRecords.push_back(record);
  std::stable_sort(openRecords.begin(), openRecords.end(),
                   [](const ConnectionRecord& a, const ConnectionRecord& b) { return a.openedAt < b.openedAt; });
  std::vector<ConnectionRecord> closedRecords(closed_.begin(), closed_.end());
  closedRecords.insert(closedRecords.end(), closedOneShot_.begin(), closedOneShot_.end());
  std::stable_sort(closedRecords.begin(), closedRecords.end(), [](const ConnectionRecord& a, const ConnectionRecord& b) {
    return closingTime(a) < closingTime(b);
  });
  snapshot.connections = std::move(openRecords);
  snapshot.connections.insert(snapshot.connections.end(), closedRecords.begin(), closedRecords.end());

  const std::vector<CallRecord> retained = retainedHistoryLocked();
  std::map<std::string, std::vector<std::int64_t>> durations;
  for (const CallRecord& call : retained) {
    if (call.durationMs) durations[statsKey(call.tool)].push_back(*call.durationMs);
  }
  for (const auto& [key, stored] : stats_) {
    ToolStats stats = stored;
    if (auto found = durations.find(stats.tool); found != durations.end() && !found->second.empty()) {
      std::vector<std::int64_t> sorted = found->second;
      std::sort(sorted.begin(), sorted.end());
      stats.p50Ms = percentile(sorted, 0.5);
      stats.p95Ms = percentile(sorted, 0.95);
    } else {
      stats.p50Ms.reset();
      stats.p95Ms.reset();
    }
    snapshot.tools.push_back(std::move(stats));
  }
  std::sort(snapshot.tools.begin(), snapshot.tools.end(), [](const ToolStats& a, const ToolStats& b) {
    if (a.calls != b.calls) return a.calls > b.calls;
    return a.tool < b.tool;
  });

  for (const auto& [seq, record] : active_) snapshot.active.push_back(record);
  std::sort(snapshot.active.begin(), snapshot.active.end(), [](const CallRecord& a, const CallRecord& b) {
    if (a.startedAt != b.startedAt) return a.startedAt < b.startedAt;
    return a.seq < b.seq;
  });

  const auto keep = static_cast<std::size_t>(std::clamp<std::int64_t>(historyLimit, 0, static_cast<std::int64_t>(retained.size())));
  snapshot.history.assign(retained.rbegin(), retained.rbegin() + static_cast<std::ptrdiff_t>(keep));

  snapshot.lifetimeCalls = lifetimeCalls_;
  snapshot.lifetimeErrors = lifetimeErrors_;
  snapshot.retainedCalls = static_cast<std::int64_t>(retained.size());
  if (!retained.empty()) snapshot.oldestRetainedAt = retained.front().startedAt;
  return snapshot;
}

ChannelReceiver<std::uint64_t> ToolActivityLog::subscribe() {
  auto channel = Channel<std::uint64_t>::make(1, Channel<std::uint64_t>::Overflow::dropOldest);
  const std::string id = newUUIDLowercase();
  std::weak_ptr<ToolActivityLog> weak = weak_from_this();
  // The reader went away: forget it (the log's own sends never end a stream).
  channel->setOnTermination([weak, id](Channel<std::uint64_t>::Termination) {
    if (auto log = weak.lock()) log->removeSubscriber(id);
  });
  std::lock_guard lock(mutex_);
  subscribers_.emplace(id, channel);
  channel->send(version_);
  return ChannelReceiver<std::uint64_t>(channel);
}

void ToolActivityLog::removeSubscriber(const std::string& id) {
  std::lock_guard lock(mutex_);
  subscribers_.erase(id);
}

std::size_t ToolActivityLog::subscriberCount() const {
  std::lock_guard lock(mutex_);
  return subscribers_.size();
}

void ToolActivityLog::clearHistory() {
  std::lock_guard lock(mutex_);
  history_.clear();
  historyOneShot_.clear();
  closed_.clear();
  closedOneShot_.clear();
  stats_.clear();
  lifetimeCalls_ = static_cast<std::int64_t>(active_.size());
  lifetimeErrors_ = 0;
  scheduleSaveLocked();
  notifyChangeLocked();
}

}  // namespace tw
