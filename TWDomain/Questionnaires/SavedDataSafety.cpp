#include "TWDomain/Questionnaires/SavedDataSafety.hpp"

#include <algorithm>
#include <optional>
#include <set>

#include "TWCore/Digest.hpp"
#include "TWCore/Localization.hpp"
#include "TWDomain/Questionnaires/AnswersIO.hpp"
#include "TWDomain/Questionnaires/PlayDataSafety.hpp"
#include "agent-protocol/AgentError.hpp"

namespace tw::SavedDataSafety {

namespace {

[[noreturn]] void dataSafetyBlocker(const std::string& field, const std::string& message) {
  throw AgentError::validationFailed({{field, message, "blocker"}});
}

bool explicitBoolean(const OrderedJSON* object, const std::string& key, const std::string& field) {
  const OrderedJSON* value = object ? object->value(key) : nullptr;
  const std::optional<bool> flag = value ? value->boolValue() : std::nullopt;
  if (!flag) dataSafetyBlocker(field, TW_L("Expected an explicit boolean.", "Data safety check"));
  return *flag;
}

std::string canonicalType(const std::string& name) {
  const auto alias = typeAliases().find(name);
  return alias == typeAliases().end() ? name : alias->second;
}

std::string typeTextOf(const OrderedJSON& element) {
  const OrderedJSON* type = element.value("type");
  return type && type->stringValue() ? *type->stringValue() : std::string();
}

const char* flagText(bool value) { return value ? "TRUE" : "FALSE"; }

// The declared rows of one data type, collection and sharing interleaved per purpose id.
void addDeclaredRows(std::vector<std::vector<std::string>>& rows, const DataType& type, bool collected, bool shared,
                     bool ephemeral, bool optional, const std::set<std::string>& purposeResponseIds) {
  const std::string question = "PSL_DATA_USAGE_RESPONSES:PSL_" + type.playType + ":";
  rows.push_back({"PSL_DATA_TYPES_" + type.group, "PSL_" + type.playType, "TRUE", "MULTIPLE_CHOICE", ""});
  rows.push_back({question + "PSL_DATA_USAGE_COLLECTION_AND_SHARING", "PSL_DATA_USAGE_ONLY_COLLECTED",
                  flagText(collected), "MULTIPLE_CHOICE", ""});
  rows.push_back({question + "PSL_DATA_USAGE_COLLECTION_AND_SHARING", "PSL_DATA_USAGE_ONLY_SHARED", flagText(shared),
                  "MULTIPLE_CHOICE", ""});
  if (collected) {
    rows.push_back({question + "PSL_DATA_USAGE_EPHEMERAL", "", flagText(ephemeral), "MAYBE_REQUIRED", ""});
    rows.push_back({question + "DATA_USAGE_USER_CONTROL",
                    optional ? "PSL_DATA_USAGE_USER_CONTROL_OPTIONAL" : "PSL_DATA_USAGE_USER_CONTROL_REQUIRED", "TRUE",
                    "SINGLE_CHOICE", ""});
  }
  for (const std::string& id : purposeResponseIds) {
    if (collected) rows.push_back({question + "DATA_USAGE_COLLECTION_PURPOSE", id, "TRUE", "MULTIPLE_CHOICE", ""});
    if (shared) rows.push_back({question + "DATA_USAGE_SHARING_PURPOSE", id, "TRUE", "MULTIPLE_CHOICE", ""});
  }
}

struct DetectedEntry {
  std::string key;
  std::vector<std::string> candidates;
  bool collected = false;
  bool shared = false;
  bool optional = false;
  bool ephemeral = false;
  std::set<std::string> purposes;
};

}  // namespace

const std::map<std::string, DataType>& dataTypes() {
  static const std::map<std::string, DataType> table{
      {"name", {"PERSONAL", "NAME"}},
      {"email", {"PERSONAL", "EMAIL"}},
      {"user_ids", {"PERSONAL", "USER_ACCOUNT"}},
      {"address", {"PERSONAL", "ADDRESS"}},
      {"phone_number", {"PERSONAL", "PHONE"}},
      {"race_ethnicity", {"PERSONAL", "RACE_ETHNICITY"}},
      {"political_or_religious_beliefs", {"PERSONAL", "POLITICAL_RELIGIOUS"}},
      {"sexual_orientation", {"PERSONAL", "SEXUAL_ORIENTATION_GENDER_IDENTITY"}},
      {"other_personal_info", {"PERSONAL", "OTHER_PERSONAL"}},
      {"purchase_history", {"FINANCIAL", "PURCHASE_HISTORY"}},
      {"credit_score", {"FINANCIAL", "CREDIT_SCORE"}},
      {"user_payment_info", {"FINANCIAL", "CREDIT_DEBIT_BANK_ACCOUNT_NUMBER"}},
      {"other_financial_info", {"FINANCIAL", "OTHER"}},
      {"approximate_location", {"LOCATION", "APPROX_LOCATION"}},
      {"precise_location", {"LOCATION", "PRECISE_LOCATION"}},
      {"web_browsing_history", {"SEARCH_AND_BROWSING", "WEB_BROWSING_HISTORY"}},
      {"emails", {"EMAIL_AND_TEXT", "EMAILS"}},
      {"sms_or_mms", {"EMAIL_AND_TEXT", "SMS_CALL_LOG"}},
      {"other_in_app_messages", {"EMAIL_AND_TEXT", "OTHER_MESSAGES"}},
      {"photos", {"PHOTOS_AND_VIDEOS", "PHOTOS"}},
      {"videos", {"PHOTOS_AND_VIDEOS", "VIDEOS"}},
      {"voice_or_sound_recordings", {"AUDIO", "AUDIO"}},
      {"music_files", {"AUDIO", "MUSIC"}},
      {"other_audio", {"AUDIO", "OTHER_AUDIO"}},
      {"health_info", {"HEALTH_AND_FITNESS", "HEALTH"}},
      {"fitness_info", {"HEALTH_AND_FITNESS", "FITNESS"}},
      {"contacts", {"CONTACTS", "CONTACTS"}},
      {"calendar_events", {"CALENDAR", "CALENDAR"}},
      {"crash_logs", {"APP_PERFORMANCE", "CRASH_LOGS"}},
      {"diagnostics", {"APP_PERFORMANCE", "PERFORMANCE_DIAGNOSTICS"}},
      {"other_app_performance_data", {"APP_PERFORMANCE", "OTHER_PERFORMANCE"}},
      {"files_and_docs", {"FILES_AND_DOCS", "FILES_AND_DOCS"}},
      {"app_interactions", {"APP_ACTIVITY", "USER_INTERACTION"}},
      {"in_app_search_history", {"APP_ACTIVITY", "IN_APP_SEARCH_HISTORY"}},
      {"installed_apps", {"APP_ACTIVITY", "APPS_ON_DEVICE"}},
      {"other_user_generated_content", {"APP_ACTIVITY", "USER_GENERATED_CONTENT"}},
      {"other_actions", {"APP_ACTIVITY", "OTHER_APP_ACTIVITY"}},
      {"device_or_other_ids", {"IDENTIFIERS", "DEVICE_ID"}},
  };
  return table;
}

const std::map<std::string, std::string>& typeAliases() {
  static const std::map<std::string, std::string> aliases{
      {"email_address", "email"},          {"user_id", "user_ids"},
      {"race_and_ethnicity", "race_ethnicity"}, {"race_or_ethnicity", "race_ethnicity"},
      {"other_info", "other_personal_info"}, {"other_audio_files", "other_audio"},
      {"device_id", "device_or_other_ids"}, {"advertising_id", "device_or_other_ids"},
      {"app_diagnostics", "diagnostics"},   {"other_app_info", "other_app_performance_data"},
      {"other_app_activity", "other_actions"}, {"health", "health_info"},
      {"fitness", "fitness_info"},
  };
  return aliases;
}

const std::map<std::string, std::string>& purposeIds() {
  static const std::map<std::string, std::string> ids{
      {"app_functionality", "PSL_APP_FUNCTIONALITY"},
      {"analytics", "PSL_ANALYTICS"},
      {"developer_communications", "PSL_DEVELOPER_COMMUNICATIONS"},
      {"advertising_or_marketing", "PSL_ADVERTISING"},
      {"fraud_prevention_security_and_compliance", "PSL_FRAUD_PREVENTION_SECURITY"},
      {"fraud_prevention_security_compliance", "PSL_FRAUD_PREVENTION_SECURITY"},
      {"personalization", "PSL_PERSONALIZATION"},
      {"account_management", "PSL_ACCOUNT_MANAGEMENT"},
  };
  return ids;
}

Preview preview(const OrderedJSON& answers) {
  const OrderedJSON* section = answers.value("data_safety");
  if (!section || !section->objectPairs())
    dataSafetyBlocker("data_safety", TW_L("Save the Data Safety questionnaire first; SDK detection is advisory only.",
                                          "Data safety check"));
  if (!AnswersIO::reviewMarkers(*section).empty())
    dataSafetyBlocker("data_safety.", TW_L("Resolve review markers before submitting.", "Data safety check"));
  const bool collectsData = explicitBoolean(section, "collects_data", "data_safety.collects_data");
  const bool encrypted = explicitBoolean(section, "encrypted_in_transit", "data_safety.encrypted_in_transit");
  const bool deletion =
      explicitBoolean(section->value("deletion_mechanism"), "enabled", "data_safety.deletion_mechanism.enabled");
  const OrderedJSON* types = section->value("data_types");
  if (!types || !types->arrayValue())
    dataSafetyBlocker("data_safety.data_types", TW_L("Expected an array.", "Data safety check"));

  std::vector<std::vector<std::string>> rows{{"Question ID (machine readable)", "Response ID (machine readable)",
                                              "Response value", "Answer requirement", "Human-friendly question label"},
                                             {"PSL_DATA_COLLECTION_COLLECTS_PERSONAL_DATA", "", flagText(collectsData),
                                              "REQUIRED", ""}};
  if (collectsData) {
    rows.push_back({"PSL_DATA_COLLECTION_ENCRYPTED_IN_TRANSIT", "", flagText(encrypted), "MAYBE_REQUIRED", ""});
    rows.push_back({"PSL_DATA_COLLECTION_USER_REQUEST_DELETE", "", flagText(deletion), "MAYBE_REQUIRED", ""});
  }

  const OrderedJSON::Array& elements = *types->arrayValue();
  std::vector<std::size_t> order(elements.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return typeTextOf(elements[a]) < typeTextOf(elements[b]); });
  std::set<std::string> seenPlayTypes;
  bool declaredAny = false;
  for (const std::size_t position : order) {
    const OrderedJSON& element = elements[position];
    const std::string path = "data_safety.data_types[" + std::to_string(position) + "].";
    const OrderedJSON* typeValue = element.value("type");
    const std::string written = typeValue && typeValue->stringValue() ? *typeValue->stringValue() : std::string();
    const auto type = typeValue && typeValue->stringValue() ? dataTypes().find(canonicalType(written)) : dataTypes().end();
    if (type == dataTypes().end())
      dataSafetyBlocker(path + "type", TW_L("Unknown data type \"", "Data safety check") + written +
                                           TW_L("\"; use the answers.json schema names (for example email_address, "
                                                "user_ids, device_or_other_ids). Nothing is silently dropped.",
                                                "Data safety check"));
    if (!seenPlayTypes.insert(type->second.playType).second)
      dataSafetyBlocker(path + "type", TW_L("Duplicate data type (including aliases).", "Data safety check"));
    const OrderedJSON* object = &element;
    const bool collected = explicitBoolean(object, "collected", path + "collected");
    const bool shared = explicitBoolean(object, "shared", path + "shared");
    const bool ephemeral = explicitBoolean(object, "ephemeral", path + "ephemeral");
    const bool optional = explicitBoolean(object, "optional", path + "optional");
    const OrderedJSON* purposes = element.value("purposes");
    if (!purposes || !purposes->arrayValue())
      dataSafetyBlocker(path + "purposes", TW_L("Expected an array.", "Data safety check"));
    std::set<std::string> responseIds;
    for (const OrderedJSON& purpose : *purposes->arrayValue()) {
      const auto id = purpose.stringValue() ? purposeIds().find(*purpose.stringValue()) : purposeIds().end();
      if (id == purposeIds().end())
        dataSafetyBlocker(path + "purposes",
                          TW_L("Unknown purpose; nothing will be silently dropped.", "Data safety check"));
      responseIds.insert(id->second);
    }
    if (!collected && !shared) continue;
    declaredAny = true;
    if (responseIds.empty())
      dataSafetyBlocker(path + "purposes",
                        TW_L("A collected/shared type needs at least one purpose.", "Data safety check"));
    addDeclaredRows(rows, type->second, collected, shared, ephemeral, optional, responseIds);
  }
  if (collectsData != declaredAny)
    dataSafetyBlocker("data_safety.collects_data",
                      TW_L("Must agree with the collected/shared data types.", "Data safety check"));

