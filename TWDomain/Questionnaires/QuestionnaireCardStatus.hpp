#pragma once
// What a questionnaire card shows per section, and the overall verdict of one platform.
#include <cstdint>
#include <optional>
#include <string>

#include "TWCore/JSONValue.hpp"
#include "TWDomain/Questionnaires/QuestionnairesService.hpp"

namespace tw::QuestionnaireCardStatus {

struct Status {
  std::string label;  // empty, drafting, ready, submitted, "submitted (inferred)"
  bool filled = false;
  bool submitted = false;
  std::optional<std::string> inferredSource;
  std::int64_t markerCount = 0;
  bool operator==(const Status&) const = default;
  JSONValue jsonValue() const;
};

struct Verdict {
  bool passed = false;
  bool validatorFailed = false;
  std::int64_t errorCount = 0;
  std::int64_t markerCount = 0;
  bool operator==(const Verdict&) const = default;
  JSONValue jsonValue() const;
};

Status status(const std::string& section, const QuestionnaireStateSnapshot& snapshot);
Verdict verdict(const QuestionnaireStateSnapshot& snapshot,
                const std::optional<AnswersValidationResult>& replacement = std::nullopt);

}  // namespace tw::QuestionnaireCardStatus
