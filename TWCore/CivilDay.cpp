#include "TWCore/CivilDay.hpp"

#include <unicode/gregocal.h>
#include <unicode/timezone.h>

#include <charconv>
#include <limits>
#include <memory>
#include <stdexcept>
#include <vector>

namespace tw {

namespace {

using Wide = __int128;

std::int64_t saturated(Wide value) {
  constexpr Wide lo = std::numeric_limits<std::int64_t>::min();
  constexpr Wide hi = std::numeric_limits<std::int64_t>::max();
  return static_cast<std::int64_t>(value < lo ? lo : value > hi ? hi : value);
}

// Divisions truncate, as the day-number formulas expect; 128-bit intermediates keep any 64-bit
// input free of overflow.
Wide julianDay(Wide y0, Wide m0, Wide d0) {
  const Wide a = (14 - m0) / 12;
  const Wide y = y0 + 4800 - a;
  const Wide m = m0 + 12 * a - 3;
  return d0 + (153 * m + 2) / 5 + 365 * y + y / 4 - y / 100 + y / 400 - 32045;
}

CivilDay fromJulian(Wide j) {
  const Wide a = j + 32044;
  const Wide b = (4 * a + 3) / 146097;
  const Wide c = a - 146097 * b / 4;
  const Wide d = (4 * c + 3) / 1461;
  const Wide e = c - 1461 * d / 4;
  const Wide m = (5 * e + 2) / 153;
  return CivilDay{saturated(100 * b + d - 4800 + m / 10), saturated(m + 3 - 12 * (m / 10)),
                  saturated(e - (153 * m + 2) / 5 + 1)};
}

// Digits, optionally after one "+"; nothing else.
std::optional<std::int64_t> readPiece(std::string_view piece) {
  if (!piece.empty() && piece.front() == '+') piece.remove_prefix(1);
  if (piece.empty()) return std::nullopt;
  for (char c : piece) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  std::int64_t value = 0;
  auto [end, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
  if (ec != std::errc() || end != piece.data() + piece.size()) return std::nullopt;
  return value;
}

// printf's "%0<width>d": the sign first, zeros between it and the digits.
void appendPadded(std::string& out, std::int64_t value, std::size_t width) {
  char buffer[24];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
  if (!text.empty() && text.front() == '-') {
    out += '-';
    text.remove_prefix(1);
    if (width > 0) --width;
  }
  if (text.size() < width) out.append(width - text.size(), '0');
  out += text;
}

struct ZoneCalendar {
  std::string zoneID;
  std::unique_ptr<icu::GregorianCalendar> calendar;
};

// Proleptic Gregorian calendar in the named zone, kept per thread for the last zone asked for.
icu::GregorianCalendar& calendarFor(std::string_view zoneID) {
  thread_local ZoneCalendar cached;
  if (cached.calendar && cached.zoneID == zoneID) return *cached.calendar;
  const auto id = icu::UnicodeString::fromUTF8(icu::StringPiece(zoneID.data(),
                                                                static_cast<int32_t>(zoneID.size())));
  std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(id));
  if (!zone || *zone == icu::TimeZone::getUnknown()) {
    throw std::invalid_argument("unknown time zone: " + std::string(zoneID));
  }
  UErrorCode status = U_ZERO_ERROR;
  auto calendar = std::make_unique<icu::GregorianCalendar>(zone.release(), status);
  if (U_FAILURE(status)) {
    throw std::invalid_argument("no Gregorian calendar for time zone: " + std::string(zoneID));
  }
  status = U_ZERO_ERROR;
  calendar->setGregorianChange(-std::numeric_limits<double>::max(), status);
  cached.zoneID = std::string(zoneID);
  cached.calendar = std::move(calendar);
  return *cached.calendar;
}

}  // namespace

const CivilDay CivilDay::earliest{1, 1, 1};

std::optional<CivilDay> CivilDay::fromString(std::string_view text) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  while (true) {
    const std::size_t dash = text.find('-', start);
    pieces.push_back(text.substr(start, dash == std::string_view::npos ? text.npos : dash - start));
    if (dash == std::string_view::npos) break;
    start = dash + 1;
  }
  if (pieces.size() != 3) return std::nullopt;
  const auto year = readPiece(pieces[0]);
  const auto month = readPiece(pieces[1]);
  const auto day = readPiece(pieces[2]);
  if (!year || !month || !day) return std::nullopt;
  if (*year < 1 || *year > 9999 || *month < 1 || *month > 12 || *day < 1 || *day > 31) {
    return std::nullopt;
  }
  const CivilDay candidate{*year, *month, *day};
  if (fromJulianDayNumber(candidate.julianDayNumber()) != candidate) return std::nullopt;
  return candidate;
}

CivilDay CivilDay::fromInstant(std::chrono::system_clock::time_point instant,
                               std::string_view timeZoneID) {
  auto& calendar = calendarFor(timeZoneID);
  const double millis =
      std::chrono::duration<double, std::milli>(instant.time_since_epoch()).count();
  UErrorCode status = U_ZERO_ERROR;
  calendar.setTime(millis, status);
  auto field = [&](UCalendarDateFields which, std::int64_t offset) -> std::int64_t {
    UErrorCode fieldStatus = status;
    const int32_t value = calendar.get(which, fieldStatus);
    return U_FAILURE(fieldStatus) ? 1 : value + offset;
  };
  return CivilDay{field(UCAL_EXTENDED_YEAR, 0), field(UCAL_MONTH, 1), field(UCAL_DATE, 0)};
}

CivilDay CivilDay::fromJulianDayNumber(std::int64_t julianDayNumber) {
  return fromJulian(julianDayNumber);
}

std::int64_t CivilDay::julianDayNumber() const {
  return saturated(julianDay(year, month, day));
}

CivilDay CivilDay::adding(std::int64_t days) const {
  return fromJulian(static_cast<Wide>(julianDayNumber()) + days);
}

std::int64_t CivilDay::days(const CivilDay& from, const CivilDay& to) {
  return saturated(static_cast<Wide>(to.julianDayNumber()) - from.julianDayNumber());
}

std::string CivilDay::isoString() const {
  std::string out;
  appendPadded(out, year, 4);
  out += '-';
  appendPadded(out, month, 2);
  out += '-';
  appendPadded(out, day, 2);
  return out;
}

}  // namespace tw

std::size_t std::hash<tw::CivilDay>::operator()(const tw::CivilDay& day) const noexcept {
  std::size_t seed = 0;
  for (std::int64_t part : {day.year, day.month, day.day}) {
    seed ^= std::hash<std::int64_t>{}(part) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
  }
  return seed;
}
