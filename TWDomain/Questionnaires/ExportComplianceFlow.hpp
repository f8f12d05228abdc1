#pragma once
// Writes the iOS export-compliance answer only when an audit made right now still allows it.
#include <filesystem>
#include <string>
#include <utility>

#include "TWDomain/DeployChecks/ExportCompliance.hpp"

namespace tw::ExportComplianceFlow {

// (the apply response, the audit made after applying). Throws AgentError: precondition_failed
// "no_ios" when the project cannot be audited, conflict "crypto_signal" when a crypto signal
// blocks the automatic answer, internal when the write fails.
std::pair<ExportCompliance::ApplyResponse, ExportCompliance::Audit> apply(const std::string& appId,
                                                                          const std::filesystem::path& project);

}  // namespace tw::ExportComplianceFlow
