#pragma once
// The saved data_safety section of answers.json, checked strictly and turned into the Play
// Console CSV, with a hash that ties a later submission to the preview the user saw.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "TWCore/JSONValue.hpp"
#include "TWDomain/Questionnaires/OrderedJSON.hpp"
#include "TWDomain/Questionnaires/SDKDetector.hpp"

namespace tw::SavedDataSafety {

struct DataType {
  std::string group;
  std::string playType;
};

struct Preview {
  std::string csv;
  std::string answersHash;
  JSONValue declaration;
  std::vector<std::string> manualFields;
  bool operator==(const Preview&) const = default;
};

const std::map<std::string, DataType>& dataTypes();
const std::map<std::string, std::string>& typeAliases();
const std::map<std::string, std::string>& purposeIds();

// Throws AgentError validation_failed with one "blocker" finding at the first problem.
Preview preview(const OrderedJSON& answers);
// One entry per detected data type the saved declaration disagrees with; never fails.
JSONValue semanticDiff(const JSONValue& declaration, const DetectedDataProfile& profile);

}  // namespace tw::SavedDataSafety
