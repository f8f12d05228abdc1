#pragma once
// What a section card derives from the answers snapshot: its review markers, its submitted mark
// and where that came from, its status word and the texts shown for them.
#include <optional>
#include <string>
#include <vector>

#include "TWDomain/Questionnaires/QuestionnairesService.hpp"
#include "Tidewell/Window/Screens/Questionnaires/QuestionnaireSection.hpp"

namespace tw {

struct SectionCardValues {
  std::vector<ReviewMarker> markers;
  bool submitted = false;
  std::optional<std::string> inferredSource;
  // "submitted", "empty", "drafting" or "ready".
  std::string status;
  std::string statusLabel;
  // The answers hold a non-null value under the section id.
  bool hasAnswer = false;

  static SectionCardValues make(const std::string& sectionId, const QuestionnaireStateSnapshot& state);
  // The tooltip of a submitted mark inferred from App Store Connect.
  static std::string inferredHelp(const std::string& source);
};

}  // namespace tw
