#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "TWDomain/Developer/GitStatus.hpp"

namespace tw {

// Git status of many folders at once without dozens of git children: a status read less than
// 20 s ago answers from memory, concurrent callers of one path share one read, and at most 3
// reads run across the application, the others waiting first come, first served.
class GitStatusCache {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds lifetime{20000};
  static constexpr int maxConcurrentReads = 3;

  struct Deps {
    // Blocking; problems are states of the status, not errors.
    std::function<GitStatus(const std::string& path)> read = [](const std::string& path) {
      return GitStatusReader::read(path);
    };
    std::function<Clock::time_point()> now = [] { return Clock::now(); };
    // The cached table changed; called on the reading thread.
    std::function<void()> changed;
  };

  explicit GitStatusCache(Deps deps);

  // Blocking; never throws. `force` reads anew even while another read of the path runs, and
  // only the newest read of a path fills the cache.
  GitStatus status(const std::string& path, bool force);
  // Forgets what concerns a repository: cached entries keyed by its root or naming it as their
  // repository, and reads in flight of the root or of folders inside it (those still answer
  // their callers but fill nothing).
  void invalidate(const std::string& repoRoot);

  std::optional<GitStatus> cached(const std::string& path) const;
  // The status when it was read less than `lifetime` ago; never reads, never waits for a read.
  std::optional<GitStatus> fresh(const std::string& path) const;
  int readsRunning() const;
  std::size_t readsWaiting() const;

 private:
  struct Entry {
    GitStatus status;
    Clock::time_point readAt;
  };
  struct InFlight {
    std::uint64_t readId = 0;
    std::shared_future<GitStatus> result;
  };
  struct Waiter {
    bool granted = false;
  };

  void acquireReadSlot();
  void releaseReadSlot();
  GitStatus readHoldingSlot(const std::string& path);

  Deps deps_;
  mutable std::mutex mutex_;
  std::condition_variable slotHandedOver_;
  // Hashed: a listing of thousands of folders looks up long paths that share their beginnings.
  std::unordered_map<std::string, Entry> cache_;
  std::unordered_map<std::string, InFlight> inFlight_;
  std::uint64_t nextReadId_ = 1;
  int readsRunning_ = 0;
  std::deque<std::shared_ptr<Waiter>> waiters_;
};

}  // namespace tw
