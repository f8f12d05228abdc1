#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "TWCore/ISODate.hpp"
#include "TWCore/TWLog.hpp"

namespace tw {

class TWPaths;

// What the quota counter reports for display; percentages and remaining counts are the
// reader's to derive.
struct QuotaSnapshot {
  std::int64_t playTodayPT = 0;
  std::int64_t playLimitPerDay = 0;
  std::optional<Instant> playWindowStart;
  Instant playWindowResetsAt{};
  std::string playWindowLabel;
  std::int64_t ascThisHour = 0;
  std::int64_t ascLimitPerHour = 0;
  std::optional<Instant> ascWindowStart;
  Instant ascWindowResetsAt{};
  std::string ascWindowLabel;
  std::int64_t playLifetime = 0;
  std::int64_t ascLifetime = 0;
  std::optional<Instant> persistedAt;

  bool operator==(const QuotaSnapshot&) const = default;
};

// Counts store API calls against their quotas: Google Play per Pacific-time calendar day,
// App Store Connect per UTC clock hour, plus lifetime totals. It only counts; it never refuses a
// call. State survives restarts in state/quota-state.json. All operations are serialised.
class APICounter {
 public:
  using Clock = std::function<Instant()>;
  // Seconds since boot, unaffected by wall-clock changes.
  using UptimeClock = std::function<double()>;

  static constexpr std::int64_t playDailyLimit = 200000;
  static constexpr std::int64_t ascHourlyLimit = 3600;
  static constexpr std::string_view pacificZoneID = "America/Los_Angeles";
  static constexpr std::string_view fileName = "quota-state.json";
  // Due writes from recording are at least this far apart.
  static constexpr double persistInterval = 5.0;

  // What a quota file says (this application's or the earlier tool's, same keys).
  struct QuotaFilePayload {
    std::optional<Instant> playWindowStart;
    std::optional<Instant> ascWindowStart;
    std::int64_t playToday = 0;
    std::int64_t ascThisHour = 0;
    std::int64_t playLifetime = 0;
    std::int64_t ascLifetime = 0;

    bool operator==(const QuotaFilePayload&) const = default;

    // None when the bytes are not JSON or not an object; wrong or missing fields read as unset/0.
    static std::optional<QuotaFilePayload> parse(std::string_view bytes);
  };

  static Instant wallClock();
  static double systemUptime();
  // <data root>/state/quota-state.json.
  static std::filesystem::path statePath(const TWPaths& paths);

  explicit APICounter(Clock now = wallClock, UptimeClock uptime = systemUptime);
  ~APICounter();
  APICounter(const APICounter&) = delete;
  APICounter& operator=(const APICounter&) = delete;

  // Binds the counter to its file and restores the state from it (cleared first, so counts made
  // before are dropped), then rolls the windows. Never fails: an unreadable file means zeros.
  void loadPersisted(const std::filesystem::path& file);

  // Counts n calls; n of 0 or less is ignored. The first count of a process, and any count at
  // least 5 seconds of uptime after the last such write, writes the file.
  void recordPlay(std::int64_t n);
  void recordASC(std::int64_t n);

  QuotaSnapshot snapshot();

  // Writes the file now; throws what the write throws. Does nothing before loadPersisted.
  void persist();
  // Persists when due (see recordPlay) and logs a failure.
  void persistIfDue();
  // Persists now, ignoring any error; for termination.
  void flush();

  // Starts new windows whose time has come.
  void rollWindows();
  // The start of the current UTC hour.
  Instant currentHourStart();

  // Folds in another quota file by maximum; true (and the file written) when anything rose.
  bool merge(const QuotaFilePayload& payload);

 private:
  struct Calendar;
  struct State {
    std::optional<std::filesystem::path> persistPath;
    std::optional<Instant> playWindowStart;
    std::optional<Instant> ascWindowStart;
    std::int64_t playTodayPT = 0;
    std::int64_t ascThisHour = 0;
    std::int64_t playLifetime = 0;
    std::int64_t ascLifetime = 0;
    std::optional<Instant> persistedAt;
    double lastPersistAt = 0;
  };

  void record(std::int64_t n, std::int64_t State::*window, std::int64_t State::*lifetime);
  // The following run with mutex_ held.
  void rollLocked();
  Instant pacificDayStartLocked(Instant instant);
  Instant pacificNextDayLocked(Instant dayStart);
  bool claimDueLocked();
  void persistDue();

  TWLog::Logger log_;
  const Clock now_;
  const UptimeClock uptime_;
  std::mutex writeMutex_;  // orders whole writes; taken before mutex_, never after
  std::mutex mutex_;       // guards state_ and calendar_
  State state_;
  std::unique_ptr<Calendar> calendar_;
};

}  // namespace tw
