// The activity log's state file: restoring at boot, delayed saves, the final write at quit.
#include <algorithm>
#include <fstream>
#include <iterator>

#include "TWCore/AtomicFile.hpp"
#include "TWCore/SecretsRedactor.hpp"
#include "TWDomain/Gateway/ToolActivityLog.hpp"

namespace tw {

namespace {

bool isOneShot(const ToolActivityLog::Caller& caller) { return caller.origin == ToolActivityLog::oneShotOrigin; }

// `loaded` followed by `held`, cut to the newest `capacity` entries.
template <class T>
std::deque<T> prependBounded(std::vector<T>& loaded, const std::deque<T>& held, std::int64_t capacity) {
  std::deque<T> joined(std::make_move_iterator(loaded.begin()), std::make_move_iterator(loaded.end()));
  joined.insert(joined.end(), held.begin(), held.end());
  const auto limit = static_cast<std::size_t>(std::max<std::int64_t>(capacity, 0));
  while (joined.size() > limit) joined.pop_front();
  return joined;
}

std::optional<std::string> readWholeFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return bytes;
}

}  // namespace

void ToolActivityLog::load(const std::filesystem::path& file) {
  std::lock_guard lock(mutex_);
  persistPath_ = file;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) return;
  auto bytes = readWholeFile(file);
  if (!bytes) return;

  const std::string name = file.filename().string();
  Persisted persisted;
  try {
    persisted = Persisted::fromJSON(JSONValue::parse(*bytes));
  } catch (const std::exception& error) {
    log_->error("{} is corrupt — starting with empty history: {}", name, error.what());
    return;
  }
  if (persisted.schema != schemaVersion) {
    log_->error("{} has schema {} (expected {}) — ignored", name, persisted.schema, schemaVersion);
    return;
  }

  std::vector<CallRecord> calls, oneShotCalls;
  // A file written before names were redacted must not bring them back.
  for (CallRecord& call : persisted.calls) {
    if (!call.finishedAt) continue;
    call.redactCallerTexts();
    (isOneShot(call.caller) ? oneShotCalls : calls).push_back(std::move(call));
  }
  history_ = prependBounded(calls, history_, config_.historyCapacity);
  historyOneShot_ = prependBounded(oneShotCalls, historyOneShot_, config_.oneShotHistoryCapacity);

  std::vector<ConnectionRecord> closed, oneShotClosed;
  for (ConnectionRecord& connection : persisted.connections) {
    if (!connection.closedAt) continue;
    if (connection.lastTool) connection.lastTool = SecretsRedactor::redact(*connection.lastTool);
    (isOneShot(connection.caller) ? oneShotClosed : closed).push_back(std::move(connection));
  }
  closed_ = prependBounded(closed, closed_, config_.closedConnectionCapacity);
  for (auto it = oneShotClosed.rbegin(); it != oneShotClosed.rend(); ++it) {
    if (static_cast<std::int64_t>(closedOneShot_.size()) >= config_.oneShotClosedCapacity) break;
    closedOneShot_.push_front(std::move(*it));
  }

  for (ToolStats& entry : persisted.tools) {
    const std::string key = statsKey(entry.tool);
    auto found = stats_.find(key);
    if (found == stats_.end()) {
      entry.tool = key;
      entry.p50Ms.reset();
      entry.p95Ms.reset();
      stats_.emplace(key, std::move(entry));
      continue;
    }
    ToolStats& held = found->second;
    held.calls += entry.calls;
    held.ok += entry.ok;
    held.errors += entry.errors;
    held.cancelled += entry.cancelled;
    held.failed += entry.failed;
    held.totalMs += entry.totalMs;
    held.maxMs = std::max(held.maxMs, entry.maxMs);
    if (entry.lastAt && (!held.lastAt || *entry.lastAt > *held.lastAt)) held.lastAt = entry.lastAt;
  }

  lifetimeCalls_ += persisted.lifetimeCalls;
  lifetimeErrors_ += persisted.lifetimeErrors;
  notifyChangeLocked();
}

ToolActivityLog::Persisted ToolActivityLog::persistedLocked() const {
  Persisted persisted;
  persisted.savedAt = timing_.wallNow();
  persisted.lifetimeCalls = lifetimeCalls_;
  persisted.lifetimeErrors = lifetimeErrors_;
  for (const auto& [key, stats] : stats_) {
    ToolStats copy = stats;
    copy.p50Ms.reset();
    copy.p95Ms.reset();
    persisted.tools.push_back(std::move(copy));
  }
  std::sort(persisted.tools.begin(), persisted.tools.end(),
            [](const ToolStats& a, const ToolStats& b) { return a.tool < b.tool; });
  persisted.calls = retainedHistoryLocked();
  persisted.connections.assign(closed_.begin(), closed_.end());
  persisted.connections.insert(persisted.connections.end(), closedOneShot_.begin(), closedOneShot_.end());
  std::stable_sort(persisted.connections.begin(), persisted.connections.end(),
                   [](const ConnectionRecord& a, const ConnectionRecord& b) {
                     return a.closedAt.value_or(a.openedAt) < b.closedAt.value_or(b.openedAt);
                   });
  return persisted;
}

