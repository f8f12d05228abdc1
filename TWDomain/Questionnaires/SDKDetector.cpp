#include "TWDomain/Questionnaires/SDKDetector.hpp"

#include <expat.h>
#include <plist/plist.h>

#include <algorithm>
#include <memory>
#include <set>

#include "TWCore/Localization.hpp"
#include "TWCore/Regex.hpp"
#include "TWDomain/ProjectReader.hpp"
#include "TWDomain/ProjectText.hpp"
#include "TWDomain/XcodeBuildSettings.hpp"
#include "TWDomain/YAMLDecoder.hpp"

namespace tw {

namespace fs = std::filesystem;

namespace {

constexpr const char* kPubspecFile = "pubspec.yaml";
constexpr const char* kManifestFile = "android/app/src/main/AndroidManifest.xml";

JSONValue textList(const std::vector<std::string>& texts) {
  JSONValue::Array list;
  for (const std::string& text : texts) list.emplace_back(text);
  return JSONValue(std::move(list));
}

std::vector<std::string> tableTexts(const JSONValue& row, const char* key) {
  std::vector<std::string> texts;
  const JSONValue* value = row[key];
  if (!value || !value->arrayValue()) return texts;
  for (const JSONValue& item : *value->arrayValue())
    if (auto text = item.stringValue()) texts.push_back(*text);
  return texts;
}

bool tableFlag(const JSONValue& row, const char* key) {
  const JSONValue* value = row[key];
  return value && value->boolValue().value_or(false);
}

// Collects uses-permission names; any entity declaration stops the parse as a failure, so
// nothing is ever expanded.
struct PermissionCollector {
  XML_Parser parser = nullptr;
  std::vector<std::string> permissions;
  bool refusedEntity = false;

