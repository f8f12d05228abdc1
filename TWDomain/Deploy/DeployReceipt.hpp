#pragma once
// What a finished deploy may claim reached the store: asked-for beside what fastlane's exit
// status allows, every claim unverified.
#include <map>
#include <optional>
#include <string>

#include "TWCore/JSONValue.hpp"
#include "TWDomain/Deploy/UploadSelection.hpp"

namespace tw::DeployReceipt {

JSONValue uploadReceipt(const std::string& lane, bool succeeded, const std::optional<UploadSelection>& selection,
                        const std::optional<JSONValue>& stagingSummary,
                        const std::map<std::string, std::string>& stagingFlags);
std::string status(const std::string& lane, bool succeeded, const std::optional<std::string>& releaseStatus);

}  // namespace tw::DeployReceipt
