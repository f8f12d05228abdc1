#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TWCore/ISODate.hpp"
#include "TWCore/JSONValue.hpp"

namespace tw {

enum class LoginState { ok, expiring, renew, unverified, notSetUp };
// "ok", "expiring", "renew", "unverified", "not_set_up".
std::string toString(LoginState state);
std::optional<LoginState> loginStateFromString(std::string_view text);

enum class LoginExpiryKind { exact, estimated, never, unknown };
std::string toString(LoginExpiryKind kind);
std::optional<LoginExpiryKind> loginExpiryKindFromString(std::string_view text);

// A renewal or set-up shortcut the user runs; the application never runs it.
struct LoginAction {
  enum class Kind { terminal, url };
  Kind kind = Kind::terminal;
  std::string label;
  std::string value;
  bool operator==(const LoginAction&) const = default;
};

// One outside sign-in or key.
struct LoginItem {
  std::string id;
  std::string label;
  std::string provider;
  std::vector<std::string> usedBy;
  LoginState state = LoginState::notSetUp;
  std::string summary;
  std::optional<std::string> detail;
  std::optional<std::string> account;
  std::optional<Instant> expiresAt;
  LoginExpiryKind expiry = LoginExpiryKind::unknown;
  std::optional<Instant> issuedAt;
  std::vector<LoginAction> actions;
  std::optional<bool> signedOut;

  // The agents' form: the field names as keys, dates in ISO 8601 UTC, absent optionals left out.
  JSONValue toJSON() const;
  // The state file's form: snake-case keys, plain dates.
  JSONValue toStateJSON() const;
  static LoginItem fromStateJSON(const JSONValue& json);  // throws
  bool operator==(const LoginItem&) const = default;
};

struct LoginReport {
  static constexpr std::int64_t currentSchemaVersion = 1;
  std::int64_t schemaVersion = currentSchemaVersion;
  Instant checkedAt{};
  std::int64_t durationMs = 0;
  std::vector<LoginItem> items;

  std::int64_t renewCount() const;
  std::int64_t expiringCount() const;
  // The earliest `expiresAt` among items in state ok or expiring; the first of equals.
  std::optional<LoginItem> soonestExpiring() const;

  // login-status.json.
  JSONValue toJSON() const;
  static LoginReport fromJSON(const JSONValue& json);  // throws
  bool operator==(const LoginReport&) const = default;
};

// A moment as the logins show it: abbreviated month, day, hour and minute in local time.
std::string loginDateText(Instant instant);

}  // namespace tw
