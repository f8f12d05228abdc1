#include "Tidewell/Window/Screens/Questionnaires/SectionCardValues.hpp"

#include "TWCore/Localization.hpp"

namespace tw {

SectionCardValues SectionCardValues::make(const std::string& sectionId, const QuestionnaireStateSnapshot& state) {
  SectionCardValues values;
  for (const auto& marker : state.reviewMarkers) {
    if (marker.path == sectionId || marker.path.starts_with(sectionId + ".")) values.markers.push_back(marker);
  }
  const auto submission = state.submissions.find(sectionId);
  values.submitted = submission != state.submissions.end() && submission->second == "submitted";
  const auto source = state.submissionSources.find(sectionId);
  if (source != state.submissionSources.end() && source->second.starts_with("inferred")) {
    values.inferredSource = source->second;
  }
  const OrderedJSON* answer = state.answers.value(sectionId);
  values.hasAnswer = answer && !answer->isNull();
  if (values.submitted) {
    values.status = "submitted";
  } else if (!values.hasAnswer) {
    values.status = "empty";
  } else {
    values.status = values.markers.empty() ? "ready" : "drafting";
  }
  values.statusLabel = values.submitted && values.inferredSource ? localized("submitted (inferred)")
                                                                 : localizedQuestionnaireStatus(values.status);
  return values;
}

std::string SectionCardValues::inferredHelp(const std::string& source) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  while (start <= source.size()) {
    const std::size_t colon = std::min(source.find(':', start), source.size());
    if (colon > start) pieces.push_back(source.substr(start, colon - start));
    start = colon + 1;
  }
  std::string rest;
  for (std::size_t i = 1; i < pieces.size(); ++i) rest += (i > 1 ? ":" : "") + pieces[i];
  return localized("Inferred from App Store Connect: a version is ") + rest +
         localized(" — Apple only accepts a version once its App Information is complete. Unmark to override.");
}

}  // namespace tw
