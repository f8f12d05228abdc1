#include "TWIntegrations/GooglePlay/PlayJSONReading.hpp"

#include <cmath>

#include "TWIntegrations/Google/GoogleText.hpp"

namespace tw {

std::optional<std::int64_t> PlayJSONReading::integer(const JSONValue& value) {
  if (value.kind() != JSONValue::Kind::Int && value.kind() != JSONValue::Kind::Double) return std::nullopt;
  return value.intValue();
}

std::optional<std::int64_t> PlayJSONReading::integerMember(const JSONValue& object, std::string_view key) {
  const JSONValue* value = object[key];
  return value != nullptr ? integer(*value) : std::nullopt;
}

std::optional<std::int64_t> PlayJSONReading::integerOrDecimalText(const JSONValue& value) {
  if (auto number = integer(value)) return number;
  if (const std::string* text = value.stringPointer()) return GoogleText::strictInt64(*text);
  return std::nullopt;
}

std::optional<double> PlayJSONReading::numberMember(const JSONValue& object, std::string_view key) {
  const JSONValue* value = object[key];
  if (value == nullptr || (value->kind() != JSONValue::Kind::Int && value->kind() != JSONValue::Kind::Double)) {
    return std::nullopt;
  }
  return value->doubleValue();
}

std::optional<Instant> PlayJSONReading::epochInstant(std::int64_t seconds, std::int64_t nanos) {
  if (seconds == 0 && nanos == 0) return std::nullopt;
  // Exact while the sum fits in nanoseconds; otherwise the double sum, when representable.
  constexpr std::int64_t exactSeconds = 4'000'000'000;
  constexpr std::int64_t exactNanos = 1'000'000'000'000'000'000;
  if (seconds > -exactSeconds && seconds < exactSeconds && nanos > -exactNanos && nanos < exactNanos) {
    return Instant(std::chrono::duration_cast<Instant::duration>(std::chrono::seconds(seconds) +
                                                                 std::chrono::nanoseconds(nanos)));
  }
  const double total = static_cast<double>(seconds) + static_cast<double>(nanos) / 1e9;
  if (!std::isfinite(total) || std::fabs(total) > 9.0e9) return std::nullopt;
  return Instant(std::chrono::duration_cast<Instant::duration>(std::chrono::duration<double>(total)));
}

}  // namespace tw
