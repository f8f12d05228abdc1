#pragma once
// What agents see of the privacy operations: every failure as an agent error, and the answer of
// a publish.
#include <exception>

#include "TWDomain/Privacy/PrivacyService.hpp"

namespace tw {

class AgentError;
class JSONValue;

namespace PrivacyFlow {

AgentError agentError(const std::exception_ptr& error);
JSONValue publishPayload(const PrivacyPublishOutcome& outcome);

}  // namespace PrivacyFlow

}  // namespace tw