  static void XMLCALL onStart(void* data, const XML_Char* name, const XML_Char** attributes) {
    auto* collector = static_cast<PermissionCollector*>(data);
    if (std::string_view(name) != "uses-permission") return;
    for (int i = 0; attributes[i] != nullptr; i += 2)
      if (std::string_view(attributes[i]) == "android:name") {
        collector->permissions.emplace_back(attributes[i + 1]);
        break;
      }
  }
  static void XMLCALL onEntityDeclaration(void* data, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                                          const XML_Char*, const XML_Char*, const XML_Char*) {
    auto* collector = static_cast<PermissionCollector*>(data);
    collector->refusedEntity = true;
    XML_StopParser(collector->parser, XML_FALSE);
  }
};

std::optional<JSONValue> pubspecDocument(const fs::path& project) {
  const std::optional<std::string> text = ProjectText::readText(project / kPubspecFile);
  if (!text) return std::nullopt;
  try {
    return YAMLDecoder::decode(*text);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<bool> plistDictionaryHasKey(std::string_view bytes, const std::string& key, bool& accepted) {
  plist_t raw = nullptr;
  plist_from_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), &raw);
  const std::unique_ptr<void, void (*)(void*)> root(raw, [](void* node) { plist_free(static_cast<plist_t>(node)); });
  accepted = raw != nullptr;
  if (!raw || plist_get_node_type(raw) != PLIST_DICT) return std::nullopt;
  return plist_dict_get_item(raw, key.c_str()) != nullptr;
}

bool plistAccepted(std::string_view bytes) {
  bool accepted = false;
  plistDictionaryHasKey(bytes, "", accepted);
  return accepted;
}

void addSource(std::map<std::string, DetectedCategory>& categories, const std::vector<std::string>& names,
               const DetectedAttribution& attribution, const SDKDetector::TableRow* row) {
  for (const std::string& name : names) {
    auto [entry, created] = categories.try_emplace(name);
    DetectedCategory& category = entry->second;
    if (created) category.category = name;
    if (row) {
      category.collected = category.collected || row->collected;
      category.shared = category.shared || row->shared;
      category.optional = category.optional || row->optional;
      category.processedEphemerally = category.processedEphemerally || row->processedEphemerally;
    } else {
      category.collected = true;
    }
    const std::vector<std::string> purposes = row ? row->purposes : std::vector<std::string>{"app_functionality"};
    for (const std::string& purpose : purposes)
      if (std::find(category.purposes.begin(), category.purposes.end(), purpose) == category.purposes.end())
        category.purposes.push_back(purpose);
    category.attributions.push_back(attribution);
  }
}

std::vector<std::string> uniqueSorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

}  // namespace

JSONValue DetectedDataProfile::toJSON() const {
  JSONValue::Array list;
  for (const DetectedCategory& category : categories) {
    JSONValue::Array attributionList;
    for (const DetectedAttribution& attribution : category.attributions)
      attributionList.push_back(JSONValue::object(
          {{"kind", attribution.kind},
           {"name", attribution.name},
           {"source", attribution.source ? JSONValue(*attribution.source) : JSONValue()}}));
    list.push_back(JSONValue::object({{"category", category.category},
                                      {"collected", category.collected},
                                      {"shared", category.shared},
                                      {"optional", category.optional},
                                      {"processedEphemerally", category.processedEphemerally},
                                      {"purposes", textList(category.purposes)},
                                      {"attributions", JSONValue(std::move(attributionList))}}));
  }
  return JSONValue::object({{"appId", appId},
                            {"pkg", pkg ? JSONValue(*pkg) : JSONValue()},
                            {"categories", JSONValue(std::move(list))},
                            {"unknownSdks", textList(unknownSdks)},
                            {"localOnlySdks", textList(localOnlySdks)},
                            {"parseFailures", textList(parseFailures)},
                            {"detectedAt", ISODate::plain(detectedAt)}});
}

namespace SDKDetector {

const std::map<std::string, TableRow>& table() {
  static const std::map<std::string, TableRow> rows = [] {
    std::map<std::string, TableRow> parsed;
    JSONValue document;
    try {
      document = JSONValue::parse(tableText());
    } catch (const std::exception&) {
      return parsed;
    }
    const JSONValue::Object* object = document.objectValue();
    if (!object) return parsed;
    for (const auto& [id, row] : *object) {
      if (id.rfind('_', 0) == 0 || !row.objectValue()) continue;
      TableRow entry;
      entry.collected = tableFlag(row, "collected");
      entry.shared = tableFlag(row, "shared");
      entry.optional = tableFlag(row, "optional");
      entry.processedEphemerally = tableFlag(row, "processed_ephemerally");
      entry.categories = tableTexts(row, "categories");
      entry.purposes = tableTexts(row, "purposes");
      if (const JSONValue* source = row["source"]) entry.source = source->stringValue();
      parsed.emplace(id, std::move(entry));
    }
    return parsed;
  }();
  return rows;
}

const std::map<std::string, std::vector<std::string>>& androidPermissionCategories() {
  static const std::map<std::string, std::vector<std::string>> rows{
      {"android.permission.ACCESS_FINE_LOCATION", {"precise_location"}},
      {"android.permission.ACCESS_COARSE_LOCATION", {"approximate_location"}},
      {"android.permission.ACCESS_BACKGROUND_LOCATION", {"precise_location"}},
      {"android.permission.CAMERA", {"photos", "videos"}},
      {"android.permission.RECORD_AUDIO", {"voice_or_sound_recordings"}},
      {"android.permission.READ_CONTACTS", {"contacts"}},
      {"android.permission.WRITE_CONTACTS", {"contacts"}},
      {"android.permission.READ_CALENDAR", {"calendar_events"}},
      {"android.permission.WRITE_CALENDAR", {"calendar_events"}},
      {"android.permission.BODY_SENSORS", {"health_and_fitness"}},
      {"android.permission.ACTIVITY_RECOGNITION", {"health_and_fitness"}},
      {"android.permission.READ_SMS", {"sms_or_mms"}},
      {"android.permission.SEND_SMS", {"sms_or_mms"}},
      {"android.permission.READ_EXTERNAL_STORAGE", {"photos", "files_and_docs"}},
      {"android.permission.READ_MEDIA_IMAGES", {"photos"}},
      {"android.permission.READ_MEDIA_VIDEO", {"videos"}},
      {"android.permission.READ_MEDIA_AUDIO", {"music_files"}},
      {"android.permission.GET_ACCOUNTS", {"auth_info"}},
  };
  return rows;
}

const std::vector<std::pair<std::string, std::vector<std::string>>>& iosUsageKeyCategories() {
  static const std::vector<std::pair<std::string, std::vector<std::string>>> rows{
      {"NSLocationWhenInUseUsageDescription", {"precise_location"}},
      {"NSLocationAlwaysAndWhenInUseUsageDescription", {"precise_location"}},
      {"NSLocationAlwaysUsageDescription", {"precise_location"}},
      {"NSCameraUsageDescription", {"photos", "videos"}},
      {"NSMicrophoneUsageDescription", {"voice_or_sound_recordings"}},
      {"NSContactsUsageDescription", {"contacts"}},
      {"NSCalendarsUsageDescription", {"calendar_events"}},
      {"NSPhotoLibraryUsageDescription", {"photos", "videos"}},
      {"NSPhotoLibraryAddUsageDescription", {"photos", "videos"}},
      {"NSHealthShareUsageDescription", {"health_and_fitness"}},
      {"NSHealthUpdateUsageDescription", {"health_and_fitness"}},
      {"NSMotionUsageDescription", {"health_and_fitness"}},
      {"NSBluetoothAlwaysUsageDescription", {}},
      {"NSFaceIDUsageDescription", {"auth_info"}},
  };
  return rows;
}

std::optional<std::vector<std::string>> manifestPermissions(std::string_view xml) {
  const std::unique_ptr<XML_ParserStruct, void (*)(XML_Parser)> parser(XML_ParserCreate(nullptr), XML_ParserFree);
  if (!parser) return std::nullopt;
  PermissionCollector collector;
  collector.parser = parser.get();
  XML_SetUserData(parser.get(), &collector);
  XML_SetStartElementHandler(parser.get(), PermissionCollector::onStart);
  XML_SetEntityDeclHandler(parser.get(), PermissionCollector::onEntityDeclaration);
  XML_SetParamEntityParsing(parser.get(), XML_PARAM_ENTITY_PARSING_NEVER);
  // The manifest is read whole (capped), so one final call parses it.
  const XML_Status status = XML_Parse(parser.get(), xml.data(), static_cast<int>(xml.size()), XML_TRUE);
  if (status != XML_STATUS_OK || collector.refusedEntity) return std::nullopt;
  return std::move(collector.permissions);
}

std::optional<std::vector<std::string>> pubspecDependencies(const fs::path& project) {
  const std::optional<JSONValue> document = pubspecDocument(project);
  if (!document || !document->objectValue()) return std::nullopt;
  const JSONValue* dependencies = (*document)["dependencies"];
  if (!dependencies || !dependencies->objectValue()) return std::nullopt;
  std::vector<std::string> names;
  for (const auto& entry : *dependencies->objectValue()) names.push_back(entry.first);
  return names;
}

std::vector<std::string> infoPlistUsageKeys(const fs::path& project) {
  const std::optional<std::string> bytes = ProjectText::readBytes(XcodeBuildSettings::runnerInfoPlist(project));
  std::vector<std::string> keys;
  if (!bytes) return keys;
  const bool text = Regex::isValidUTF8(*bytes);
  for (const auto& [key, categories] : iosUsageKeyCategories()) {
    bool accepted = false;
    const std::optional<bool> present = plistDictionaryHasKey(*bytes, key, accepted);
    if (present ? *present : text && bytes->find("<key>" + key + "</key>") != std::string::npos) keys.push_back(key);
  }
  return keys;
}

std::vector<std::string> parseFailures(const fs::path& project) {
  std::vector<std::string> failures;
  std::error_code error;
  // Each text names the file and what is wrong with it.
  if (fs::exists(project / kPubspecFile, error)) {
    const std::optional<JSONValue> document = pubspecDocument(project);
    if (!document || !document->objectValue()) {
      failures.push_back(TW_L("pubspec.yaml (not a readable YAML map)", "Data safety detection"));
    } else {
      const JSONValue* dependencies = (*document)["dependencies"];
      if (!dependencies || !dependencies->objectValue())
        failures.push_back(TW_L("pubspec.yaml (no parseable dependencies map)", "Data safety detection"));
    }
  }
  if (fs::exists(project / kManifestFile, error)) {
    const std::optional<std::string> bytes = ProjectText::readBytes(project / kManifestFile);
    if (!bytes) {
      failures.push_back(TW_L("android/app/src/main/AndroidManifest.xml (could not be read)", "Data safety detection"));
    } else if (!manifestPermissions(*bytes)) {
      failures.push_back(
          TW_L("android/app/src/main/AndroidManifest.xml (not well-formed XML)", "Data safety detection"));
    }
  }
  if (const fs::path plist = XcodeBuildSettings::runnerInfoPlist(project); fs::exists(plist, error)) {
    const std::optional<std::string> bytes = ProjectText::readBytes(plist);
    if (!bytes || (!plistAccepted(*bytes) && !Regex::isValidUTF8(*bytes)))
      failures.push_back(plist.lexically_relative(project).generic_string() +
                         TW_L(" (not a readable property list)", "Data safety detection"));
  }
  return failures;
}

DetectedDataProfile detect(const fs::path& project, const std::string& appId, Instant now) {
  DetectedDataProfile profile;
  profile.appId = appId;
  profile.detectedAt = now;
  profile.pkg = ProjectReader::androidApplicationId(project);
  if (profile.pkg && profile.pkg->empty()) profile.pkg.reset();

  std::map<std::string, DetectedCategory> categories;
  for (const std::string& dependency : pubspecDependencies(project).value_or(std::vector<std::string>{})) {
    const auto row = table().find(dependency);
    if (row == table().end()) {
      profile.unknownSdks.push_back(dependency);
      continue;
    }
    if (!row->second.collected) profile.localOnlySdks.push_back(dependency);
    addSource(categories, row->second.categories, {"sdk", dependency, row->second.source}, &row->second);
  }
  if (const std::optional<std::string> manifest = ProjectText::readBytes(project / kManifestFile)) {
    for (const std::string& permission : manifestPermissions(*manifest).value_or(std::vector<std::string>{})) {
      const auto row = androidPermissionCategories().find(permission);
      if (row != androidPermissionCategories().end())
        addSource(categories, row->second, {"permission", permission, std::nullopt}, nullptr);
    }
  }
  for (const std::string& key : infoPlistUsageKeys(project)) {
    for (const auto& [usageKey, names] : iosUsageKeyCategories())
      if (usageKey == key) addSource(categories, names, {"permission", key, std::nullopt}, nullptr);
  }
  profile.parseFailures = parseFailures(project);
  for (auto& entry : categories) profile.categories.push_back(std::move(entry.second));
  profile.unknownSdks = uniqueSorted(std::move(profile.unknownSdks));
  profile.localOnlySdks = uniqueSorted(std::move(profile.localOnlySdks));
  return profile;
}

}  // namespace SDKDetector
}  // namespace tw
