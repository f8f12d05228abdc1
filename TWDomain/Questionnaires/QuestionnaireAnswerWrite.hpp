#pragma once
// The checks between an agent or a screen and the answers files: one answer write, the age-rating
// answers of a declaration, and the agent errors of every questionnaire failure.
#include <exception>
#include <optional>
#include <string>

#include "TWDomain/Questionnaires/OrderedJSON.hpp"
#include "TWIntegrations/AppStoreConnect/AgeRatingDeclaration.hpp"
#include "agent-protocol/AgentError.hpp"

namespace tw {

namespace QuestionnaireAnswerWrite {
inline constexpr std::string_view privacyPolicyURLKey = "publishing.privacy_policy_url";
// The value to store at the key; throws validation_failed or bad_input AgentErrors.
OrderedJSON validate(const OrderedJSON* currentDocument, const std::string& dottedKey, const OrderedJSON& value,
                     bool merge);
}  // namespace QuestionnaireAnswerWrite

namespace AgeRatingAnswers {
// The new age_rating.asc object: the current members kept in place, the 25 attributes set.
OrderedJSON answersObject(const OrderedJSON* currentAsc, const AgeRatingDeclaration& declaration);
// An agent's loose declaration; throws the bad_input AgentError of the first offending member.
AgeRatingDeclaration parseDeclaration(const JSONValue& attributes);
}  // namespace AgeRatingAnswers

namespace QuestionnaireErrors {
// The agent error of any failure of the questionnaire operations.
AgentError agentError(const std::exception& error);
AgentError agentError(std::exception_ptr error);
}  // namespace QuestionnaireErrors

}  // namespace tw
