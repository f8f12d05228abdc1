#pragma once
#include <functional>
#include <optional>
#include <string>

#include "TWCore/ISODate.hpp"
#include "TWDomain/Handoffs/HandoffService.hpp"

namespace tw {

// The window's start of a hand-off: never replaces a pending one without asking. The first try
// goes without restart; when the service refuses because the same hand-off is pending, the user
// is asked (feature, the starter's display name, the start time) and a yes starts again with
// restart. The second start's failure passes on unchanged, with no second question.
struct HandoffTakeover {
  HandoffTakeover() = delete;

  using Start = std::function<HandoffService::Started(const HandoffService::Request&)>;
  using Confirm = std::function<bool(const std::string& feature, const std::optional<std::string>& startedBy,
                                     const std::optional<Instant>& startedAt)>;

  // None when the user keeps the running one. Throws the service's errors.
  static std::optional<HandoffService::Started> start(const HandoffService::Request& request,
                                                      const Start& startHandoff, const Confirm& confirm);
};

}  // namespace tw
