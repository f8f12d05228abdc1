#pragma once
// The agent-facing side of the review inbox: the replies an agent submits, checked, and every
// review failure as the agent error it answers with.
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "TWCore/JSONValue.hpp"
#include "agent-protocol/AgentError.hpp"

namespace tw::ReviewInboxFlow {

// (reviewId, trimmed reply) for every item with a reply; throws validation_failed listing every
// bad item.
std::vector<std::pair<std::string, std::string>> parseSubmitItems(const std::vector<JSONValue::Object>& items,
                                                                  const std::string& platform);
AgentError toolError(const std::exception& error);

}  // namespace tw::ReviewInboxFlow
