#include "TWDomain/Questionnaires/AnswersIO.hpp"

#include <sys/stat.h>

#include <map>

#include "TWCore/AtomicFile.hpp"
#include "TWCore/BoundedFileRead.hpp"
#include "TWCore/Localization.hpp"
#include "TWCore/Regex.hpp"
#include "TWCore/TWConfig.hpp"
#include "TWDomain/ProjectJSONFile.hpp"

namespace tw::AnswersIO {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kDefaultIosDocument = R"({
  "meta": {
    "archetype": "utility_app"
  },
  "privacy_labels": {
    "__REVIEW__": "Privacy Labels — list every data type the app collects. Group each type as (data_linked_to_user, data_used_to_track, purposes).",
    "data_types_collected": [],
    "data_linked_to_user": false,
    "data_used_to_track": false
  },
  "content_rights": {
    "__REVIEW__": "Content Rights — set contains_third_party_content true if the app shows audio/video/text/images you don't own (embedded YouTube, RSS feeds, scraped news, etc.).",
    "contains_third_party_content": false
  },
  "age_rating": {
    "parental_controls": false,
    "age_assurance": false,
    "unrestricted_web_access": false,
    "user_generated_content": false,
    "messaging_and_chat": false,
    "advertising": false,
    "profanity_or_crude_humor": "none",
    "horror_or_fear_themes": "none",
    "alcohol_tobacco_or_drugs": "none",
    "medical_or_treatment_info": "none",
    "health_or_wellness_topics": false,
    "mature_or_suggestive_themes": "none",
    "sexual_content_or_nudity": "none",
    "graphic_sexual_content_and_nudity": "none",
    "violence_cartoon_or_fantasy": "none",
    "violence_realistic": "none",
    "prolonged_graphic_or_sadistic_realistic_violence": "none",
    "guns_or_other_weapons": "none",
    "gambling_contests": "none",
    "gambling_simulated": false,
    "contests": false,
    "asc": {
      "alcoholTobaccoOrDrugUseOrReferences": "NONE",
      "contests": "NONE",
      "gamblingSimulated": "NONE",
      "gunsOrOtherWeapons": "NONE",
      "horrorOrFearThemes": "NONE",
      "matureOrSuggestiveThemes": "NONE",
      "medicalOrTreatmentInformation": "NONE",
      "profanityOrCrudeHumor": "NONE",
      "sexualContentGraphicAndNudity": "NONE",
      "sexualContentOrNudity": "NONE",
      "violenceCartoonOrFantasy": "NONE",
      "violenceRealistic": "NONE",
      "violenceRealisticProlongedGraphicOrSadistic": "NONE",
      "advertising": false,
      "ageAssurance": false,
      "gambling": false,
      "healthOrWellnessTopics": false,
      "lootBox": false,
      "messagingAndChat": false,
      "parentalControls": false,
      "unrestrictedWebAccess": false,
      "userGeneratedContent": false,
      "ageRatingOverrideV2": null,
      "koreaAgeRatingOverride": null,
      "kidsAgeBand": null
    }
  },
  "export_compliance": {
    "uses_encryption": false,
    "exempt_from_export_compliance": true,
    "itsAppUsesNonExemptEncryption_value": false
  }
})";

// The English texts name answers.json; the iOS file's texts are their own keys.
std::string answersTextWithName(std::string_view fileName, std::string_view english) {
  const std::string key = std::string(fileName) + std::string(english.substr(androidFileName.size()));
  return localized(key.c_str());
}

OrderedJSON readAnswersDocument(const fs::path& folder, std::string_view fileName) {
  std::optional<std::string> read;
  try {
    read = ProjectJSONFile::read(folder / fileName);
  } catch (const ProjectJSONFile::Unreadable& failure) {
    throw AnswersError(500, answersTextWithName(fileName, "answers.json could not be read: ") + failure.reason);
  }
  if (!read) return OrderedJSON::object();
  const std::string& bytes = *read;
  if (!Regex::isValidUTF8(bytes)) throw AnswersError(500, answersTextWithName(fileName, "answers.json is not valid UTF-8"));
  try {
    return OrderedJSON::parse(bytes);
  } catch (const OrderedJSON::ParseError& error) {
    throw AnswersError(500, answersTextWithName(fileName, "answers.json is malformed: ") + error.message);
  }
}

std::optional<std::chrono::system_clock::time_point> answersModificationDate(const fs::path& file) {
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) return std::nullopt;
  const auto since = std::chrono::seconds(info.st_mtim.tv_sec) + std::chrono::nanoseconds(info.st_mtim.tv_nsec);
  return std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(since));
}

bool answersFileExists(const fs::path& file) {
  std::error_code error;
  return fs::exists(file, error);
}

