// Condensing a store's answers file and the state file's submission marks into a status.
#include <algorithm>

#include "TWDomain/ProjectReader.hpp"
#include "TWDomain/ProjectText.hpp"

namespace tw {

const std::vector<std::string>& ProjectReader::androidQuestionnaireKeys() {
  static const std::vector<std::string> keys = {"data_safety", "content_rating", "target_audience", "ads",
                                                "app_access",  "government_apps", "financial_features", "health"};
  return keys;
}

const std::vector<std::string>& ProjectReader::iosQuestionnaireKeys() {
  static const std::vector<std::string> keys = {"privacy_labels", "content_rights", "age_rating",
                                                "export_compliance"};
  return keys;
}

bool ProjectReader::containsReviewMarker(const JSONValue& value) {
  // Depth first with an explicit stack, so no document is too deep to search.
  std::vector<const JSONValue*> pending = {&value};
  while (!pending.empty()) {
    const JSONValue* current = pending.back();
    pending.pop_back();
    if (const auto* object = current->objectValue()) {
      if (object->count(reviewMarker)) return true;
      for (auto it = object->rbegin(); it != object->rend(); ++it) pending.push_back(&it->second);
    } else if (const auto* array = current->arrayValue()) {
      for (auto it = array->rbegin(); it != array->rend(); ++it) pending.push_back(&*it);
    } else if (const std::string* text = current->stringPointer()) {
      if (*text == reviewMarker) return true;
    }
  }
  return false;
}

std::pair<QuestionnaireStatus, std::int64_t> ProjectReader::questionnaireStatus(const Path& project,
                                                                                std::string_view answersFile,
                                                                                const std::vector<std::string>& keys,
                                                                                const Dictionary& section) {
  const Path file = project / std::string(answersFile);
  if (!ProjectText::exists(file)) return {QuestionnaireStatus::empty, 0};
  auto bytes = ProjectText::readBytes(file);
  if (!bytes) return {QuestionnaireStatus::drafting, 0};
  JSONValue answers;
  try {
    answers = JSONValue::parse(*bytes);
  } catch (const std::exception&) {
    return {QuestionnaireStatus::drafting, 0};
  }
  if (!answers.objectValue()) return {QuestionnaireStatus::drafting, 0};

  std::int64_t answered = 0;
  for (const auto& key : keys) {
    const JSONValue* member = answers[key];
    if (!member) continue;
    const auto* object = member->objectValue();
    if (object && !object->empty() && !containsReviewMarker(*member)) ++answered;
  }

  std::int64_t submitted = 0;
  bool marksPresent = false;
  if (auto notes = section.find("notes"); notes != section.end() && notes->second.objectValue()) {
    if (const JSONValue* marks = notes->second["questionnaire_statuses"]) {
      if (const auto* object = marks->objectValue()) {
        marksPresent = !object->empty();
        for (const auto& [name, mark] : *object)
          if (mark.stringPointer() && *mark.stringPointer() == "submitted") ++submitted;
      }
    }
  }
  if (marksPresent && submitted >= 1) return {QuestionnaireStatus::submitted, std::max(answered, submitted)};
  if (answered == static_cast<std::int64_t>(keys.size())) return {QuestionnaireStatus::ready, answered};
  return {QuestionnaireStatus::drafting, answered};
}

std::pair<QuestionnaireStatus, std::int64_t> ProjectReader::androidQuestionnaireStatus(const Path& project) {
  return questionnaireStatus(project, "answers.json", androidQuestionnaireKeys(), androidProjectState(project));
}

std::pair<QuestionnaireStatus, std::int64_t> ProjectReader::iosQuestionnaireStatus(const Path& project) {
  return questionnaireStatus(project, "ios-answers.json", iosQuestionnaireKeys(), iosProjectState(project));
}

}  // namespace tw
