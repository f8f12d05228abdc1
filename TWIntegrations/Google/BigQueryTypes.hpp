#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "TWIntegrations/Google/FirebaseProvisioningClient.hpp"

namespace tw {

// One cell of a BigQuery result row.
class BqValue {
 public:
  enum class Kind { int_, double_, string, null };

  BqValue() = default;  // null
  static BqValue ofInt(std::int64_t value) { return BqValue(Storage(value)); }
  static BqValue ofDouble(double value) { return BqValue(Storage(value)); }
  static BqValue ofString(std::string value) { return BqValue(Storage(std::move(value))); }
  static BqValue null() { return BqValue(); }

  Kind kind() const;

  // The integer; a finite double truncated toward zero when it fits; a text that is an
  // optionally signed decimal integer; none otherwise.
  std::optional<std::int64_t> asInt() const;
  // Decimal text of a number, the text itself, none for null.
  std::optional<std::string> asString() const;
  // Only a non-empty text.
  std::optional<std::string> asNonEmptyString() const;

  // Same case and equal payload; a NaN equals nothing.
  bool operator==(const BqValue& other) const { return storage_ == other.storage_; }

 private:
  using Storage = std::variant<std::monostate, std::int64_t, double, std::string>;
  explicit BqValue(Storage storage) : storage_(std::move(storage)) {}
  Storage storage_;
};

std::string toString(BqValue::Kind kind);
// Test output.
void PrintTo(const BqValue& value, std::ostream* out);

using BqRow = std::map<std::string, BqValue>;

// The value of one named query parameter.
struct BqQueryParam {
  std::variant<bool, std::int64_t, std::string> value;

  static BqQueryParam ofBool(bool value) { return {value}; }
  static BqQueryParam ofInt(std::int64_t value) { return {value}; }
  static BqQueryParam ofString(std::string value) { return {std::move(value)}; }

  bool operator==(const BqQueryParam&) const = default;
};

using BqQueryParams = std::vector<std::pair<std::string, BqQueryParam>>;

// Every BigQuery failure that is not a transport failure.
class BqError : public GoogleMessageError {
 public:
  using GoogleMessageError::GoogleMessageError;
};

}  // namespace tw
