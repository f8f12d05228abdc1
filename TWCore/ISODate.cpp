#include "TWCore/ISODate.hpp"

#include <charconv>

namespace tw {

namespace {

using namespace std::chrono;

void appendPadded(std::string& out, long long value, int width) {
  char buffer[24];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value < 0 ? -value : value);
  if (value < 0) out += '-';
  for (auto length = end - buffer; length < width; ++length) out += '0';
  out.append(buffer, end);
}

// "yyyy-MM-ddTHH:mm:ss" in UTC, plus the part of a second below it.
std::string dateTime(Instant instant, system_clock::duration& belowSecond) {
  const auto second = floor<seconds>(instant);
  belowSecond = instant - second;
  const auto day = floor<days>(second);
  const year_month_day date{day};
  const hh_mm_ss time{second - day};
  std::string out;
  out.reserve(32);
  appendPadded(out, static_cast<int>(date.year()), 4);
  out += '-';
  appendPadded(out, static_cast<unsigned>(date.month()), 2);
  out += '-';
  appendPadded(out, static_cast<unsigned>(date.day()), 2);
  out += 'T';
  appendPadded(out, time.hours().count(), 2);
  out += ':';
  appendPadded(out, time.minutes().count(), 2);
  out += ':';
  appendPadded(out, time.seconds().count(), 2);
  return out;
}

class Cursor {
 public:
  explicit Cursor(std::string_view text) : text_(text) {}

  bool number(int digits, int& value) {
    if (text_.size() - position_ < static_cast<std::size_t>(digits)) return false;
    value = 0;
    for (int i = 0; i < digits; ++i) {
      const char c = text_[position_ + static_cast<std::size_t>(i)];
      if (c < '0' || c > '9') return false;
      value = value * 10 + (c - '0');
    }
    position_ += static_cast<std::size_t>(digits);
    return true;
  }
  bool literal(char c) {
    if (position_ >= text_.size() || text_[position_] != c) return false;
    ++position_;
    return true;
  }
  bool atDigit() const { return position_ < text_.size() && text_[position_] >= '0' && text_[position_] <= '9'; }
  char next() { return text_[position_++]; }
  bool atEnd() const { return position_ == text_.size(); }

 private:
  std::string_view text_;
  std::size_t position_ = 0;
};

enum class Fraction { required, refused };

// Internet date-time: yyyy-MM-ddTHH:mm:ss, a fraction as asked, then "+hh:mm" or "-hh:mm".
std::optional<Instant> readInternetDateTime(std::string_view text, Fraction fraction) {
  Cursor cursor(text);
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  if (!(cursor.number(4, y) && cursor.literal('-') && cursor.number(2, mo) && cursor.literal('-') &&
        cursor.number(2, d) && cursor.literal('T') && cursor.number(2, h) && cursor.literal(':') &&
        cursor.number(2, mi) && cursor.literal(':') && cursor.number(2, s))) {
    return std::nullopt;
  }
  nanoseconds below{0};
  if (cursor.literal('.')) {
    if (fraction == Fraction::refused || !cursor.atDigit()) return std::nullopt;
    long long scale = 100'000'000;
    long long nanos = 0;
    while (cursor.atDigit()) {
      nanos += (cursor.next() - '0') * scale;  // digits past the nanosecond add nothing
      scale /= 10;
    }
    below = nanoseconds{nanos};
  } else if (fraction == Fraction::required) {
    return std::nullopt;
  }
  int sign = 0;
  if (cursor.literal('+')) {
    sign = 1;
  } else if (cursor.literal('-')) {
    sign = -1;
  } else {
    return std::nullopt;
  }
  int offsetHours = 0, offsetMinutes = 0;
  if (!(cursor.number(2, offsetHours) && cursor.literal(':') && cursor.number(2, offsetMinutes) &&
        cursor.atEnd())) {
    return std::nullopt;
  }
  const year_month_day date{year{y}, month{static_cast<unsigned>(mo)}, day{static_cast<unsigned>(d)}};
  if (!date.ok() || h > 23 || mi > 59 || s > 59 || offsetHours > 23 || offsetMinutes > 59) return std::nullopt;
  const auto offset = hours{offsetHours} + minutes{offsetMinutes};
  const sys_seconds utc = sys_days{date} + hours{h} + minutes{mi} + seconds{s} - sign * offset;
  // The clock spans about 1678 to 2262; a date outside reads as nothing rather than overflowing.
  if (utc <= ceil<seconds>(Instant::min()) || utc >= floor<seconds>(Instant::max())) return std::nullopt;
  return time_point_cast<system_clock::duration>(utc) + duration_cast<system_clock::duration>(below);
}

std::string zuluAsOffset(std::string_view text) {
  std::string result(text);
  if (!result.empty() && result.back() == 'Z') {
    result.pop_back();
    result += "+00:00";
  }
  return result;
}

}  // namespace

std::string ISODate::string(Instant instant) {
  system_clock::duration below{};
  std::string out = dateTime(instant, below);
  out += '.';
  appendPadded(out, duration_cast<microseconds>(below).count(), 6);
  out += "+00:00";
  return out;
}

std::string ISODate::iso8601Fractional(Instant instant) {
  system_clock::duration below{};
  std::string out = dateTime(instant, below);
  out += '.';
  appendPadded(out, duration_cast<milliseconds>(below).count(), 3);
  out += 'Z';
  return out;
}

std::string ISODate::plain(Instant instant) {
  system_clock::duration below{};
  std::string out = dateTime(instant, below);
  out += 'Z';
  return out;
}

std::optional<Instant> ISODate::parse(std::string_view text) {
  const std::string zoned = zuluAsOffset(text);
  for (const std::string& candidate : {zoned, zoned + "+00:00"}) {
    if (auto instant = readInternetDateTime(candidate, Fraction::required)) return instant;
    if (auto instant = readInternetDateTime(candidate, Fraction::refused)) return instant;
  }
  return std::nullopt;
}

std::optional<Instant> ISODate::parsePlain(std::string_view text) {
  return readInternetDateTime(zuluAsOffset(text), Fraction::refused);
}

JSONValue ISODate::encodeJSON(Instant instant) { return JSONValue(iso8601Fractional(instant)); }

Instant ISODate::decodeJSON(const JSONValue& value) {
  const std::string* text = value.stringPointer();
  if (!text) throw JSONDecodeError("expected an ISO date text");
  if (auto instant = parse(*text)) return *instant;
  throw JSONDecodeError("unparseable ISO date: " + *text);
}

JSONValue ISODate::encodePlainJSON(Instant instant) { return JSONValue(plain(instant)); }

Instant ISODate::decodePlainJSON(const JSONValue& value) {
  const std::string* text = value.stringPointer();
  if (!text) throw JSONDecodeError("expected an ISO date text");
  if (auto instant = parsePlain(*text)) return *instant;
  throw JSONDecodeError("unparseable ISO date: " + *text);
}

}  // namespace tw
