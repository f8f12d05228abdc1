#pragma once
#include <chrono>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tw {

// A calendar day with no time and no zone, in the proleptic Gregorian calendar. Daily series
// are keyed by it; it is ordered and counted through its Julian day number.
struct CivilDay {
  std::int64_t year = 1;
  std::int64_t month = 1;
  std::int64_t day = 1;

  // 0001-01-01: stands in for an unreadable day so that such entries sort first.
  static const CivilDay earliest;

  // Reads "yyyy-MM-dd" (leading zeros optional, year 1 to 9999); none for anything malformed or
  // a date that does not exist. Never throws.
  static std::optional<CivilDay> fromString(std::string_view text);

  // The day on which `instant` falls in the zone named `timeZoneID` (an IANA name such as
  // "America/Los_Angeles"). Throws std::invalid_argument for a zone the system does not know.
  static CivilDay fromInstant(std::chrono::system_clock::time_point instant,
                              std::string_view timeZoneID);

  static CivilDay fromJulianDayNumber(std::int64_t julianDayNumber);
  // 2000-01-01 is 2451545. Saturates at the 64-bit limits for absurd years.
  std::int64_t julianDayNumber() const;

  CivilDay adding(std::int64_t days) const;
  // to.julianDayNumber() - from.julianDayNumber().
  static std::int64_t days(const CivilDay& from, const CivilDay& to);

  // "%04d-%02d-%02d": 2024-03-07. Also the day's description.
  std::string isoString() const;

  bool operator==(const CivilDay&) const = default;
  // By date; two unnormalised days that fall on the same date compare equivalent.
  std::weak_ordering operator<=>(const CivilDay& other) const {
    return std::weak_order(julianDayNumber(), other.julianDayNumber());
  }
};

}  // namespace tw

template <>
struct std::hash<tw::CivilDay> {
  std::size_t operator()(const tw::CivilDay& day) const noexcept;
};
