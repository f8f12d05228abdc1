#pragma once
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "TWCore/JSONValue.hpp"

namespace tw {

using Instant = std::chrono::system_clock::time_point;

// The timestamp texts in use, all written in UTC whatever the locale or time zone:
//   stamp       2024-05-01T12:30:45.123000+00:00   (records and events)
//   fractional  2024-05-01T12:30:45.123Z           (sidecar and cache files)
//   plain       2024-05-01T12:30:45Z               (state files, JSON bridging)
struct ISODate {
  ISODate() = delete;

  static std::string string(Instant instant);
  static std::string iso8601Fractional(Instant instant);
  static std::string plain(Instant instant);

  // Reads any of the three forms, any numeric offset ("+02:00") and a text without a zone (as
  // UTC). A date alone, a time alone or anything else gives nothing.
  static std::optional<Instant> parse(std::string_view text);
  // Only the plain form: whole seconds and a zone ("Z" or "+hh:mm") required.
  static std::optional<Instant> parsePlain(std::string_view text);

  // Date fields of sidecar and cache records: written in the fractional form, read through
  // `parse`. decodeJSON throws JSONDecodeError "unparseable ISO date: <text>", or for a value that
  // is not a text "expected an ISO date text".
  static JSONValue encodeJSON(Instant instant);
  static Instant decodeJSON(const JSONValue& value);
  // Date fields of state files: the plain form both ways (a fraction of a second does not read).
  static JSONValue encodePlainJSON(Instant instant);
  static Instant decodePlainJSON(const JSONValue& value);
};

}  // namespace tw
