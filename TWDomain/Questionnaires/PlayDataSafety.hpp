#pragma once
// Google Play data safety CSV texts: the shared CSV writing rules, and the suggestion CSV built
// straight from a detected profile when no answers are saved.
#include <map>
#include <string>
#include <vector>

#include "TWDomain/Questionnaires/SDKDetector.hpp"

namespace tw::PlayDataSafety {

const std::map<std::string, std::string>& dataTypeIds();
const std::map<std::string, std::string>& purposeResponses();

// Fields quoted only when they hold a comma, a double quote or a line break; rows end with a
// line feed.
std::string csvText(const std::vector<std::vector<std::string>>& rows);

std::string csv(const DetectedDataProfile& profile);

}  // namespace tw::PlayDataSafety
