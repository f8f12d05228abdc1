#pragma once
// What the validation banner of the Questionnaires tab says: nothing, a passed notice, or a
// caution (critical when the validator gave no report) with its lines.
#include <optional>
#include <string>
#include <vector>

#include "TWDomain/Questionnaires/QuestionnairesService.hpp"

namespace tw {

struct ValidationBannerValues {
  enum class Kind { hidden, passed, caution, critical };
  struct Line {
    enum class Style { failure, heading, issue, more };
    Style style = Style::heading;
    std::string text;
    std::string path;  // issues: the issue's path, or "(top)"
    bool operator==(const Line&) const = default;
  };

  static constexpr std::size_t shownIssues = 6;

  Kind kind = Kind::hidden;
  std::vector<Line> lines;

  static ValidationBannerValues make(const QuestionnaireStateSnapshot& state,
                                     const std::optional<AnswersValidationResult>& strict,
                                     const std::string& filename);
};

}  // namespace tw
