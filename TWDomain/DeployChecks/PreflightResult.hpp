#pragma once
// The outcome of a release preflight: named checks, each passed or failed, and the verdict.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TWCore/ISODate.hpp"
#include "TWCore/JSONValue.hpp"

namespace tw {

// The manual set-up steps a failing check can point the user to, in the guide's order.
enum class ManualStep { playDeveloperAccount, playApiAccess, playCreateApp, playRelease, appleDeveloperAccount, ascApiKey, ascCreateApp };
std::string toString(ManualStep step);

struct PreflightCheck {
  std::string name;
  bool ok = false;
  std::string message;  // empty for a plain pass; a passed check with a message is a warning
  std::optional<std::string> fix;
  std::optional<ManualStep> manualStep;

  static PreflightCheck passed(std::string name) { return {std::move(name), true, {}, std::nullopt, std::nullopt}; }
  bool operator==(const PreflightCheck&) const = default;
};

struct PreflightResult {
  std::string appId;
  std::optional<std::string> pkg;
  bool ok = false;
  std::vector<PreflightCheck> checks;
  std::optional<std::string> rawStdout;
  std::optional<std::string> rawStderr;
  Instant cachedAt{};
  bool serviceAccountAvailable = false;

  bool operator==(const PreflightResult&) const = default;
  // The agents' form: every key present, absent values as null, dates as ISO 8601 text.
  JSONValue toJSON() const;
};

}  // namespace tw
