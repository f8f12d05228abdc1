#include "TWCore/APICounter.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <unicode/gregocal.h>
#include <unicode/timezone.h>

#include <cerrno>
#include <chrono>
#include <exception>

#include "TWCore/AtomicFile.hpp"
#include "TWCore/JSONValue.hpp"
#include "TWCore/Localization.hpp"
#include "TWCore/TWPaths.hpp"

namespace tw {

namespace {

constexpr const char* kPlayWindowKey = "play_window_start_iso";
constexpr const char* kASCWindowKey = "asc_window_start_iso";
constexpr const char* kPlayTodayKey = "play_today_pt";
constexpr const char* kASCHourKey = "asc_this_hour";
constexpr const char* kPlayLifetimeKey = "play_lifetime";
constexpr const char* kASCLifetimeKey = "asc_lifetime";
constexpr const char* kPersistedAtKey = "persistedAtIso";

// Counts from a file may sit anywhere in the 64-bit range; adding never wraps.
std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) {
  std::int64_t sum = 0;
  if (__builtin_add_overflow(a, b, &sum)) return b > 0 ? INT64_MAX : INT64_MIN;
  return sum;
}

UDate toUDate(Instant instant) {
  return std::chrono::duration<double, std::milli>(instant.time_since_epoch()).count();
}

Instant fromUDate(UDate date) {
  return Instant(std::chrono::duration_cast<Instant::duration>(
      std::chrono::duration<double, std::milli>(date)));
}

const icu::TimeZone& pacificZone() {
  static const std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(
      icu::UnicodeString::fromUTF8(icu::StringPiece(APICounter::pacificZoneID.data(),
                                                    APICounter::pacificZoneID.size()))));
  return *zone;
}

std::optional<Instant> instantField(const JSONValue& object, const char* key) {
  const JSONValue* value = object[key];
  if (!value) return std::nullopt;
  const auto text = value->stringValue();
  if (!text) return std::nullopt;
  return ISODate::parse(*text);
}

std::int64_t countField(const JSONValue& object, const char* key) {
  const JSONValue* value = object[key];
  if (!value) return 0;
  return value->intValue().value_or(0);
}

// The payload of an object, or none when the bytes are not a JSON object.
std::optional<APICounter::QuotaFilePayload> decode(std::string_view bytes,
                                                  std::optional<Instant>* persistedAt) {
  JSONValue root;
  try {
    root = JSONValue::parse(bytes);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (!root.objectValue()) return std::nullopt;
  APICounter::QuotaFilePayload payload;
  payload.playWindowStart = instantField(root, kPlayWindowKey);
  payload.ascWindowStart = instantField(root, kASCWindowKey);
  payload.playToday = countField(root, kPlayTodayKey);
  payload.ascThisHour = countField(root, kASCHourKey);
  payload.playLifetime = countField(root, kPlayLifetimeKey);
  payload.ascLifetime = countField(root, kASCLifetimeKey);
  if (persistedAt) *persistedAt = instantField(root, kPersistedAtKey);
  return payload;
}

// The whole file, or none when it cannot be read (missing included).
std::optional<std::string> readWholeFile(const std::filesystem::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string bytes;
  char buffer[16384];
  while (true) {
    const ssize_t count = ::read(fd, buffer, sizeof buffer);
    if (count < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return std::nullopt;
    }
    if (count == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(count));
  }
  ::close(fd);
  return bytes;
}

JSONValue windowJSON(const std::optional<Instant>& start) {
  return start ? JSONValue(ISODate::iso8601Fractional(*start)) : JSONValue(nullptr);
}

}  // namespace

// A Gregorian calendar in Pacific time, reused under the counter's lock.
struct APICounter::Calendar {
  std::unique_ptr<icu::GregorianCalendar> pacific;
};

Instant APICounter::wallClock() { return std::chrono::system_clock::now(); }

double APICounter::systemUptime() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::filesystem::path APICounter::statePath(const TWPaths& paths) {
  return paths.stateFile(fileName);
}

std::optional<APICounter::QuotaFilePayload> APICounter::QuotaFilePayload::parse(
    std::string_view bytes) {
  return decode(bytes, nullptr);
}

