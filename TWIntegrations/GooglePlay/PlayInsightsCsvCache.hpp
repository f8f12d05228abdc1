#pragma once
#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "TWIntegrations/GooglePlay/PlayInsightsGCS.hpp"

namespace tw {

// Keeps Play Console report files in memory for six hours, so each report of a package and
// month is listed and downloaded at most once in that time. Callers asking for a report whose
// download is running wait for that download. A report without any object is remembered as
// absent. Failures are not remembered.
class PlayInsightsCsvCache {
 public:
  struct Key {
    std::string bucketUri;
    PlayInsightsCategory category = PlayInsightsCategory::installs;
    std::string packageName;
    std::string yyyymm;

    bool operator==(const Key&) const = default;
  };

  // Wall-clock seconds since 1970.
  using Clock = std::function<double()>;
  using ListStep = std::function<std::vector<GCSBlob>(const Key&)>;
  using DownloadStep = std::function<std::string(const GCSBlob&)>;

  static constexpr double ttl = 21600;

  explicit PlayInsightsCsvCache(Clock clock = systemClock);
  PlayInsightsCsvCache(const PlayInsightsCsvCache&) = delete;
  PlayInsightsCsvCache& operator=(const PlayInsightsCsvCache&) = delete;

  static double systemClock();

  // The report's bytes, absent when the listing held no object; fails with the step's error.
  // The first caller of a key runs the steps on its own thread; later callers wait for it.
  std::optional<std::string> csv(const Key& key, const ListStep& list, const DownloadStep& download);
  // Forgets every entry and running download; downloads already running still answer their
  // callers but no longer fill the cache.
  void clear();

  // One listing and, when it found anything, one download of the chosen file.
  static std::optional<std::string> fetch(const Key& key, const ListStep& list, const DownloadStep& download);
  static std::string derivedKey(const Key& key);

 private:
  struct Entry {
    double expiry = 0;
    std::optional<std::string> value;
  };

  Clock clock_;
  std::mutex mutex_;  // guards the maps and the generation; never held across a step
  std::map<std::string, Entry> cache_;
  std::map<std::string, std::shared_future<std::optional<std::string>>> inflight_;
  std::uint64_t generation_ = 0;
};

}  // namespace tw
