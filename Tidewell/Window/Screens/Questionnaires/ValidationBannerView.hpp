#pragma once
// The header card's summary of the answers file's validation issues and review markers.
#include <optional>
#include <string>

#include "TWDomain/Questionnaires/QuestionnairesService.hpp"

class QWidget;

namespace tw {

// None when there is nothing to say.
QWidget* makeValidationBanner(const QuestionnaireStateSnapshot& state,
                              const std::optional<AnswersValidationResult>& strict, const std::string& filename,
                              QWidget* parent);

}  // namespace tw