APICounter::APICounter(Clock now, UptimeClock uptime)
    : log_(TWLog::logger("api-counter")),
      now_(std::move(now)),
      uptime_(std::move(uptime)),
      calendar_(std::make_unique<Calendar>()) {
  UErrorCode status = U_ZERO_ERROR;
  calendar_->pacific = std::make_unique<icu::GregorianCalendar>(pacificZone(), status);
  if (U_FAILURE(status)) calendar_->pacific.reset();
  if (calendar_->pacific) {
    // A day that began inside a skipped hour starts at the first moment that exists.
    calendar_->pacific->setSkippedWallTimeOption(UCAL_WALLTIME_NEXT_VALID);
    calendar_->pacific->setRepeatedWallTimeOption(UCAL_WALLTIME_FIRST);
  }
}

APICounter::~APICounter() = default;

Instant APICounter::pacificDayStartLocked(Instant instant) {
  if (auto* calendar = calendar_->pacific.get()) {
    UErrorCode status = U_ZERO_ERROR;
    calendar->setTime(toUDate(instant), status);
    calendar->set(UCAL_HOUR_OF_DAY, 0);
    calendar->set(UCAL_MINUTE, 0);
    calendar->set(UCAL_SECOND, 0);
    calendar->set(UCAL_MILLISECOND, 0);
    const UDate start = calendar->getTime(status);
    if (U_SUCCESS(status)) return fromUDate(start);
  }
  // No calendar: the Pacific standard-time day.
  return std::chrono::floor<std::chrono::days>(instant + std::chrono::hours(-8)) +
         std::chrono::hours(8);
}

Instant APICounter::pacificNextDayLocked(Instant dayStart) {
  if (auto* calendar = calendar_->pacific.get()) {
    UErrorCode status = U_ZERO_ERROR;
    calendar->setTime(toUDate(dayStart), status);
    calendar->add(UCAL_DATE, 1, status);
    const UDate next = calendar->getTime(status);
    if (U_SUCCESS(status)) return fromUDate(next);
  }
  return dayStart + std::chrono::seconds(86400);
}

void APICounter::rollLocked() {
  const Instant now = now_();
  const Instant today = pacificDayStartLocked(now);
  if (!state_.playWindowStart || *state_.playWindowStart < today) {
    state_.playTodayPT = 0;
    state_.playWindowStart = today;
  }
  const Instant hour = std::chrono::floor<std::chrono::hours>(now);
  if (!state_.ascWindowStart || *state_.ascWindowStart < hour) {
    state_.ascThisHour = 0;
    state_.ascWindowStart = hour;
  }
}

void APICounter::rollWindows() {
  std::lock_guard lock(mutex_);
  rollLocked();
}

Instant APICounter::currentHourStart() {
  std::lock_guard lock(mutex_);
  return std::chrono::floor<std::chrono::hours>(now_());
}

void APICounter::loadPersisted(const std::filesystem::path& file) {
  const std::optional<std::string> bytes = readWholeFile(file);
  std::optional<Instant> persistedAt;
  const std::optional<QuotaFilePayload> payload =
      bytes ? decode(*bytes, &persistedAt) : std::nullopt;
  if (bytes && !payload) {
    log_->error("quota-state.json is corrupt \u2014 resetting counters (file preserved)");
  }

  std::lock_guard lock(mutex_);
  state_ = State{};
  state_.persistPath = file;
  if (payload) {
    state_.playWindowStart = payload->playWindowStart;
    state_.ascWindowStart = payload->ascWindowStart;
    state_.playTodayPT = payload->playToday;
    state_.ascThisHour = payload->ascThisHour;
    state_.playLifetime = payload->playLifetime;
    state_.ascLifetime = payload->ascLifetime;
    state_.persistedAt = persistedAt;
  }
  rollLocked();
}

void APICounter::recordPlay(std::int64_t n) { record(n, &State::playTodayPT, &State::playLifetime); }

void APICounter::recordASC(std::int64_t n) { record(n, &State::ascThisHour, &State::ascLifetime); }

void APICounter::record(std::int64_t n, std::int64_t State::*window,
                        std::int64_t State::*lifetime) {
  if (n <= 0) return;
  bool due = false;
  {
    std::lock_guard lock(mutex_);
    rollLocked();
    state_.*window = saturatingAdd(state_.*window, n);
    state_.*lifetime = saturatingAdd(state_.*lifetime, n);
    due = claimDueLocked();
  }
  if (due) persistDue();
}

