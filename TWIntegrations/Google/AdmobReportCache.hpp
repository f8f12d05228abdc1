#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "TWCore/CivilDay.hpp"
#include "TWCore/ISODate.hpp"
#include "TWIntegrations/Google/AdmobClient.hpp"
#include "TWIntegrations/Google/AdmobRow.hpp"

namespace tw {

// Serves AdMob report rows by slice of days: the days before today as one slice kept 6 hours in
// memory and in a file under "admob-cache", today as another kept 15 minutes in memory only, a
// failure remembered for 60 s. Concurrent askers of one slice share one fetch. The mutex guards
// the maps only; fetches and file work run outside it.
class AdmobReportCache {
 public:
  // Seconds since 1970; callable from any thread.
  using Clock = std::function<double()>;

  static constexpr double pastSliceTTL = 21600;
  static constexpr double todaySliceTTL = 900;
  static constexpr double errorTTL = 60;
  static constexpr std::string_view keyVersion = "v3";
  static constexpr double diskPruneInterval = 21600;
  static constexpr double diskRetention = 86400;
  static constexpr std::string_view folderName = "admob-cache";

  struct Report {
    std::vector<AdmobRow> rows;
    Instant fetchedAt{};  // when the answer's data came from the API
    bool operator==(const Report&) const = default;
  };

  explicit AdmobReportCache(Clock clock = systemClock);

  static double systemClock();

  // Rows of [startDate, endDate] (both included); days after today are never asked for.
  // `today` defaults to the UTC day of the clock; `timeZone` only tells slices apart.
  // `reportKind` "mediation" asks for mediation reports, anything else for network reports.
  // Throws AdmobError, or what the client threw otherwise.
  Report rows(const AdmobClient& client, const std::string& accessToken, const std::string& accountName,
              const CivilDay& startDate, const CivilDay& endDate, const std::vector<std::string>& dimensions,
              const std::vector<std::string>& metrics, const std::filesystem::path& runtimeDir,
              const std::optional<CivilDay>& today, const std::optional<std::string>& timeZone,
              const std::string& reportKind);

  // Forgets the memory records; files and running fetches stay.
  void clear();
  // Deletes cache files more than a day past their expiry, at most once per 6 hours.
  void pruneDiskIfDue(const std::filesystem::path& runtimeDir);

  // The one-line JSON text a slice is known by, and its 16-hex-digit SHA-256 prefix.
  static std::string sliceKeyText(const std::string& accountName, const std::string& reportKind, const CivilDay& from,
                                  const CivilDay& to, const std::vector<std::string>& dimensions,
                                  const std::vector<std::string>& metrics, const std::string& timeZone);
  static std::string sliceKey(const std::string& accountName, const std::string& reportKind, const CivilDay& from,
                              const CivilDay& to, const std::vector<std::string>& dimensions,
                              const std::vector<std::string>& metrics, const std::string& timeZone);
  static std::filesystem::path slicePath(const std::filesystem::path& runtimeDir, const std::string& key);

 private:
  using Rows = std::vector<AdmobRow>;
  using Fetched = std::pair<Rows, double>;  // rows and their fetch time

  struct Record {
    double expiry = 0;
    double fetchedAt = 0;
    std::variant<Rows, AdmobError> entry;
  };

  struct Slice {
    const AdmobClient& client;
    const std::string& accessToken;
    const std::string& accountName;
    CivilDay from;
    CivilDay to;
    const std::vector<std::string>& dimensions;
    const std::vector<std::string>& metrics;
    const std::filesystem::path& runtimeDir;
    const std::string& timeZone;
    const std::string& reportKind;
    bool isToday = false;
  };

  Fetched lookup(const Slice& slice);
  // The memory record's answer, or none; an error record is thrown. Call with the mutex held.
  std::optional<Fetched> fromMemory(const std::string& key, double now);
  std::optional<Fetched> fromDisk(const std::string& key, const std::filesystem::path& runtimeDir);
  Fetched fetch(const Slice& slice, const std::string& key, double now);

  Clock clock_;
  std::mutex mutex_;
  std::map<std::string, Record> cache_;
  std::optional<double> lastDiskPrune_;
  std::map<std::string, std::shared_future<Fetched>> slicesInFlight_;
};

}  // namespace tw
