#include "Tidewell/Window/Screens/Questionnaires/ValidationBannerValues.hpp"

#include "TWCore/Localization.hpp"

namespace tw {

ValidationBannerValues ValidationBannerValues::make(const QuestionnaireStateSnapshot& state,
                                                    const std::optional<AnswersValidationResult>& strict,
                                                    const std::string& filename) {
  ValidationBannerValues banner;
  const AnswersValidationResult& effective = strict ? *strict : state.validation;
  const std::size_t issues = effective.errors.size();
  const std::size_t markers = state.reviewMarkers.size();
  if (!strict && state.validation.valid && state.validation.errors.empty() && markers == 0) return banner;
  if (effective.valid && issues == 0 && markers == 0) {
    banner.kind = Kind::passed;
    return banner;
  }
  banner.kind = !effective.valid && issues == 0 ? Kind::critical : Kind::caution;
  using Style = Line::Style;
  if (!effective.valid && issues == 0) {
    banner.lines.push_back({Style::failure, localized("Could not validate — the validator exited without a report"), {}});
  }
  if (issues > 0) {
    banner.lines.push_back({Style::heading,
                            localized(strict ? "Strict validation issues · " : "Soft validation issues · ") +
                                std::to_string(issues),
                            {}});
  }
  if (markers > 0) {
    banner.lines.push_back({Style::heading,
                            localized("Review markers · ") + std::to_string(markers) + localized(" — search ") +
                                filename + localized(" for __REVIEW__"),
                            {}});
  }
  for (std::size_t i = 0; i < std::min(issues, shownIssues); ++i) {
    const auto& issue = effective.errors[i];
    banner.lines.push_back({Style::issue, issue.message,
                            issue.path.empty() ? TW_L("(top)", "Validation issue at the answers file's top level")
                                               : issue.path});
  }
  if (issues > shownIssues) {
    banner.lines.push_back({Style::more, "+ " + std::to_string(issues - shownIssues) + localized(" more"), {}});
  }
  return banner;
}

}  // namespace tw