bool APICounter::claimDueLocked() {
  const double uptime = uptime_();
  if (state_.lastPersistAt != 0 && uptime - state_.lastPersistAt < persistInterval) return false;
  state_.lastPersistAt = uptime;
  return true;
}

void APICounter::persistDue() {
  try {
    persist();
  } catch (const std::exception& error) {
    log_->error("quota-state persist failed: {}", error.what());
  }
}

void APICounter::persistIfDue() {
  bool due = false;
  {
    std::lock_guard lock(mutex_);
    due = claimDueLocked();
  }
  if (due) persistDue();
}

void APICounter::persist() {
  // The state is captured under the write lock, so a later snapshot never lands before an earlier.
  std::lock_guard writing(writeMutex_);
  std::filesystem::path target;
  std::string bytes;
  {
    std::lock_guard lock(mutex_);
    if (!state_.persistPath) return;
    target = *state_.persistPath;
    const Instant now = now_();
    state_.persistedAt = now;
    JSONValue object = JSONValue::object({
        {kPlayWindowKey, windowJSON(state_.playWindowStart)},
        {kASCWindowKey, windowJSON(state_.ascWindowStart)},
        {kPlayTodayKey, JSONValue(static_cast<long long>(state_.playTodayPT))},
        {kASCHourKey, JSONValue(static_cast<long long>(state_.ascThisHour))},
        {kPlayLifetimeKey, JSONValue(static_cast<long long>(state_.playLifetime))},
        {kASCLifetimeKey, JSONValue(static_cast<long long>(state_.ascLifetime))},
        {kPersistedAtKey, JSONValue(ISODate::iso8601Fractional(now))},
    });
    bytes = AtomicFile::encodeJSON(object);
  }
  AtomicFile::writeData(bytes, target);
}

void APICounter::flush() {
  try {
    persist();
  } catch (const std::exception&) {
    // Terminating: nothing useful can be done with a failed write.
  }
}

QuotaSnapshot APICounter::snapshot() {
  QuotaSnapshot snapshot;
  {
    std::lock_guard lock(mutex_);
    rollLocked();
    const Instant playStart = state_.playWindowStart.value_or(pacificDayStartLocked(now_()));
    const Instant hourStart =
        state_.ascWindowStart.value_or(std::chrono::floor<std::chrono::hours>(now_()));
    snapshot.playTodayPT = state_.playTodayPT;
    snapshot.playLimitPerDay = playDailyLimit;
    snapshot.playWindowStart = state_.playWindowStart;
    snapshot.playWindowResetsAt = pacificNextDayLocked(playStart);
    snapshot.ascThisHour = state_.ascThisHour;
    snapshot.ascLimitPerHour = ascHourlyLimit;
    snapshot.ascWindowStart = state_.ascWindowStart;
    snapshot.ascWindowResetsAt = hourStart + std::chrono::seconds(3600);
    snapshot.playLifetime = state_.playLifetime;
    snapshot.ascLifetime = state_.ascLifetime;
    snapshot.persistedAt = state_.persistedAt;
  }
  snapshot.playWindowLabel =
      TW_L("today (Pacific)", "Play API quota window: the current Pacific-time day");
  snapshot.ascWindowLabel = TW_L("this hour", "App Store Connect API quota window");
  return snapshot;
}

bool APICounter::merge(const QuotaFilePayload& payload) {
  bool rose = false;
  {
    std::lock_guard lock(mutex_);
    rollLocked();
    auto raise = [&rose](std::int64_t& value, std::int64_t candidate) {
      if (candidate > value) {
        value = candidate;
        rose = true;
      }
    };
    if (payload.playWindowStart && state_.playWindowStart &&
        *payload.playWindowStart >= *state_.playWindowStart) {
      raise(state_.playTodayPT, payload.playToday);
    }
    if (payload.ascWindowStart && state_.ascWindowStart &&
        *payload.ascWindowStart >= *state_.ascWindowStart) {
      raise(state_.ascThisHour, payload.ascThisHour);
    }
    raise(state_.playLifetime, payload.playLifetime);
    raise(state_.ascLifetime, payload.ascLifetime);
  }
  if (rose) flush();
  return rose;
}

}  // namespace tw