std::optional<std::string> ToolActivityLog::encodeLocked(std::string* failure, std::uint64_t* generation) const {
  try {
    std::string bytes = persistedLocked().toJSON().encoded(false);
    *generation = ++nextGeneration_;
    return bytes;
  } catch (const std::exception& error) {
    *failure = error.what();
    return std::nullopt;
  }
}

bool ToolActivityLog::writeGeneration(const std::string& bytes, std::uint64_t generation,
                                      const std::filesystem::path& path, std::string* failure) {
  std::lock_guard lock(writeMutex_);
  // A newer state is on disk already (the write at quit overtook a delayed one): keep it.
  if (generation <= writtenGeneration_) return true;
  try {
    AtomicFile::write(bytes, path);
  } catch (const std::exception& error) {
    *failure = error.what();
    return false;
  }
  writtenGeneration_ = generation;
  return true;
}

void ToolActivityLog::scheduleSaveLocked() {
  dirty_ = true;
  if (!persistPath_ || persistTask_) return;
  Clock::duration delay = config_.persistDebounce;
  if (lastPersistAt_) {
    const Clock::duration rest = config_.persistMinInterval - (timing_.monotonicNow() - *lastPersistAt_);
    if (rest >= config_.persistDebounce) delay = rest;
  }
  std::weak_ptr<ToolActivityLog> weak = weak_from_this();
  persistTask_ = timing_.schedule(delay, [weak] {
    if (auto log = weak.lock()) log->flushScheduledSave();
  });
}

void ToolActivityLog::flushScheduledSave() {
  if (auto write = beginScheduledSave()) completeScheduledSave(*write);
}

std::optional<ToolActivityLog::PendingWrite> ToolActivityLog::beginScheduledSave() {
  std::lock_guard lock(mutex_);
  persistTask_ = nullptr;
  if (!dirty_ || !persistPath_) return std::nullopt;
  dirty_ = false;
  lastPersistAt_ = timing_.monotonicNow();
  std::string failure;
  PendingWrite write;
  auto encoded = encodeLocked(&failure, &write.generation);
  if (!encoded) {
    log_->error("agent activity encode failed: {}", failure);
    return std::nullopt;
  }
  write.bytes = std::move(*encoded);
  write.path = *persistPath_;
  return write;
}

void ToolActivityLog::completeScheduledSave(const PendingWrite& write) {
  // The disk write runs without the log's lock, so the log keeps serving meanwhile.
  std::string failure;
  if (!writeGeneration(write.bytes, write.generation, write.path, &failure)) {
    log_->error("agent activity persist failed: {}", failure);
  }
}

bool ToolActivityLog::persist() {
  std::lock_guard lock(mutex_);
  return persistLocked();
}

bool ToolActivityLog::persistLocked() {
  if (!dirty_ || !persistPath_) return false;
  dirty_ = false;
  std::string failure;
  std::uint64_t generation = 0;
  auto bytes = encodeLocked(&failure, &generation);
  if (bytes && writeGeneration(*bytes, generation, *persistPath_, &failure)) return true;
  log_->error("agent activity persist failed: {}", failure);
  return false;
}

void ToolActivityLog::appQuit(Instant at) {
  std::lock_guard lock(mutex_);
  if (persistTask_) {
    persistTask_();
    persistTask_ = nullptr;
  }
  while (!active_.empty()) {
    CallRecord record = std::move(active_.begin()->second);
    active_.erase(active_.begin());
    const bool oneShot = isOneShot(record.caller);
    callFinishedLocked(std::move(record), Completion::cancelled(), std::nullopt, at);
    auto& list = oneShot ? historyOneShot_ : history_;
    if (!list.empty()) list.back().errorCode = "app_quit";
  }
  std::vector<std::int64_t> ids;
  for (const auto& [id, record] : open_) ids.push_back(id);
  for (std::int64_t id : ids) closeLocked(id, at);
  // Waits for a delayed write in progress (the write lock), and is never overwritten by it.
  persistLocked();
  // The steps above requested saves; nothing is left for them to write.
  if (persistTask_) {
    persistTask_();
    persistTask_ = nullptr;
  }
}

}  // namespace tw
