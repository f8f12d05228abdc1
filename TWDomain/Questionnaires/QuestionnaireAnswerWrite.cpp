#include "TWDomain/Questionnaires/QuestionnaireAnswerWrite.hpp"

#include <algorithm>

#include "TWCore/Regex.hpp"
#include "TWDomain/Questionnaires/AnswersIO.hpp"
#include "TWDomain/Questionnaires/QuestionnairesService.hpp"
#include "TWExecution/UUIDText.hpp"

namespace tw {

namespace {

bool isBlankAnswerText(const std::string& text) {
  return text.find_first_not_of(" \t\n\r\v\f") == std::string::npos;
}

std::string joinedSortedSections(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  std::string joined;
  for (const auto& name : names) joined += (joined.empty() ? "" : ", ") + name;
  return joined;
}

}  // namespace

OrderedJSON QuestionnaireAnswerWrite::validate(const OrderedJSON* currentDocument, const std::string& dottedKey,
                                               const OrderedJSON& value, bool merge) {
  if (dottedKey == privacyPolicyURLKey) {
    static const Regex httpPrefix("^https?://");
    const std::string* text = value.stringValue();
    if (!text || isBlankAnswerText(*text) || !httpPrefix.matches(*text))
      throw AgentError::validationFailed({{dottedKey, "a non-empty http(s) URL", "blocker"}});
  }
  if (!merge) return value;
  const OrderedJSON::Object* incoming = value.objectPairs();
  if (!incoming) throw AgentError::badInput("merge needs an object value", "merge");
  const OrderedJSON* current = currentDocument ? AnswersIO::valueAtDottedKey(*currentDocument, dottedKey) : nullptr;
  OrderedJSON base = current && current->objectPairs() ? *current : OrderedJSON::object();
  for (const auto& [key, member] : *incoming) base.setValue(member, key);
  return base;
}

OrderedJSON AgeRatingAnswers::answersObject(const OrderedJSON* currentAsc, const AgeRatingDeclaration& declaration) {
  OrderedJSON asc = currentAsc && currentAsc->objectPairs() ? *currentAsc : OrderedJSON::object();
  for (const auto& key : AgeRatingDeclaration::frequencyKeys()) {
    const auto found = declaration.frequencies.find(key);
    asc.setValue(OrderedJSON(found == declaration.frequencies.end() ? std::string("NONE") : found->second), key);
  }
  for (const auto& key : AgeRatingDeclaration::booleanKeys()) {
    const auto found = declaration.booleans.find(key);
    asc.setValue(OrderedJSON(found != declaration.booleans.end() && found->second), key);
  }
  const auto optionalText = [](const std::optional<std::string>& text) {
    return text ? OrderedJSON(*text) : OrderedJSON();
  };
  asc.setValue(optionalText(declaration.ageRatingOverrideV2), "ageRatingOverrideV2");
  asc.setValue(optionalText(declaration.koreaAgeRatingOverride), "koreaAgeRatingOverride");
  asc.setValue(optionalText(declaration.kidsAgeBand), "kidsAgeBand");
  return asc;
}

AgeRatingDeclaration AgeRatingAnswers::parseDeclaration(const JSONValue& attributes) {
  try {
    return AgeRatingDeclaration::parseStrict(attributes);
  } catch (const AgeRatingInputError& error) {
    throw AgentError::badInput(error.message(), error.field());
  }
}

AgentError QuestionnaireErrors::agentError(const std::exception& error) {
  if (const auto* agent = dynamic_cast<const AgentError*>(&error)) return *agent;
  if (const auto* questionnaire = dynamic_cast<const QuestionnairesError*>(&error)) {
    switch (questionnaire->kind) {
      case QuestionnairesError::Kind::unknownSection:
        return AgentError::badInput("unknown section " + questionnaire->section + "; expected one of " +
                                        joinedSortedSections(questionnaire->allowed),
                                    "section");
      case QuestionnairesError::Kind::gate:
        return AgentError::preconditionFailed(questionnaire->message, "gate");
      case QuestionnairesError::Kind::dataSafetySubmitFailed:
        return AgentError::upstreamFailed("play", std::nullopt, questionnaire->message + "\n" + questionnaire->csv);
      case QuestionnairesError::Kind::answersNotFound:
        return AgentError::notFound("answers file", questionnaire->message.empty() ? "answers" : questionnaire->message);
    }
  }
  if (const auto* answers = dynamic_cast<const AnswersError*>(&error)) {
    switch (answers->status) {
      case 404:
        return AgentError::notFound("answers", answers->detail);
      case 409:
        return AgentError::conflict(answers->detail, "answers");
      case 422:
        return AgentError::validationFailed({{"answers", answers->detail, "blocker"}});
      default:
        return AgentError::badInput(answers->detail, "answers");
    }
  }
  return AgentError::internalError(error.what(), newUUIDLowercase());
}

AgentError QuestionnaireErrors::agentError(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& failure) {
    return agentError(failure);
  } catch (...) {
    return AgentError::internalError("unknown failure", newUUIDLowercase());
  }
}

}  // namespace tw
