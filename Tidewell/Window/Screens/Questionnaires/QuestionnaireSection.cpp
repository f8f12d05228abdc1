#include "Tidewell/Window/Screens/Questionnaires/QuestionnaireSection.hpp"

#include "TWCore/Localization.hpp"

namespace tw {

const std::vector<QuestionnaireSection>& QuestionnaireSection::playSections() {
  static const std::vector<QuestionnaireSection> sections{
      {"data_safety", localized("Data Safety"), localized("collection, sharing, deletion"), "data_safety"},
      {"content_rating", localized("Content Rating"), localized("IARC questionnaire"), "content_rating"},
      {"target_audience", localized("Target Audience"), localized("age groups"), "target_audience"},
      {"ads", localized("Ads"), localized("contains_ads toggle"), "ads"},
      {"app_access", localized("App Access"), localized("all users vs. restricted"), "app_access"},
      {"government_apps", localized("Government Apps"), "is_government_app", "government_apps"},
      {"financial_features", localized("Financial"), localized("financial_features list"), "financial_features"},
      {"health", localized("Health Apps"), "has_health_features", "health"},
      // The publishing card's AI fill writes the privacy policy.
      {"publishing", localized("Publishing"), localized("locale + privacy policy URL"), "privacy_policy"},
  };
  return sections;
}

const std::vector<QuestionnaireSection>& QuestionnaireSection::ascSections() {
  static const std::vector<QuestionnaireSection> sections{
      {"privacy_labels", localized("Privacy Labels"), localized("App Privacy — data types collected, linked, tracked"),
       "privacy_labels"},
      {"content_rights", localized("Content Rights"), localized("third-party content declaration (App Information)"),
       "content_rights"},
      {"age_rating", localized("Age Rating"), localized("Apple / IARC age-rating questionnaire"), "age_rating"},
      {"export_compliance", localized("Export Compliance"),
       localized("Uses encryption? ITSAppUsesNonExemptEncryption"), "export_compliance"},
  };
  return sections;
}

const std::vector<QuestionnaireSection>& QuestionnaireSection::sections(Platform platform) {
  return platform == Platform::ios ? ascSections() : playSections();
}

const std::set<std::string>& QuestionnaireSection::playMarkableSections() {
  static const std::set<std::string> ids{"data_safety",     "content_rating",     "target_audience", "ads",
                                         "app_access",      "government_apps",    "financial_features",
                                         "health"};
  return ids;
}

const std::set<std::string>& QuestionnaireSection::ascMarkableSections() {
  static const std::set<std::string> ids{"privacy_labels", "content_rights", "age_rating", "export_compliance"};
  return ids;
}

const std::set<std::string>& QuestionnaireSection::markableSections(Platform platform) {
  return platform == Platform::ios ? ascMarkableSections() : playMarkableSections();
}

std::string localizedQuestionnaireStatus(const std::string& status) {
  for (const char* word : {"empty", "drafting", "ready", "submitted"}) {
    if (status == word) return TW_L(word, "Questionnaire status");
  }
  return status;
}

std::string answersFileName(Platform platform) {
  return platform == Platform::ios ? "ios-answers.json" : "answers.json";
}

}  // namespace tw
