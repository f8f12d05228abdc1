#include "TWDomain/Questionnaires/PlayDataSafety.hpp"

#include <algorithm>

namespace tw::PlayDataSafety {

const std::map<std::string, std::string>& dataTypeIds() {
  static const std::map<std::string, std::string> ids{
      {"device_id", "DATA_TYPE_DEVICE_OR_OTHER_IDS"},
      {"advertising_id", "DATA_TYPE_ADVERTISING_OR_USER_DATA"},
      {"user_id", "DATA_TYPE_USER_IDS"},
      {"name", "DATA_TYPE_NAME"},
      {"email", "DATA_TYPE_EMAIL_ADDRESS"},
      {"address", "DATA_TYPE_PHYSICAL_ADDRESS"},
      {"phone_number", "DATA_TYPE_PHONE_NUMBER"},
      {"race_or_ethnicity", "DATA_TYPE_RACE_AND_ETHNICITY"},
      {"political_or_religious_beliefs", "DATA_TYPE_POLITICAL_OR_RELIGIOUS_BELIEFS"},
      {"sexual_orientation", "DATA_TYPE_SEXUAL_ORIENTATION_OR_GENDER_IDENTITY"},
      {"other_personal_info", "DATA_TYPE_OTHER_PERSONAL_INFO"},
      {"user_payment_info", "DATA_TYPE_USER_PAYMENT_INFO"},
      {"purchase_history", "DATA_TYPE_PURCHASE_HISTORY"},
      {"credit_score", "DATA_TYPE_CREDIT_SCORE"},
      {"other_financial_info", "DATA_TYPE_OTHER_FINANCIAL_INFO"},
      {"health_and_fitness", "DATA_TYPE_HEALTH_AND_FITNESS"},
      {"emails", "DATA_TYPE_EMAILS"},
      {"sms_or_mms", "DATA_TYPE_SMS_OR_MMS"},
      {"other_in_app_messages", "DATA_TYPE_OTHER_IN_APP_MESSAGES"},
      {"photos", "DATA_TYPE_PHOTOS"},
      {"videos", "DATA_TYPE_VIDEOS"},
      {"voice_or_sound_recordings", "DATA_TYPE_VOICE_OR_SOUND_RECORDINGS"},
      {"music_files", "DATA_TYPE_MUSIC_FILES"},
      {"other_audio", "DATA_TYPE_OTHER_AUDIO_FILES"},
      {"files_and_docs", "DATA_TYPE_FILES_AND_DOCS"},
      {"calendar_events", "DATA_TYPE_CALENDAR_EVENTS"},
      {"contacts", "DATA_TYPE_CONTACTS"},
      {"app_interactions", "DATA_TYPE_APP_INTERACTIONS"},
      {"in_app_search_history", "DATA_TYPE_IN_APP_SEARCH_HISTORY"},
      {"installed_apps", "DATA_TYPE_INSTALLED_APPS"},
      {"other_user_generated_content", "DATA_TYPE_OTHER_USER_GENERATED_CONTENT"},
      {"other_app_activity", "DATA_TYPE_OTHER_ACTIONS"},
      {"web_browsing_history", "DATA_TYPE_WEB_BROWSING_HISTORY"},
      {"crash_logs", "DATA_TYPE_CRASH_LOGS"},
      {"app_diagnostics", "DATA_TYPE_PERFORMANCE_DIAGNOSTICS"},
      {"other_app_info", "DATA_TYPE_OTHER_APP_PERFORMANCE_DATA"},
      {"approximate_location", "DATA_TYPE_APPROX_LOCATION"},
      {"precise_location", "DATA_TYPE_PRECISE_LOCATION"},
      {"auth_info", "DATA_TYPE_AUTH_INFO"},
      {"profile_pic", "DATA_TYPE_USER_PROFILE_PIC"},
  };
  return ids;
}

const std::map<std::string, std::string>& purposeResponses() {
  static const std::map<std::string, std::string> responses{
      {"app_functionality", "RESPONSE_PURPOSE_APP_FUNCTIONALITY"},
      {"analytics", "RESPONSE_PURPOSE_ANALYTICS"},
      {"developer_communications", "RESPONSE_PURPOSE_DEVELOPER_COMMUNICATIONS"},
      {"advertising_or_marketing", "RESPONSE_PURPOSE_ADVERTISING_OR_MARKETING"},
      {"fraud_prevention_security_compliance", "RESPONSE_PURPOSE_FRAUD_PREVENTION_SECURITY"},
      {"personalization", "RESPONSE_PURPOSE_PERSONALIZATION"},
      {"account_management", "RESPONSE_PURPOSE_ACCOUNT_MANAGEMENT"},
  };
  return responses;
}

std::string csvText(const std::vector<std::vector<std::string>>& rows) {
  std::string text;
  for (const auto& row : rows) {
    for (std::size_t i = 0; i < row.size(); ++i) {
      if (i > 0) text += ',';
      const std::string& field = row[i];
      if (field.find_first_of(",\"\n\r") == std::string::npos) {
        text += field;
        continue;
      }
      text += '"';
      for (char c : field) {
        if (c == '"') text += '"';
        text += c;
      }
      text += '"';
    }
    text += '\n';
  }
  return text;
}

std::string csv(const DetectedDataProfile& profile) {
  std::vector<DetectedCategory> collected;
  for (const DetectedCategory& category : profile.categories)
    if (category.collected) collected.push_back(category);
  std::stable_sort(collected.begin(), collected.end(),
                   [](const DetectedCategory& a, const DetectedCategory& b) { return a.category < b.category; });
  std::vector<std::vector<std::string>> rows{{"Question ID", "Response", "Response value", "Answer requirement"}};
  for (const DetectedCategory& category : collected) {
    const auto id = dataTypeIds().find(category.category);
    if (id == dataTypeIds().end()) continue;
    const std::string& type = id->second;
    rows.push_back({type, "RESPONSE_COLLECTED", "TRUE", "REQUIRED"});
    if (category.shared) rows.push_back({type, "RESPONSE_SHARED", "TRUE", "REQUIRED"});
    if (category.processedEphemerally) rows.push_back({type, "RESPONSE_PROCESSED_EPHEMERALLY", "TRUE", "OPTIONAL"});
    if (category.optional) rows.push_back({type, "RESPONSE_USER_OPTIONAL", "TRUE", "OPTIONAL"});
    std::vector<std::string> purposes = category.purposes;
    std::sort(purposes.begin(), purposes.end());
    for (const std::string& purpose : purposes) {
      const auto response = purposeResponses().find(purpose);
      if (response != purposeResponses().end()) rows.push_back({type, response->second, "TRUE", "MULTIPLE_CHOICE"});
    }
  }
  return csvText(rows);
}

}  // namespace tw::PlayDataSafety