const Regex& dottedSegmentPattern() {
  static const Regex pattern("^[A-Za-z_][A-Za-z0-9_-]*$");
  return pattern;
}

OrderedJSON answersSettingAt(const OrderedJSON& current, const std::vector<std::string>& segments, std::size_t level,
                      OrderedJSON value) {
  if (!current.objectPairs()) {
    if (level == 0) throw AnswersError(422, TW_L("parent of leaf is not an object", ""));
    std::string path;
    for (std::size_t i = 0; i < level; ++i) path += (i ? "." : "") + segments[i];
    throw AnswersError(422, localized("cannot descend into non-object at '") + path + "'");
  }
  OrderedJSON result = current;
  const std::string& name = segments[level];
  if (level + 1 == segments.size()) {
    result.setValue(std::move(value), name);
    return result;
  }
  const OrderedJSON* child = current.value(name);
  OrderedJSON written = answersSettingAt(child ? *child : OrderedJSON::object(), segments, level + 1, std::move(value));
  result.setValue(std::move(written), name);
  return result;
}

void walkAnswerLeaves(const OrderedJSON& value, const std::string& path,
          const std::function<void(const std::string&, const OrderedJSON&)>& visit) {
  if (const auto* pairs = value.objectPairs()) {
    for (const auto& [key, member] : *pairs) walkAnswerLeaves(member, path.empty() ? key : path + "." + key, visit);
    return;
  }
  if (const auto* elements = value.arrayValue()) {
    for (std::size_t i = 0; i < elements->size(); ++i) walkAnswerLeaves((*elements)[i], path + "[" + std::to_string(i) + "]", visit);
    return;
  }
  visit(path, value);
}

std::string answersTrimmedOf(std::string_view text, std::string_view characters) {
  const auto first = text.find_first_not_of(characters);
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(characters);
  return std::string(text.substr(first, last - first + 1));
}

OrderedJSON answersWithArchetype(OrderedJSON document, const std::string& archetype) {
  const OrderedJSON* existing = document.value("meta");
  OrderedJSON meta = existing ? *existing : OrderedJSON::object();
  if (!meta.objectPairs()) return document;
  meta.setValue(OrderedJSON(archetype), "archetype");
  document.setValue(std::move(meta), "meta");
  return document;
}

}  // namespace

OrderedJSON readAndroid(const fs::path& folder) { return readAnswersDocument(folder, androidFileName); }

std::shared_ptr<std::recursive_mutex> fileLock(const fs::path& file) {
  static std::mutex guard;
  static std::map<std::string, std::shared_ptr<std::recursive_mutex>> locks;
  // Keyed by the folder, which stays put, not by the file, which is renamed into place.
  std::error_code error;
  fs::path key = fs::weakly_canonical(fs::absolute(file.parent_path()), error) / file.filename();
  if (error) key = fs::absolute(file).lexically_normal();
  std::lock_guard lock(guard);
  auto& entry = locks[key.string()];
  if (!entry) entry = std::make_shared<std::recursive_mutex>();
  return entry;
}

OrderedJSON readIos(const fs::path& folder) {
  // The back-filled document is written back: read and write under the file's lock, or a read
  // racing an update would put the older answers back.
  const auto lock = fileLock(folder / iosFileName);
  std::lock_guard held(*lock);
  if (!iosAnswersExists(folder)) return OrderedJSON::object();
  OrderedJSON document = readAnswersDocument(folder, iosFileName);
  if (!document.objectPairs()) return document;
  auto [completed, changed] = backfillIos(document);
  if (changed) {
    try {
      writeIos(completed, folder);
    } catch (const std::exception&) {
      // The completed document is still the answer; the next read tries again.
    }
  }
  return completed;
}

void write(const OrderedJSON& document, const fs::path& file) {
  fs::create_directories(file.parent_path());
  AtomicFile::write(document.serialized() + "\n", file);
}

void writeAndroid(const OrderedJSON& document, const fs::path& folder) { write(document, folder / androidFileName); }
void writeIos(const OrderedJSON& document, const fs::path& folder) { write(document, folder / iosFileName); }
bool androidAnswersExists(const fs::path& folder) { return answersFileExists(folder / androidFileName); }
bool iosAnswersExists(const fs::path& folder) { return answersFileExists(folder / iosFileName); }

std::optional<std::chrono::system_clock::time_point> androidModificationDate(const fs::path& folder) {
  return answersModificationDate(folder / androidFileName);
}
std::optional<std::chrono::system_clock::time_point> iosModificationDate(const fs::path& folder) {
  return answersModificationDate(folder / iosFileName);
}

