#include "Tidewell/Container/HandoffTakeover.hpp"

#include "TWDomain/Gateway/AgentContext.hpp"
#include "agent-protocol/AgentError.hpp"

namespace tw {

namespace {

bool isPendingHandoffRefusal(const AgentError& error) {
  if (error.code != AgentError::Code::conflict) return false;
  auto reason = error.detail.find("reason");
  return reason != error.detail.end() && reason->second.stringValue() == "handoff_pending";
}

std::optional<std::string> refusalDetailText(const AgentError& error, const std::string& key) {
  auto value = error.detail.find(key);
  if (value == error.detail.end()) return std::nullopt;
  return value->second.stringValue();
}

}  // namespace

std::optional<HandoffService::Started> HandoffTakeover::start(const HandoffService::Request& request,
                                                             const Start& startHandoff, const Confirm& confirm) {
  // Whatever the caller asked, the first try never replaces a running hand-off.
  HandoffService::Request first = request;
  first.restart = false;
  std::optional<std::string> starter;
  std::optional<Instant> startedAt;
  try {
    return startHandoff(first);
  } catch (const AgentError& error) {
    if (!isPendingHandoffRefusal(error)) throw;
    if (auto origin = refusalDetailText(error, "startedBy")) starter = JobOriginNames::displayName(*origin);
    // Whole seconds with a zone; anything else only shortens the question.
    if (auto text = refusalDetailText(error, "startedAt")) startedAt = ISODate::parsePlain(*text);
  }
  if (!confirm(request.feature, starter, startedAt)) return std::nullopt;
  HandoffService::Request second = request;
  second.restart = true;
  return startHandoff(second);
}

}  // namespace tw
