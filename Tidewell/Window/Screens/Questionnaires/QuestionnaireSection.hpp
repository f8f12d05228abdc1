#pragma once
// One store questionnaire section of a platform, the two section tables in display order, and
// which sections a card can mark as submitted in the console.
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "TWDomain/AppSummary.hpp"

namespace tw {

struct QuestionnaireSection {
  std::string id;     // the section's key in the answers file and in the submission notes
  std::string label;  // the card title
  std::string blurb;
  std::optional<std::string> feature;  // the agent hand-off of its AI fill; none: no AI fill

  bool operator==(const QuestionnaireSection&) const = default;

  // Google Play's nine and App Store Connect's four, built once.
  static const std::vector<QuestionnaireSection>& playSections();
  static const std::vector<QuestionnaireSection>& ascSections();
  static const std::vector<QuestionnaireSection>& sections(Platform platform);
  static const std::set<std::string>& playMarkableSections();
  static const std::set<std::string>& ascMarkableSections();
  static const std::set<std::string>& markableSections(Platform platform);
};

// The display text of a status word: the four known words localized, any other unchanged.
std::string localizedQuestionnaireStatus(const std::string& status);

// "ios-answers.json" on iOS, "answers.json" on Google Play.
std::string answersFileName(Platform platform);

}  // namespace tw
