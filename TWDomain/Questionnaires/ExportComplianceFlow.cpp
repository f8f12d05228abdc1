#include "TWDomain/Questionnaires/ExportComplianceFlow.hpp"

#include "TWExecution/UUIDText.hpp"
#include "agent-protocol/AgentError.hpp"

namespace tw::ExportComplianceFlow {

std::pair<ExportCompliance::ApplyResponse, ExportCompliance::Audit> apply(const std::string& appId,
                                                                          const std::filesystem::path& project) {
  const ExportCompliance::Audit before = ExportCompliance::audit(appId, project);
  if (!before.canRun)
    throw AgentError::preconditionFailed(before.bailReason.value_or("the project cannot be audited"), "no_ios");
  if (!before.canAutoApply) {
    JSONValue::Array signals;
    for (const auto& signal : before.blockingSignals) signals.push_back(signal.toJSON());
    throw AgentError::conflict(
        "cannot auto-apply: the project no longer qualifies (a crypto signal appeared since the last audit) — review "
        "the refreshed audit",
        "crypto_signal", {{"blockingSignals", JSONValue(std::move(signals))}});
  }
  ExportCompliance::ApplyResponse response;
  try {
    response = ExportCompliance::apply(project);
  } catch (const AgentError&) {
    throw;
  } catch (const std::exception& error) {
    throw AgentError::internalError(error.what(), newUUIDLowercase());
  }
  response.appId = appId;
  return {response, ExportCompliance::audit(appId, project)};
}

}  // namespace tw::ExportComplianceFlow
