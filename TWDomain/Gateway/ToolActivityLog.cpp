// Recording: connections and calls, bounded lists, statistics, change numbers.
#include "TWDomain/Gateway/ToolActivityLog.hpp"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <thread>

#include "TWCore/ErrorJournal.hpp"

namespace tw {

namespace {

// Keeps the newest `capacity` entries after an append.
template <class T>
void appendBounded(std::deque<T>& list, T value, std::int64_t capacity) {
  list.push_back(std::move(value));
  const auto limit = static_cast<std::size_t>(std::max<std::int64_t>(capacity, 0));
  while (list.size() > limit) list.pop_front();
}

std::string callerGroup(const ToolActivityLog::Caller& caller) {
  return caller.origin + "|" + caller.sessionKind.value_or("") + "|" + caller.sessionAppID.value_or("") + "|" +
         caller.cwd.value_or("");
}

// One busy command-line caller must not push every other one out: evict from the largest group.
void appendOneShotClosed(std::deque<ToolActivityLog::ConnectionRecord>& list, ToolActivityLog::ConnectionRecord record,
                         std::int64_t capacity) {
  const bool wasFull = static_cast<std::int64_t>(list.size()) >= capacity;
  list.push_back(std::move(record));
  if (!wasFull) return;
  while (static_cast<std::int64_t>(list.size()) > capacity) {
    std::map<std::string, std::int64_t> counts;  // ascending group text breaks ties
    for (const auto& entry : list) ++counts[callerGroup(entry.caller)];
    const std::string* chosen = nullptr;
    std::int64_t most = 0;
    for (const auto& [group, count] : counts) {
      if (count > most) {
        chosen = &group;
        most = count;
      }
    }
    auto oldest = std::find_if(list.begin(), list.end(),
                               [&](const auto& entry) { return callerGroup(entry.caller) == *chosen; });
    list.erase(oldest);
  }
}

// A timer thread per pending save; cancelling wakes it and it runs nothing.
ToolActivityLog::Timing::Cancel scheduleOnThread(ToolActivityLog::Clock::duration delay, std::function<void()> work) {
  struct Pending {
    std::mutex mutex;
    std::condition_variable wake;
    bool cancelled = false;
  };
  auto pending = std::make_shared<Pending>();
  std::thread([pending, delay, work = std::move(work)] {
    {
      std::unique_lock lock(pending->mutex);
      const auto deadline = ToolActivityLog::Clock::now() + delay;
      pending->wake.wait_until(lock, deadline, [&] { return pending->cancelled; });
      if (pending->cancelled) return;
    }
    work();
  }).detach();
  return [pending] {
    {
      std::lock_guard lock(pending->mutex);
      pending->cancelled = true;
    }
    pending->wake.notify_all();
  };
}

}  // namespace

ToolActivityLog::Config::Config(std::int64_t historyCapacity, std::int64_t closedConnectionCapacity,
                                std::int64_t oneShotHistoryCapacity, std::int64_t oneShotClosedCapacity,
                                Clock::duration persistDebounce, Clock::duration persistMinInterval)
    : historyCapacity(std::max<std::int64_t>(historyCapacity, 1)),
      closedConnectionCapacity(std::max<std::int64_t>(closedConnectionCapacity, 0)),
      oneShotHistoryCapacity(std::max<std::int64_t>(oneShotHistoryCapacity, 1)),
      oneShotClosedCapacity(std::max<std::int64_t>(oneShotClosedCapacity, 0)),
      persistDebounce(persistDebounce),
      persistMinInterval(persistMinInterval) {}

ToolActivityLog::Timing ToolActivityLog::Timing::system() {
  return Timing{[] { return Clock::now(); }, [] { return std::chrono::system_clock::now(); }, scheduleOnThread};
}

std::shared_ptr<ToolActivityLog> ToolActivityLog::create(Config config, std::function<bool(std::string_view)> knowsTool,
                                                         Timing timing) {
  return std::shared_ptr<ToolActivityLog>(new ToolActivityLog(std::move(config), std::move(knowsTool), std::move(timing)));
}

ToolActivityLog::ToolActivityLog(Config config, std::function<bool(std::string_view)> knowsTool, Timing timing)
    : launch_(ErrorJournal::makeLaunchID()),
      config_(config.historyCapacity, config.closedConnectionCapacity, config.oneShotHistoryCapacity,
              config.oneShotClosedCapacity, config.persistDebounce, config.persistMinInterval),
      knowsTool_(std::move(knowsTool)),
      timing_(std::move(timing)),
      log_(TWLog::logger("agent-activity")) {}

ToolActivityLog::~ToolActivityLog() {
  if (persistTask_) persistTask_();
}

std::uint64_t ToolActivityLog::version() const {
  std::lock_guard lock(mutex_);
  return version_;
}

bool ToolActivityLog::isDirty() const {
  std::lock_guard lock(mutex_);
  return dirty_;
}

bool ToolActivityLog::hasPendingSave() const {
  std::lock_guard lock(mutex_);
  return static_cast<bool>(persistTask_);
}

std::string ToolActivityLog::statsKey(const std::string& tool) const {
  return knowsTool_ && knowsTool_(tool) ? tool : std::string(unknownTool);
}

void ToolActivityLog::notifyChangeLocked() {
  ++version_;
  for (auto& [id, channel] : subscribers_) channel->send(version_);
}

// ---- connections ------------------------------------------------------------------------------

void ToolActivityLog::connectionOpened(std::int64_t connectionID, std::optional<std::int32_t> peerPID, Instant at) {
  std::lock_guard lock(mutex_);
  openLocked(connectionID, peerPID, at);
}

void ToolActivityLog::openLocked(std::int64_t connectionID, std::optional<std::int32_t> peerPID, Instant at) {
  if (open_.contains(connectionID) || recentlyClosed_.contains(connectionID)) return;
  ConnectionRecord record;
  record.id = launch_ + "#" + std::to_string(connectionID);
  record.launch = launch_;
  record.connectionID = connectionID;
  record.caller.peerPID = peerPID;
  record.openedAt = at;
  open_.emplace(connectionID, std::move(record));
  notifyChangeLocked();
}

void ToolActivityLog::connectionInitialized(std::int64_t connectionID, const AgentContext& context,
                                            const std::string& profile,
                                            const std::optional<std::string>& protocolVersion, Instant at) {
  std::lock_guard lock(mutex_);
  if (!open_.contains(connectionID)) openLocked(connectionID, std::nullopt, at);
  auto found = open_.find(connectionID);
  if (found == open_.end()) return;
  ConnectionRecord& record = found->second;
  record.caller = Caller::make(context, record.caller.peerPID);
  record.profile = profile;
  record.protocolVersion = protocolVersion;
  record.initializedAt = at;
  notifyChangeLocked();
}

void ToolActivityLog::connectionClosed(std::int64_t connectionID, Instant at) {
  std::lock_guard lock(mutex_);
  closeLocked(connectionID, at);
}

void ToolActivityLog::rememberClosedLocked(std::int64_t connectionID) {
  if (!recentlyClosed_.insert(connectionID).second) return;
  if (recentlyClosedOrder_.size() >= recentlyClosedLimit) {
    recentlyClosed_.erase(recentlyClosedOrder_.front());
    recentlyClosedOrder_.erase(recentlyClosedOrder_.begin());
  }
  recentlyClosedOrder_.push_back(connectionID);
}

void ToolActivityLog::closeLocked(std::int64_t connectionID, Instant at) {
  rememberClosedLocked(connectionID);
  auto found = open_.find(connectionID);
  if (found == open_.end()) return;
  ConnectionRecord record = std::move(found->second);
  open_.erase(found);
  record.closedAt = at;
  if (record.initializedAt || record.calls != 0) {
    if (record.caller.origin == oneShotOrigin) {
      appendOneShotClosed(closedOneShot_, std::move(record), config_.oneShotClosedCapacity);
    } else {
      appendBounded(closed_, std::move(record), config_.closedConnectionCapacity);
    }
    scheduleSaveLocked();
  }
  notifyChangeLocked();
}

void ToolActivityLog::closeAll(Instant at) {
  std::lock_guard lock(mutex_);
  std::vector<std::int64_t> ids;
  for (const auto& [id, record] : open_) ids.push_back(id);  // the map is already ascending
  for (std::int64_t id : ids) closeLocked(id, at);
}

// ---- calls ------------------------------------------------------------------------------------

std::uint64_t ToolActivityLog::callStarted(std::int64_t connectionID, const std::string& requestID,
                                           const AgentContext& context, const std::string& tool,
                                           const std::optional<std::string>& via, const ToolDescriptor* descriptor,
                                           const std::vector<std::string>& argumentKeys,
                                           const std::optional<std::string>& appID, Instant at) {
  // Built before the lock: every connection's calls pass through it.
  CallRecord record;
  record.launch = launch_;
  record.connectionID = connectionID;
  record.requestID = requestID;
  record.tool = tool;
  record.via = via;
  record.appID = appID;
  record.argumentKeys = argumentKeys;
  record.redactCallerTexts();
  std::sort(record.argumentKeys.begin(), record.argumentKeys.end());
  if (descriptor) {
    record.readOnly = descriptor->traits.readOnly;
    record.destructive = descriptor->traits.destructive;
    record.longPoll = descriptor->traits.longPoll;
  }

  std::lock_guard lock(mutex_);
  const std::uint64_t seq = ++seq_;
  ++lifetimeCalls_;

  std::optional<std::int32_t> peerPID;
  if (auto found = open_.find(connectionID); found != open_.end()) peerPID = found->second.caller.peerPID;
  record.id = launch_ + "-" + std::to_string(seq);
  record.seq = seq;
  record.caller = Caller::make(context, peerPID);
  record.startedAt = at;
  active_.emplace(seq, std::move(record));

  if (!open_.contains(connectionID)) openLocked(connectionID, std::nullopt, at);
  if (auto found = open_.find(connectionID); found != open_.end()) {
    found->second.calls += 1;
    found->second.lastCallAt = at;
    found->second.lastTool = active_.at(seq).tool;
  }
  notifyChangeLocked();
  return seq;
}

void ToolActivityLog::finishCall(std::uint64_t seq, const Completion& completion,
                                 std::optional<Clock::duration> elapsed, Instant at) {
  std::lock_guard lock(mutex_);
  auto found = active_.find(seq);
  if (found == active_.end()) return;
  CallRecord record = std::move(found->second);
  active_.erase(found);
  callFinishedLocked(std::move(record), completion, elapsed, at);
}

void ToolActivityLog::callFinishedLocked(CallRecord record, const Completion& completion,
                                         std::optional<Clock::duration> elapsed, Instant at) {
  record.finishedAt = at;
  const double milliseconds = elapsed ? std::chrono::duration<double, std::milli>(*elapsed).count()
                                      : std::chrono::duration<double, std::milli>(at - record.startedAt).count();
  record.durationMs = std::max<std::int64_t>(std::llround(milliseconds), 0);
  switch (completion.kind) {
    case Completion::Kind::ok:
      record.outcome = Outcome::ok;
      record.resultBytes = completion.resultBytes;
      record.truncated = completion.truncated;
      break;
    case Completion::Kind::error:
      record.outcome = Outcome::error;
      record.errorCode = completion.code;
      break;
    case Completion::Kind::failed:
      record.outcome = Outcome::failed;
      record.errorCode = completion.code;
      break;
    case Completion::Kind::cancelled:
      record.outcome = Outcome::cancelled;
      break;
  }

  const std::string key = statsKey(record.tool);
  const std::int64_t duration = *record.durationMs;
  const std::int64_t connectionID = record.connectionID;
  if (record.caller.origin == oneShotOrigin) {
    appendBounded(historyOneShot_, std::move(record), config_.oneShotHistoryCapacity);
  } else {
    appendBounded(history_, std::move(record), config_.historyCapacity);
  }

  auto [entry, inserted] = stats_.try_emplace(key, ToolStats::make(key));
  ToolStats& stats = entry->second;
  stats.calls += 1;
  stats.totalMs += duration;
  stats.maxMs = std::max(stats.maxMs, duration);
  stats.lastAt = at;
  switch (completion.kind) {
    case Completion::Kind::ok:
      stats.ok += 1;
      break;
    case Completion::Kind::error:
      stats.errors += 1;
      break;
    case Completion::Kind::failed:
      stats.failed += 1;
      break;
    case Completion::Kind::cancelled:
      stats.cancelled += 1;
      break;
  }

  if (completion.kind == Completion::Kind::error || completion.kind == Completion::Kind::failed) {
    lifetimeErrors_ += 1;
    if (auto open = open_.find(connectionID); open != open_.end()) open->second.errors += 1;
  }
  scheduleSaveLocked();
  notifyChangeLocked();
}

}  // namespace tw
