#include "Tidewell/Container/GitStatusCache.hpp"

#include <exception>
#include <vector>

namespace tw {

GitStatusCache::GitStatusCache(Deps deps) : deps_(std::move(deps)) {}

GitStatus GitStatusCache::status(const std::string& path, bool force) {
  std::unique_lock lock(mutex_);
  if (!force) {
    if (auto entry = cache_.find(path); entry != cache_.end() && deps_.now() - entry->second.readAt < lifetime)
      return entry->second.status;
    if (auto running = inFlight_.find(path); running != inFlight_.end()) {
      std::shared_future<GitStatus> shared = running->second.result;
      lock.unlock();
      return shared.get();
    }
  }
  const std::uint64_t readId = nextReadId_++;
  std::promise<GitStatus> promise;
  // A forced read takes the place of one still running; the older one then fills nothing.
  inFlight_[path] = InFlight{readId, promise.get_future().share()};
  lock.unlock();

  GitStatus result = readHoldingSlot(path);
  promise.set_value(result);

  bool filled = false;
  lock.lock();
  if (auto running = inFlight_.find(path); running != inFlight_.end() && running->second.readId == readId) {
    inFlight_.erase(running);
    cache_[path] = Entry{result, deps_.now()};
    filled = true;
  }
  lock.unlock();
  if (filled && deps_.changed) deps_.changed();
  return result;
}

GitStatus GitStatusCache::readHoldingSlot(const std::string& path) {
  acquireReadSlot();
  GitStatus result;
  try {
    result = deps_.read(path);
  } catch (const std::exception& error) {
    result = GitStatus::unavailable(error.what());
  } catch (...) {
    result = GitStatus::unavailable("git status could not be read");
  }
  releaseReadSlot();
  return result;
}

void GitStatusCache::acquireReadSlot() {
  std::unique_lock lock(mutex_);
  if (readsRunning_ < maxConcurrentReads) {
    ++readsRunning_;
    return;
  }
  auto waiter = std::make_shared<Waiter>();
  waiters_.push_back(waiter);
  // The slot is handed over by its releaser: the count stays as it is.
  slotHandedOver_.wait(lock, [&] { return waiter->granted; });
}

void GitStatusCache::releaseReadSlot() {
  std::lock_guard lock(mutex_);
  if (waiters_.empty()) {
    --readsRunning_;
    return;
  }
  // Straight to the oldest waiter, so that a newcomer cannot overtake it.
  waiters_.front()->granted = true;
  waiters_.pop_front();
  slotHandedOver_.notify_all();
}

void GitStatusCache::invalidate(const std::string& repoRoot) {
  const std::string inside = repoRoot + "/";
  bool changed = false;
  {
    std::lock_guard lock(mutex_);
    for (auto entry = cache_.begin(); entry != cache_.end();) {
      if (entry->first == repoRoot || entry->second.status.repoRoot == repoRoot) {
        entry = cache_.erase(entry);
        changed = true;
      } else {
        ++entry;
      }
    }
    std::erase_if(inFlight_, [&](const auto& running) {
      return running.first == repoRoot || running.first.starts_with(inside);
    });
  }
  if (changed && deps_.changed) deps_.changed();
}

std::optional<GitStatus> GitStatusCache::cached(const std::string& path) const {
  std::lock_guard lock(mutex_);
  auto entry = cache_.find(path);
  if (entry == cache_.end()) return std::nullopt;
  return entry->second.status;
}

std::optional<GitStatus> GitStatusCache::fresh(const std::string& path) const {
  std::lock_guard lock(mutex_);
  auto entry = cache_.find(path);
  if (entry == cache_.end() || deps_.now() - entry->second.readAt >= lifetime) return std::nullopt;
  return entry->second.status;
}

int GitStatusCache::readsRunning() const {
  std::lock_guard lock(mutex_);
  return readsRunning_;
}

std::size_t GitStatusCache::readsWaiting() const {
  std::lock_guard lock(mutex_);
  return waiters_.size();
}

}  // namespace tw