std::vector<std::string> dottedKeySegments(std::string_view key) {
  if (key.find("..") != std::string_view::npos) throw AnswersError(400, TW_L("invalid dotted key (empty segment)", ""));
  std::vector<std::string> segments;
  std::size_t start = 0;
  for (;;) {
    const std::size_t dot = key.find('.', start);
    segments.emplace_back(key.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  for (const auto& segment : segments) {
    if (segment.empty() || !dottedSegmentPattern().matches(segment))
      throw AnswersError(400, localized("invalid dotted key segment '") + segment + "'");
  }
  return segments;
}

const OrderedJSON* valueAtDottedKey(const OrderedJSON& document, std::string_view key) {
  std::vector<std::string> segments;
  try {
    segments = dottedKeySegments(key);
  } catch (const AnswersError&) {
    return nullptr;
  }
  const OrderedJSON* current = &document;
  for (const auto& segment : segments) {
    current = current->value(segment);
    if (!current) return nullptr;
  }
  return current;
}

OrderedJSON settingValueAtDottedKey(const OrderedJSON& document, const std::vector<std::string>& segments,
                                    OrderedJSON value) {
  if (segments.empty()) throw AnswersError(400, localized("invalid dotted key segment '") + "'");
  return answersSettingAt(document, segments, 0, std::move(value));
}

void walkLeaves(const OrderedJSON& document, const std::function<void(const std::string&, const OrderedJSON&)>& visit) {
  walkAnswerLeaves(document, "", visit);
}

std::vector<ReviewMarker> reviewMarkers(const OrderedJSON& document) {
  std::vector<ReviewMarker> markers;
  walkLeaves(document, [&](const std::string& path, const OrderedJSON& value) {
    const std::string* text = value.stringValue();
    if (!text || !text->starts_with("__REVIEW__")) return;
    std::string reason = answersTrimmedOf(answersTrimmedOf(std::string_view(*text).substr(10), ": "), " \t");
    if (reason.empty()) reason = TW_L("(no reason given)", "A __REVIEW__ marker with no explanation");
    markers.push_back({path, std::move(reason)});
  });
  return markers;
}

fs::path archetypeTemplateURL(const std::string& archetype, const std::optional<std::string>& scriptPath) {
  if (!scriptPath || scriptPath->empty()) throw AnswersError(500, TW_L("validate_answers skill path not configured", ""));
  const fs::path script(TWConfig::expandingTilde(*scriptPath));
  const fs::path file = script.parent_path().parent_path() / "templates" / (archetype + ".json");
  if (!answersFileExists(file)) throw AnswersError(500, localized("archetype template missing at ") + file.string());
  return file;
}

OrderedJSON initAndroidFromArchetype(const fs::path& folder, const std::string& archetype,
                                     const std::optional<std::string>& scriptPath, bool force) {
  if (androidAnswersExists(folder) && !force)
    throw AnswersError(409, TW_L("answers.json already exists — pass force=true to overwrite", ""));
  const fs::path file = archetypeTemplateURL(archetype, scriptPath);
  OrderedJSON document;
  try {
    const std::string bytes = BoundedFileRead::read(file, maxFileBytes);
    if (!Regex::isValidUTF8(bytes)) throw std::runtime_error("not valid UTF-8");
    document = OrderedJSON::parse(bytes);
  } catch (const std::exception& error) {
    throw AnswersError(500, localized("archetype template unreadable: ") + error.what());
  }
  document.setValue(std::nullopt, "_comment");
  document = answersWithArchetype(std::move(document), archetype);
  writeAndroid(document, folder);
  return document;
}

OrderedJSON initIosFromArchetype(const fs::path& folder, const std::string& archetype, bool force) {
  if (iosAnswersExists(folder) && !force)
    throw AnswersError(409, TW_L("ios-answers.json already exists — pass force=true to overwrite", ""));
  OrderedJSON document = answersWithArchetype(defaultIosTemplate(), archetype);
  writeIos(document, folder);
  return document;
}

std::pair<OrderedJSON, bool> backfillIos(const OrderedJSON& document) {
  OrderedJSON result = document;
  bool changed = false;
  for (const auto& [section, defaults] : *defaultIosTemplate().objectPairs()) {
    if (section == "meta") continue;
    const OrderedJSON* present = result.value(section);
    if (!present) {
      result.setValue(defaults, section);
      changed = true;
      continue;
    }
    if (!present->objectPairs() || !defaults.objectPairs()) continue;
    OrderedJSON completed = *present;
    bool sectionChanged = false;
    for (const auto& [key, value] : *defaults.objectPairs()) {
      if (key == "__REVIEW__" || completed.value(key)) continue;
      completed.setValue(value, key);
      sectionChanged = true;
    }
    if (sectionChanged) {
      result.setValue(std::move(completed), section);
      changed = true;
    }
  }
  return {std::move(result), changed};
}

const OrderedJSON& defaultIosTemplate() {
  static const OrderedJSON document = OrderedJSON::parse(kDefaultIosDocument);
  return document;
}

}  // namespace tw::AnswersIO