  Preview result;
  result.manualFields = {"account_creation", "external_account_login"};
  if (deletion) result.manualFields.push_back("deletion_mechanism.url");
  static const std::set<std::string> known{"collects_data", "encrypted_in_transit", "deletion_mechanism", "data_types"};
  for (const auto& [key, value] : *section->objectPairs()) {
    if (known.count(key) ||
        std::find(result.manualFields.begin(), result.manualFields.end(), key) != result.manualFields.end())
      continue;
    result.manualFields.push_back(key);
  }
  result.declaration = section->jsonValue();
  result.answersHash = sha256Hex(result.declaration.encoded(false));
  result.csv = PlayDataSafety::csvText(rows);
  return result;
}

JSONValue semanticDiff(const JSONValue& declaration, const DetectedDataProfile& profile) {
  std::vector<const JSONValue*> saved;
  if (const JSONValue* types = declaration["data_types"]; types && types->arrayValue())
    for (const JSONValue& element : *types->arrayValue()) saved.push_back(&element);

  std::vector<DetectedEntry> entries;
  for (const DetectedCategory& category : profile.categories) {
    const std::string key = canonicalType(category.category);
    const std::vector<std::string> candidates = category.category == "health_and_fitness"
                                                    ? std::vector<std::string>{"health_info", "fitness_info"}
                                                    : std::vector<std::string>{key};
    if (std::none_of(candidates.begin(), candidates.end(), [](const std::string& name) { return dataTypes().count(name) > 0; }))
      continue;
    auto existing = std::find_if(entries.begin(), entries.end(), [&](const DetectedEntry& e) { return e.key == key; });
    if (existing == entries.end()) {
      entries.push_back({key, candidates, category.collected, category.shared, category.optional,
                         category.processedEphemerally,
                         std::set<std::string>(category.purposes.begin(), category.purposes.end())});
      continue;
    }
    existing->collected = existing->collected || category.collected;
    existing->shared = existing->shared || category.shared;
    existing->optional = existing->optional && category.optional;
    existing->ephemeral = existing->ephemeral && category.processedEphemerally;
    existing->purposes.insert(category.purposes.begin(), category.purposes.end());
  }

  JSONValue::Array diff;
  for (const DetectedEntry& entry : entries) {
    const JSONValue* match = nullptr;
    for (const JSONValue* element : saved) {
      const JSONValue* type = (*element)["type"];
      const std::optional<std::string> text = type ? type->stringValue() : std::nullopt;
      if (!text) continue;
      const std::string resolved = canonicalType(*text);
      if (std::find(entry.candidates.begin(), entry.candidates.end(), resolved) != entry.candidates.end()) {
        match = element;
        break;
      }
    }
    JSONValue::Array purposeList;
    for (const std::string& purpose : entry.purposes) purposeList.emplace_back(purpose);
    const JSONValue detected = JSONValue::object({{"collected", entry.collected},
                                                  {"shared", entry.shared},
                                                  {"optional", entry.optional},
                                                  {"ephemeral", entry.ephemeral},
                                                  {"purposes", JSONValue(std::move(purposeList))}});
    JSONValue::Array fields;
    for (const char* field : {"collected", "shared", "optional", "ephemeral"}) {
      const JSONValue* savedValue = match ? (*match)[field] : nullptr;
      if (!savedValue || !(*savedValue == *detected[field])) fields.emplace_back(field);
    }
    std::set<std::string> savedPurposes;
    if (const JSONValue* list = match ? (*match)["purposes"] : nullptr; list && list->arrayValue())
      for (const JSONValue& purpose : *list->arrayValue())
        if (auto text = purpose.stringValue()) savedPurposes.insert(*text);
    if (savedPurposes != entry.purposes) fields.emplace_back("purposes");
    if (fields.empty()) continue;
    diff.push_back(JSONValue::object({{"type", entry.key},
                                      {"fields", JSONValue(std::move(fields))},
                                      {"saved", match ? *match : JSONValue()},
                                      {"detected", detected},
                                      {"action", "Review the difference; saved answers remain authoritative."}}));
  }
  return JSONValue(std::move(diff));
}

}  // namespace tw::SavedDataSafety
