#include "TWDomain/Questionnaires/QuestionnaireCardStatus.hpp"

namespace tw::QuestionnaireCardStatus {

JSONValue Status::jsonValue() const {
  return JSONValue::object({{"label", label},
                            {"filled", filled},
                            {"submitted", submitted},
                            {"inferredSource", inferredSource ? JSONValue(*inferredSource) : JSONValue()},
                            {"markers", static_cast<long long>(markerCount)}});
}

JSONValue Verdict::jsonValue() const {
  return JSONValue::object({{"passed", passed},
                            {"validatorFailed", validatorFailed},
                            {"errors", static_cast<long long>(errorCount)},
                            {"markers", static_cast<long long>(markerCount)}});
}

Status status(const std::string& section, const QuestionnaireStateSnapshot& snapshot) {
  Status result;
  const OrderedJSON* value = snapshot.answers.value(section);
  result.filled = value && !value->isNull();
  for (const auto& marker : snapshot.reviewMarkers)
    if (marker.path == section || marker.path.starts_with(section + ".")) ++result.markerCount;
  const auto submission = snapshot.submissions.find(section);
  result.submitted = submission != snapshot.submissions.end() && submission->second == "submitted";
  const auto source = snapshot.submissionSources.find(section);
  if (source != snapshot.submissionSources.end() && source->second.starts_with("inferred"))
    result.inferredSource = source->second;
  if (result.submitted) {
    result.label = result.inferredSource ? "submitted (inferred)" : "submitted";
  } else if (result.filled) {
    result.label = result.markerCount > 0 ? "drafting" : "ready";
  } else {
    result.label = "empty";
  }
  return result;
}

Verdict verdict(const QuestionnaireStateSnapshot& snapshot, const std::optional<AnswersValidationResult>& replacement) {
  const AnswersValidationResult& validation = replacement ? *replacement : snapshot.validation;
  Verdict result;
  result.validatorFailed = !validation.valid && validation.errors.empty();
  result.errorCount = static_cast<std::int64_t>(validation.errors.size());
  result.markerCount = static_cast<std::int64_t>(snapshot.reviewMarkers.size());
  result.passed = !result.validatorFailed && result.errorCount == 0 && result.markerCount == 0;
  return result;
}

}  // namespace tw::QuestionnaireCardStatus
