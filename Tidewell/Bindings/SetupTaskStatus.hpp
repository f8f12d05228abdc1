#pragma once
// Whether one set-up task is done, cut out of the setup_status or extras_status payload.
#include <functional>
#include <optional>
#include <string>

#include "TWCore/JSONValue.hpp"

namespace tw::AgentBindings {

// Where a set-up task's done state lives.
struct SetupTaskStatusSource {
  enum class Kind { account, appStep, extras, developerTools, app, checklist, allExtras, none };
  Kind kind = Kind::none;
  std::string id;  // account, appStep, extras
  bool operator==(const SetupTaskStatusSource&) const = default;
};

using SetupStatusFetch = std::function<JSONValue(const std::optional<std::string>& appId)>;
using ExtrasStatusFetch = std::function<JSONValue()>;

// Fetches at most one payload, once; its errors pass through.
std::optional<JSONValue> setupTaskStatus(const SetupTaskStatusSource& source, const std::optional<std::string>& appId,
                                         const SetupStatusFetch& setupStatus, const ExtrasStatusFetch& extrasStatus);

}  // namespace tw::AgentBindings
