#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

#include "TWCore/ISODate.hpp"
#include "TWCore/JSONValue.hpp"

namespace tw {

// The lenient readers of Play's answers, shared by the state sync and the review listing.
struct PlayJSONReading {
  PlayJSONReading() = delete;

  // A JSON integer (or a number without fraction); never a flag.
  static std::optional<std::int64_t> integer(const JSONValue& value);
  static std::optional<std::int64_t> integerMember(const JSONValue& object, std::string_view key);
  // A JSON integer, or a text holding a decimal integer with an optional sign.
  static std::optional<std::int64_t> integerOrDecimalText(const JSONValue& value);
  // A JSON number that is not a flag.
  static std::optional<double> numberMember(const JSONValue& object, std::string_view key);
  // seconds + nanos / 10^9 after 1970, unless both are 0 or the instant lies out of range.
  static std::optional<Instant> epochInstant(std::int64_t seconds, std::int64_t nanos);
};

}  // namespace tw
