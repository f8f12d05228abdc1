#include "TWIntegrations/GooglePlay/PlayInsightsCsvCache.hpp"

#include <chrono>

namespace tw {

PlayInsightsCsvCache::PlayInsightsCsvCache(Clock clock) : clock_(std::move(clock)) {}

double PlayInsightsCsvCache::systemClock() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::string PlayInsightsCsvCache::derivedKey(const Key& key) {
  return PlayInsightsGCS::cacheKey(key.bucketUri, key.packageName, toString(key.category), key.yyyymm);
}

std::optional<std::string> PlayInsightsCsvCache::fetch(const Key& key, const ListStep& list,
                                                       const DownloadStep& download) {
  auto chosen = PlayInsightsGCS::pickCsv(list(key), key.category);
  if (!chosen) return std::nullopt;
  return download(*chosen);
}

std::optional<std::string> PlayInsightsCsvCache::csv(const Key& key, const ListStep& list,
                                                     const DownloadStep& download) {
  const std::string k = derivedKey(key);
  std::promise<std::optional<std::string>> promise;
  std::uint64_t generation = 0;
  {
    std::unique_lock lock(mutex_);
    if (auto found = cache_.find(k); found != cache_.end() && clock_() < found->second.expiry) {
      return found->second.value;
    }
    if (auto running = inflight_.find(k); running != inflight_.end()) {
      auto shared = running->second;
      lock.unlock();
      return shared.get();
    }
    generation = generation_;
    inflight_[k] = promise.get_future().share();
  }

  std::optional<std::string> result;
  try {
    result = fetch(key, list, download);
  } catch (...) {
    {
      std::lock_guard lock(mutex_);
      if (generation_ == generation) inflight_.erase(k);
    }
    promise.set_exception(std::current_exception());
    throw;
  }
  {
    std::lock_guard lock(mutex_);
    if (generation_ == generation) {
      cache_[k] = Entry{clock_() + ttl, result};
      inflight_.erase(k);
    }
  }
  promise.set_value(result);
  return result;
}

void PlayInsightsCsvCache::clear() {
  std::lock_guard lock(mutex_);
  ++generation_;
  cache_.clear();
  inflight_.clear();
}

}  // namespace tw
