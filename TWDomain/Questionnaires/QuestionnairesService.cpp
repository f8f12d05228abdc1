#include "TWDomain/Questionnaires/QuestionnairesService.hpp"

#include <algorithm>
#include <memory>
#include <mutex>

#include "TWCore/CivilDay.hpp"
#include "TWCore/Localization.hpp"
#include "TWCore/Regex.hpp"
#include "TWDomain/ProjectReader.hpp"
#include "TWIntegrations/AppStoreConnect/IosStoreState.hpp"

namespace tw {

namespace fs = std::filesystem;

namespace {

using Dictionary = ProjectReader::Dictionary;

// One lock per answers file for its read-modify-write cycles; an alias path reaches the same one.
const JSONValue::Object* stateObjectAt(const JSONValue::Object& object, std::string_view key) {
  const auto found = object.find(key);
  return found == object.end() ? nullptr : found->second.objectValue();
}

std::map<std::string, std::string> stateNotesMap(const Dictionary& state, std::string_view platform, std::string_view key) {
  std::map<std::string, std::string> result;
  const JSONValue::Object* section = stateObjectAt(state, platform);
  const JSONValue::Object* notes = section ? stateObjectAt(*section, "notes") : nullptr;
  const JSONValue::Object* values = notes ? stateObjectAt(*notes, key) : nullptr;
  if (!values) return result;
  for (const auto& [name, value] : *values)
    if (const std::string* text = value.stringPointer()) result.emplace(name, *text);
  return result;
}

JSONValue::Object stateObjectOrEmpty(const JSONValue::Object& object, std::string_view key) {
  const JSONValue::Object* found = stateObjectAt(object, key);
  return found ? *found : JSONValue::Object{};
}

// The one change of a record; every other key at every level stays as it was.
void applyStatusMark(Dictionary& state, const std::string& platform, const std::string& status,
                     const std::string& section, const std::optional<std::string>& source) {
  JSONValue::Object platformSection = stateObjectOrEmpty(state, platform);
  JSONValue::Object notes = stateObjectOrEmpty(platformSection, "notes");
  JSONValue::Object statuses = stateObjectOrEmpty(notes, "questionnaire_statuses");
  if (status == "submitted") {
    statuses.insert_or_assign(section, JSONValue("submitted"));
  } else {
    statuses.erase(section);
  }
  if (!statuses.empty()) {
    notes.insert_or_assign("questionnaire_statuses", JSONValue(std::move(statuses)));
  } else {
    notes.erase("questionnaire_statuses");
  }
  if (source) {
    JSONValue::Object sources = stateObjectOrEmpty(notes, "questionnaire_statuses_source");
    sources.insert_or_assign(section, JSONValue(*source));
    notes.insert_or_assign("questionnaire_statuses_source", JSONValue(std::move(sources)));
  }
  platformSection.insert_or_assign("notes", JSONValue(std::move(notes)));
  state.insert_or_assign(platform, JSONValue(std::move(platformSection)));
}

std::string sortedSectionList(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  std::string joined;
  for (const auto& name : names) joined += (joined.empty() ? "" : ", ") + name;
  return joined;
}

std::string questionnaireStatusText(QuestionnaireStatus status) { return std::string(toString(status)); }

std::optional<std::string> answersArchetypeOf(const OrderedJSON& document) {
  const OrderedJSON* meta = document.value("meta");
  const OrderedJSON* archetype = meta ? meta->value("archetype") : nullptr;
  if (archetype && archetype->stringValue()) return *archetype->stringValue();
  return std::nullopt;
}

bool questionnaireFileExists(const fs::path& file) {
  std::error_code error;
  return fs::exists(file, error);
}

}  // namespace

QuestionnairesError QuestionnairesError::answersNotFound(std::string platform) {
  QuestionnairesError error(Kind::answersNotFound,
                            platform == "ios"
                                ? TW_L("ios-answers.json not found — initialize from an archetype first", "")
                                : TW_L("answers.json not found — initialize from an archetype first", ""));
  error.platform = std::move(platform);
  return error;
}

QuestionnairesError QuestionnairesError::unknownSection(std::string section, std::string platform,
                                                        std::vector<std::string> allowed) {
  QuestionnairesError error(Kind::unknownSection, localized("unknown section '") + section +
                                                      localized("' for platform=") + platform +
                                                      localized(" — expected one of: ") + sortedSectionList(allowed));
  error.section = std::move(section);
  error.platform = std::move(platform);
  error.allowed = std::move(allowed);
  return error;
}

QuestionnairesError QuestionnairesError::gate(std::string message) { return {Kind::gate, std::move(message)}; }

QuestionnairesError QuestionnairesError::dataSafetySubmitFailed(std::string message, std::string csv) {
  QuestionnairesError error(Kind::dataSafetySubmitFailed, std::move(message));
  error.csv = std::move(csv);
  return error;
}

const std::vector<std::string>& QuestionnairesService::iosSections() {
  static const std::vector<std::string> sections{"privacy_labels", "content_rights", "age_rating", "export_compliance"};
  return sections;
}

const std::vector<std::string>& QuestionnairesService::androidSections() {
  static const std::vector<std::string> sections{"data_safety",     "content_rating",     "target_audience", "ads",
                                                 "app_access",      "government_apps",    "financial_features",
                                                 "health"};
  return sections;
}

const std::vector<std::string>& QuestionnairesService::sections(std::string_view platform) {
  return platform == "ios" ? iosSections() : androidSections();
}

const std::vector<std::string>& QuestionnairesService::onStoreStates() {
  static const std::vector<std::string> states{"WAITING_FOR_REVIEW", "IN_REVIEW", "PENDING_APPLE_RELEASE",
                                               "PENDING_DEVELOPER_RELEASE", "READY_FOR_SALE"};
  return states;
}

std::string QuestionnairesService::submissionDay(Instant now) { return CivilDay::fromInstant(now, "UTC").isoString(); }

fs::path QuestionnairesService::answersFile(const fs::path& project, std::string_view platform) {
  return project / (platform == "ios" ? AnswersIO::iosFileName : AnswersIO::androidFileName);
}

QuestionnaireStateSnapshot QuestionnairesService::snapshot(const fs::path& project, const std::string& platform) const {
  QuestionnaireStateSnapshot result;
  result.submissions = submissionStatuses(project, platform);
  const bool ios = platform == "ios";
  if (!questionnaireFileExists(answersFile(project, platform))) return result;

  result.answers = ios ? AnswersIO::readIos(project) : AnswersIO::readAndroid(project);
  const auto status =
      ios ? ProjectReader::questionnaireStatus(project, AnswersIO::iosFileName, iosSections(),
                                               ProjectReader::iosProjectState(project))
          : ProjectReader::questionnaireStatus(project, AnswersIO::androidFileName, androidSections(),
                                               ProjectReader::androidProjectState(project));
  result.status = questionnaireStatusText(status.first);
  result.reviewMarkers = AnswersIO::reviewMarkers(result.answers);
  if (ios) {
    result.validation = IosAnswersValidator::validate(result.answers, true);
    result.mtime = AnswersIO::iosModificationDate(project);
    result.submissionSources = submissionSources(project, "ios");
  } else {
    try {
      result.validation = androidValidator.validate(project, true);
    } catch (const std::exception& error) {
      result.validation = AnswersValidationResult::from({{"", error.what(), "error"}});
    }
    result.mtime = AnswersIO::androidModificationDate(project);
  }
  result.archetype = answersArchetypeOf(result.answers);
  result.exists = true;
  return result;
}

QuestionnaireStateSnapshot QuestionnairesService::setAnswer(const fs::path& project, const std::string& platform,
                                                            const std::string& dottedKey, OrderedJSON value) const {
  return updateAnswer(project, platform, dottedKey, [&value](const OrderedJSON&) { return value; });
}

QuestionnaireStateSnapshot QuestionnairesService::updateAnswer(
    const fs::path& project, const std::string& platform, const std::string& dottedKey,
    const std::function<OrderedJSON(const OrderedJSON& current)>& compute) const {
  const bool ios = platform == "ios";
  const fs::path file = answersFile(project, platform);
  {
    const auto fileLock = AnswersIO::fileLock(file);
    std::lock_guard lock(*fileLock);
    const OrderedJSON document = ios ? AnswersIO::readIos(project) : AnswersIO::readAndroid(project);
    const std::vector<std::string> segments = AnswersIO::dottedKeySegments(dottedKey);
    OrderedJSON updated = AnswersIO::settingValueAtDottedKey(document, segments, compute(document));
    if (ios) {
      AnswersIO::writeIos(updated, project);
    } else {
      AnswersIO::writeAndroid(updated, project);
    }
  }
  if (onAnswersChanged) onAnswersChanged(ios ? "ios" : "android", file);
  return snapshot(project, platform);
}

AnswersValidationResult QuestionnairesService::validate(const fs::path& project, const std::string& platform) const {
  if (platform == "ios") {
    if (!AnswersIO::iosAnswersExists(project)) throw QuestionnairesError::answersNotFound("ios");
    return IosAnswersValidator::validate(AnswersIO::readIos(project), false);
  }
  if (!AnswersIO::androidAnswersExists(project)) throw QuestionnairesError::answersNotFound("android");
  return androidValidator.validate(project, false);
}

std::pair<OrderedJSON, std::vector<ReviewMarker>> QuestionnairesService::initFromArchetype(
    const fs::path& project, const std::string& platform, const std::string& archetype, bool force) const {
  static const Regex archetypePattern("^[a-z0-9_]{1,64}$");
  if (!archetypePattern.matches(archetype))
    throw AnswersError(400, TW_L("archetype must be an id like utility_app, game_no_ads or social_feed", ""));
  const bool ios = platform == "ios";
  const fs::path file = answersFile(project, platform);
  OrderedJSON document;
  {
    const auto fileLock = AnswersIO::fileLock(file);
    std::lock_guard lock(*fileLock);
    if (ios) {
      document = AnswersIO::initIosFromArchetype(project, archetype, force);
    } else {
      const std::optional<std::string> script = validateAnswersSkillPath ? validateAnswersSkillPath() : std::nullopt;
      document = AnswersIO::initAndroidFromArchetype(project, archetype, script, force);
    }
  }
  if (onAnswersChanged) onAnswersChanged(ios ? "ios" : "android", file);
  std::vector<ReviewMarker> markers = AnswersIO::reviewMarkers(document);
  return {std::move(document), std::move(markers)};
}

std::map<std::string, std::string> QuestionnairesService::submissionStatuses(const fs::path& project,
                                                                             const std::string& platform) const {
  std::map<std::string, std::string> statuses =
      stateNotesMap(ProjectReader::readProjectState(project), platform, "questionnaire_statuses");
  std::erase_if(statuses, [](const auto& entry) { return entry.second != "submitted"; });
  return statuses;
}

std::map<std::string, std::string> QuestionnairesService::submissionSources(const fs::path& project,
                                                                            const std::string& platform) const {
  return stateNotesMap(ProjectReader::readProjectState(project), platform, "questionnaire_statuses_source");
}

std::map<std::string, std::string> QuestionnairesService::markSubmitted(const fs::path& project,
                                                                        const std::string& platform,
                                                                        const std::string& section,
                                                                        const std::string& status, Instant now) const {
  const std::vector<std::string>& allowed = sections(platform);
  if (std::find(allowed.begin(), allowed.end(), section) == allowed.end())
    throw QuestionnairesError::unknownSection(section, platform, allowed);
  const std::string source =
      std::string("manual:") + (status == "submitted" ? "submitted" : "unmarked") + "@" + submissionDay(now);
  ProjectReader::updateProjectState(project,
                                    [&](Dictionary& state) { applyStatusMark(state, platform, status, section, source); });
  if (onAnswersChanged) onAnswersChanged(platform, answersFile(project, platform));
  return submissionStatuses(project, platform);
}

std::vector<std::string> QuestionnairesService::reconcileSubmissions(const fs::path& project,
                                                                     const std::optional<IosStoreState>& state,
                                                                     Instant now) const {
  if (!state) return {};
  std::optional<std::string> trigger;
  for (const auto& version : state->appStoreVersions) {
    if (!version.appStoreState) continue;
    const auto& live = onStoreStates();
    if (std::find(live.begin(), live.end(), *version.appStoreState) != live.end()) {
      trigger = *version.appStoreState;
      break;
    }
  }
  if (!trigger) return {};

  const auto statuses = submissionStatuses(project, "ios");
  const auto sources = submissionSources(project, "ios");
  const auto manual = [](const std::map<std::string, std::string>& map, const std::string& section) {
    const auto found = map.find(section);
    return found != map.end() && found->second.starts_with("manual");
  };
  const std::string source = "inferred:" + *trigger + "@" + submissionDay(now);
  std::vector<std::string> marked;
  for (const auto& section : iosSections()) {
    if (statuses.contains(section) || manual(sources, section)) continue;
    bool changed = false;
    ProjectReader::updateProjectState(project, [&](Dictionary& current) {
      // A manual change made since the first read wins over the inference.
      if (stateNotesMap(current, "ios", "questionnaire_statuses").contains(section)) return;
      if (manual(stateNotesMap(current, "ios", "questionnaire_statuses_source"), section)) return;
      applyStatusMark(current, "ios", "submitted", section, source);
      changed = true;
    });
    if (changed) marked.push_back(section);
  }
  if (!marked.empty() && onAnswersChanged) onAnswersChanged("ios", answersFile(project, "ios"));
  return marked;
}

std::shared_ptr<std::recursive_mutex> QuestionnairesService::answersLock(const fs::path& file) {
  return AnswersIO::fileLock(file);
}

std::string QuestionnairesService::requireBundleIdAndKey(const fs::path& project) const {
  const std::optional<std::string> bundleId = ProjectReader::pbxprojBundleId(project);
  if (!bundleId || bundleId->empty())
    throw QuestionnairesError::gate(TW_L(
        "iOS bundle id not found — run `flutter create` or set PRODUCT_BUNDLE_IDENTIFIER in ios/Runner.xcodeproj", ""));
  const std::optional<std::string> keyPath = stores.ascKeyPath ? stores.ascKeyPath() : std::nullopt;
  if (!keyPath || !questionnaireFileExists(*keyPath))
    throw QuestionnairesError::gate(
        TW_L("No App Store Connect API key is set up — add one in Settings → Keys & credentials", ""));
  return *bundleId;
}

AgeRatingSubmitResponse QuestionnairesService::submitAgeRating(const fs::path& project, const std::string& appId,
                                                               const AgeRatingDeclaration& declaration) const {
  const std::string bundleId = requireBundleIdAndKey(project);
  if (!stores.submitAgeRatingDeclaration) throw QuestionnairesError::gate("App Store Connect is not available");
  return stores.submitAgeRatingDeclaration(bundleId, declaration, appId);
}

}  // namespace tw
