#include "TWIntegrations/Google/BigQueryTypes.hpp"

#include <cmath>
#include <ostream>

#include "TWIntegrations/Google/GoogleText.hpp"

namespace tw {

BqValue::Kind BqValue::kind() const {
  switch (storage_.index()) {
    case 1: return Kind::int_;
    case 2: return Kind::double_;
    case 3: return Kind::string;
    default: return Kind::null;
  }
}

std::optional<std::int64_t> BqValue::asInt() const {
  if (const auto* number = std::get_if<std::int64_t>(&storage_)) return *number;
  if (const auto* number = std::get_if<double>(&storage_)) {
    if (!std::isfinite(*number)) return std::nullopt;
    const double truncated = std::trunc(*number);
    // 2^63 itself is out of range; -2^63 is in.
    if (truncated >= 9223372036854775808.0 || truncated < -9223372036854775808.0) return std::nullopt;
    return static_cast<std::int64_t>(truncated);
  }
  if (const auto* text = std::get_if<std::string>(&storage_)) return GoogleText::strictInt64(*text);
  return std::nullopt;
}

std::optional<std::string> BqValue::asString() const {
  if (const auto* number = std::get_if<std::int64_t>(&storage_)) return GoogleText::decimal(*number);
  if (const auto* number = std::get_if<double>(&storage_)) return GoogleText::shortestDecimal(*number);
  if (const auto* text = std::get_if<std::string>(&storage_)) return *text;
  return std::nullopt;
}

std::optional<std::string> BqValue::asNonEmptyString() const {
  if (const auto* text = std::get_if<std::string>(&storage_); text != nullptr && !text->empty()) return *text;
  return std::nullopt;
}

std::string toString(BqValue::Kind kind) {
  switch (kind) {
    case BqValue::Kind::int_: return "int";
    case BqValue::Kind::double_: return "double";
    case BqValue::Kind::string: return "string";
    case BqValue::Kind::null: return "null";
  }
  return "null";
}

void PrintTo(const BqValue& value, std::ostream* out) {
  *out << toString(value.kind());
  if (auto text = value.asString()) *out << "(" << *text << ")";
}

}  // namespace tw
