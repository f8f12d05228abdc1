#include "TWDomain/Release/IosShipAudit.hpp"

#include <algorithm>
#include <system_error>
#include <variant>

#include "TWCore/Localization.hpp"
#include "TWCore/SmallFileReader.hpp"
#include "TWDomain/Appfile.hpp"
#include "TWDomain/Assets/AssetSlots.hpp"
#include "TWDomain/DeployChecks/ExportCompliance.hpp"
#include "TWDomain/DomainText.hpp"
#include "TWDomain/Guides/IosBootstrapAudit.hpp"
#include "TWDomain/IosSetupReadiness.hpp"
#include "TWDomain/LocaleMap.hpp"
#include "TWDomain/ProjectReader.hpp"
#include "TWDomain/Questionnaires/AnswersIO.hpp"
#include "TWDomain/Questionnaires/IosAnswersImporter.hpp"
#include "TWDomain/Questionnaires/OrderedJSON.hpp"
#include "TWIntegrations/AppStoreConnect/AgeRatingDeclaration.hpp"

namespace tw::IosShipAudit {

namespace fs = std::filesystem;

namespace {

struct StageRow {
  Stage stage;
  std::string_view name;
};

constexpr StageRow stageRows[] = {
    {Stage::scaffold, "scaffold"}, {Stage::signing, "signing"},   {Stage::ascApp, "ascApp"},
    {Stage::wiring, "wiring"},     {Stage::metadata, "metadata"}, {Stage::assets, "assets"},
    {Stage::questionnaires, "questionnaires"}, {Stage::privacy, "privacy"}, {Stage::deploy, "deploy"},
};

bool auditPathExists(const fs::path& path) {
  std::error_code error;
  return fs::exists(fs::symlink_status(path, error));
}

bool auditIsDirectory(const fs::path& path) {
  std::error_code error;
  return fs::is_directory(path, error);
}

std::vector<fs::path> auditFolderEntries(const fs::path& folder) {
  std::vector<fs::path> entries;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
    entries.push_back(it->path());
  return entries;
}

bool isStoreImageFile(const fs::path& file) {
  const std::string extension = DomainText::asciiLowercased(file.extension().string());
  return extension == ".png" || extension == ".jpg" || extension == ".jpeg";
}

std::string trimmedListingText(const fs::path& file) {
  try {
    return DomainText::trimWhitespaceAndNewlines(SmallFileReader::read(file));
  } catch (const std::exception&) {
    return {};
  }
}

const std::set<IosBootstrapAudit::Category>& wiringCategories() {
  using C = IosBootstrapAudit::Category;
  static const std::set<C> categories = {C::project, C::firebase, C::admob, C::permissions, C::plugins,
                                         C::icons,   C::push,     C::deepLinks, C::review,    C::misc};
  return categories;
}

StageState stageEntry(Stage stage, Status status, std::string detail, std::optional<Stage> blockedBy = std::nullopt) {
  return StageState{stage, status, std::move(detail), blockedBy};
}

std::string waitingOnScaffold() { return TW_L("waiting on the iOS scaffold", "Ship to iOS stage detail"); }

// The first locale folder under ios/fastlane/metadata with a name and a description.
std::optional<std::string> firstCompleteIosLocale(const fs::path& root) {
  std::vector<std::string> names;
  for (const fs::path& entryPath : auditFolderEntries(root / "ios/fastlane/metadata")) names.push_back(entryPath.filename().string());
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    if ((a == "en-US") != (b == "en-US")) return a == "en-US";
    return a < b;
  });
  for (const std::string& name : names) {
    const fs::path folder = root / "ios/fastlane/metadata" / name;
    if (name == "review_information" || !auditIsDirectory(folder)) continue;
    if (!trimmedListingText(folder / "name.txt").empty() && !trimmedListingText(folder / "description.txt").empty())
      return name;
  }
  return std::nullopt;
}

std::string primaryIosLocale(const fs::path& root, const std::optional<std::string>& complete) {
  if (complete) return *complete;
  const std::vector<std::string> android = ProjectReader::metadataLocales(root / "android/fastlane/metadata/android");
  if (android.empty() || std::find(android.begin(), android.end(), "en-US") != android.end()) return "en-US";
  return LocaleMap::ascLocale(android.front());
}

std::optional<std::string> lastUploadNote(const fs::path& root) {
  const ProjectReader::Dictionary ios = ProjectReader::iosProjectState(root);
  const auto notes = ios.find("notes");
  if (notes == ios.end() || notes->second.objectValue() == nullptr) return std::nullopt;
  const JSONValue* lane = notes->second["last_lane"];
  const JSONValue* deployed = notes->second["last_deploy"];
  if (lane == nullptr || lane->stringPointer() == nullptr || !uploadLanes().count(*lane->stringPointer())) return std::nullopt;
  if (deployed == nullptr || deployed->stringPointer() == nullptr || deployed->stringPointer()->empty()) return std::nullopt;
  return *lane->stringPointer() + " @ " + *deployed->stringPointer();
}

std::optional<std::string> nonBlank(const std::optional<std::string>& value) {
  if (!value) return std::nullopt;
  std::string trimmed = DomainText::trimWhitespaceAndNewlines(*value);
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

StageState signingEntry(const fs::path& root, const Inputs& inputs, const std::optional<std::string>& bundleId) {
  using Component = IosSetupReadiness::Component;
  const std::optional<IosAppIdentity> identity = Appfile::parse(root);
  const IosSetupReadiness setup =
      IosSetupReadiness::evaluate(root, inputs.ascKeyAvailable ? Component::ok() : Component::missing());
  if (setup.allOk())
    return stageEntry(Stage::signing, Status::done,
                 TW_L("Appfile · fastlane lanes · ASC key all present", "Ship to iOS stage detail"));

  std::vector<std::string> missing;
  if (!setup.appfile.isOk()) missing.push_back(TW_L("Appfile identity", "Ship to iOS: missing signing piece"));
  const bool pbxprojProblem = !setup.pbxprojTeam.isOk() || !setup.pbxprojBundle.isOk();
  if (pbxprojProblem) missing.push_back(TW_L("pbxproj bundle id / team id", "Ship to iOS: missing signing piece"));
  if (!setup.fastfile.isOk() || !setup.gemfile.isOk())
    missing.push_back(TW_L("fastlane scaffold", "Ship to iOS: missing signing piece"));
  if (!inputs.ascKeyAvailable) missing.push_back(TW_L("ASC API key (.p8)", "Ship to iOS: missing signing piece"));
  std::string missingList;
  for (const std::string& piece : missing) missingList += (missingList.empty() ? "" : " · ") + piece;

  const std::optional<std::string> teamId = identity ? std::optional(identity->teamId) : nonBlank(inputs.prefillTeamId);
  const std::optional<std::string> appleId = identity ? std::optional(identity->appleId) : nonBlank(inputs.prefillAppleId);
  const bool appfileUnusable = identity ? setup.appfile.kind == Component::Kind::invalid
                                        : auditPathExists(root / "ios/fastlane/Appfile");
  if (pbxprojProblem || appfileUnusable) {
    if (const std::optional<std::string> problem = setup.signingProblem()) {
      std::string suffix;
      if (pbxprojProblem)
        suffix = TW_L(" — set the Team / bundle id in Xcode (Runner → Signing & Capabilities)", "Ship to iOS stage detail");
      else if (identity)
        suffix = TW_L(" — fix the Appfile (iOS signing setup) to match the Xcode bundle id", "Ship to iOS stage detail");
      else
        suffix = TW_L(" — ios/fastlane/Appfile is incomplete — rewrite it with Overview → App Store → Signing + "
                      "fastlane → Wire…",
                      "Ship to iOS stage detail");
      return stageEntry(Stage::signing, Status::needsUser, *problem + suffix);
    }
  }
  if (inputs.ascKeyAvailable && teamId && appleId && bundleId)
    return stageEntry(Stage::signing, Status::autoRun,
                 DomainText::fill(TW_L("write Appfile from the saved identity + scaffold fastlane (missing: %@)",
                                       "Ship to iOS stage detail"),
                                  {missingList}));
  return stageEntry(Stage::signing, Status::needsUser,
               DomainText::fill(TW_L("missing: %@ — open iOS signing setup (first-time: Team ID + .p8 key)",
                                     "Ship to iOS stage detail"),
                                {missingList}));
}

StageState ascAppEntry(const StageState& signing, const Inputs& inputs) {
  if (signing.status != Status::done)
    return stageEntry(Stage::ascApp, Status::blocked,
                 TW_L("waiting on signing (needs the Appfile + ASC key)", "Ship to iOS stage detail"), Stage::signing);
  if (!inputs.ascAppExists)
    return stageEntry(Stage::ascApp, Status::autoRun,
                 TW_L("check App Store Connect (registers the bundle id if needed)", "Ship to iOS stage detail"));
  if (*inputs.ascAppExists)
    return stageEntry(Stage::ascApp, Status::done, TW_L("App Store Connect app record exists", "Ship to iOS stage detail"));
  return stageEntry(Stage::ascApp, Status::needsUser,
               TW_L("bundle id is registered — create the app on App Store Connect (Apple's API can't), then Re-check",
                    "Ship to iOS stage detail"));
}

StageState wiringEntry(const std::string& appId, const fs::path& root, Instant now) {
  const IosBootstrapAudit::Result result = IosBootstrapAudit::run(appId, root, now);
  if (!result.canRun)
    return stageEntry(Stage::wiring, Status::needsUser,
                 result.bailReason.value_or(TW_L("audit cannot run", "Ship to iOS: the audit has no reason")));
  std::vector<std::string> titles;
  for (const IosBootstrapAudit::Finding& finding : result.findings) {
    if (!wiringCategories().count(finding.category)) continue;
    if (finding.severity == IosBootstrapAudit::Severity::polish) continue;
    titles.push_back(finding.title);
  }
  if (titles.empty())
    return stageEntry(Stage::wiring, Status::done, TW_L("no blocker/important wiring gaps", "Ship to iOS stage detail"));
  std::string shown;
  for (std::size_t i = 0; i < titles.size() && i < 3; ++i) shown += (i == 0 ? "" : " · ") + titles[i];
  if (titles.size() >= 4) shown += " · …";
  const std::string count = DomainText::decimal(static_cast<long long>(titles.size()));
  const std::string text = titles.size() == 1
                               ? DomainText::fill(TW_L("%@ wiring gap: %@", "Ship to iOS stage detail"), {count, shown})
                               : DomainText::fill(TW_L("%@ wiring gaps: %@", "Ship to iOS stage detail"), {count, shown});
  return stageEntry(Stage::wiring, Status::needsUser, text);
}

StageState metadataEntry(const std::optional<std::string>& complete, const std::string& primary) {
  if (complete)
    return stageEntry(Stage::metadata, Status::done,
                 DomainText::fill(TW_L("%@: name + description present", "Ship to iOS stage detail"), {*complete}));
  return stageEntry(Stage::metadata, Status::skill,
               DomainText::fill(TW_L("generate the App Store listing text via /kel-app-store-description (write-back "
                                     "into %@)",
                                     "Ship to iOS stage detail"),
                                {primary}));
}

bool iosArtPublished(const fs::path& root) {
  bool icon = false;
  for (const fs::path& locale : auditFolderEntries(root / "ios/fastlane/metadata")) {
    std::error_code error;
    if (fs::is_regular_file(locale / "appstore_icon.png", error)) icon = true;
  }
  if (!icon) return false;
  for (const fs::path& locale : auditFolderEntries(root / "ios/fastlane/screenshots")) {
    if (!auditIsDirectory(locale / "iphone69")) continue;
    for (const fs::path& file : auditFolderEntries(locale / "iphone69")) {
      std::error_code error;
      if (fs::is_regular_file(file, error) && isStoreImageFile(file)) return true;
    }
  }
  return false;
}

long long androidSourceCount(const fs::path& root, const std::string& slot) {
  const std::optional<SlotSpec> spec = AssetSlots::spec(Platform::android, slot);
  if (!spec) return 0;
  long long count = 0;
  for (const fs::path& file : auditFolderEntries(root / "store-assets" / spec->sourceDir)) {
    std::error_code error;
    if (fs::is_regular_file(file, error) && isStoreImageFile(file)) ++count;
  }
  return count;
}

StageState assetsEntry(const fs::path& root) {
  if (iosArtPublished(root))
    return stageEntry(Stage::assets, Status::done,
                 TW_L("App Store icon + iPhone screenshots published", "Ship to iOS stage detail"));
  const long long phone = androidSourceCount(root, "phoneScreenshots");
  const long long tablet = androidSourceCount(root, "tenInchScreenshots");
  const long long icon = androidSourceCount(root, "icon");
  if (icon == 0 && phone == 0)
    return stageEntry(Stage::assets, Status::needsUser,
                 TW_L("no Android store-assets to mirror — generate assets first (Assets tab)", "Ship to iOS stage detail"));
  std::string text;
  if (phone == 1 && icon == 0)
    text = TW_L("mirror %@ phone screenshot into the iPhone 6.9\"/iPad 13\" slots", "Ship to iOS stage detail");
  else if (phone == 1)
    text = TW_L("mirror %@ phone screenshot + icon into the iPhone 6.9\"/iPad 13\" slots", "Ship to iOS stage detail");
  else if (icon == 0)
    text = TW_L("mirror %@ phone screenshots into the iPhone 6.9\"/iPad 13\" slots", "Ship to iOS stage detail");
  else
    text = TW_L("mirror %@ phone screenshots + icon into the iPhone 6.9\"/iPad 13\" slots", "Ship to iOS stage detail");
  text = DomainText::fill(text, {DomainText::decimal(phone)});
  if (tablet == 0) text += TW_L(" (no 10\" tablet sources — iPad slots stay empty)", "Ship to iOS stage detail");
  return stageEntry(Stage::assets, Status::autoRun, text);
}

// The questionnaires entry and whether export compliance needs a human declaration.
std::pair<StageState, bool> questionnairesEntry(const fs::path& root) {
  const auto [status, ready] = ProjectReader::questionnaireStatus(root, "ios-answers.json",
                                                                  ProjectReader::iosQuestionnaireKeys(),
                                                                  ProjectReader::iosProjectState(root));
  const ExportCompliance::SubmitComplianceState compliance = ExportCompliance::submitState(root);
  const auto* review = std::get_if<ExportCompliance::NeedsHumanReview>(&compliance);
  const bool answered = status == QuestionnaireStatus::ready || status == QuestionnaireStatus::submitted;
  const std::string readyCount = DomainText::decimal(ready);
  if (answered && review) {
    std::string signals;
    for (std::size_t i = 0; i < review->signals.size() && i < 3; ++i)
      signals += (i == 0 ? "" : ", ") + review->signals[i].name;
    return {stageEntry(Stage::questionnaires, Status::needsUser,
                  DomainText::fill(TW_L("export compliance needs a human declaration (non-exempt crypto: %@)",
                                        "Ship to iOS stage detail"),
                                   {signals})),
            true};
  }
  if (answered)
    return {stageEntry(Stage::questionnaires, Status::done,
                  DomainText::fill(TW_L("%@/4 sections ready — privacy labels are entered on the ASC site (browser skill)",
                                        "Ship to iOS stage detail"),
                                   {readyCount})),
            false};
  return {stageEntry(Stage::questionnaires, Status::skill,
                DomainText::fill(TW_L("fill privacy labels · content rights · age rating · export compliance via "
                                      "/kel-ios-appstore-questionnaires (%@/4 ready)",
                                      "Ship to iOS stage detail"),
                                 {readyCount})),
          review != nullptr};
}

StageState privacyEntry(const fs::path& root, const Inputs& inputs) {
  if (const std::optional<std::string> url = ProjectReader::privacyPolicyUrl(root))
    return stageEntry(Stage::privacy, Status::done, *url);
  return stageEntry(Stage::privacy, Status::needsUser,
               inputs.pagesRepoConfigured
                   ? TW_L("no privacy policy URL — generate & publish from the Metadata tab", "Ship to iOS stage detail")
                   : TW_L("no privacy policy URL — configure the GitHub Pages repo in Settings, or set the URL on the "
                          "Metadata tab",
                          "Ship to iOS stage detail"));
}

StageState deployEntry(const fs::path& root, const Inputs& inputs, const std::vector<StageState>& others,
                       bool exportComplianceOpen) {
  auto statusOf = [&others](Stage stage) -> std::optional<Status> {
    for (const StageState& state : others)
      if (state.stage == stage) return state.status;
    return std::nullopt;
  };
  if (const std::optional<std::string> note = lastUploadNote(root))
    return stageEntry(Stage::deploy, Status::done, DomainText::fill(TW_L("last upload: %@", "Ship to iOS stage detail"), {*note}));
  if (inputs.testflightBuildExists == true)
    return stageEntry(Stage::deploy, Status::done,
                 TW_L("a TestFlight build exists on App Store Connect", "Ship to iOS stage detail"));
  for (Stage gate : {Stage::scaffold, Stage::signing, Stage::ascApp}) {
    if (statusOf(gate) == Status::done) continue;
    return stageEntry(Stage::deploy, Status::blocked,
                 DomainText::fill(TW_L("waiting on %@", "Ship to iOS stage detail"), {toString(gate)}), gate);
  }
  if (exportComplianceOpen)
    return stageEntry(Stage::deploy, Status::blocked,
                 TW_L("export compliance must be declared before a build can upload", "Ship to iOS stage detail"),
                 Stage::questionnaires);
  std::string incomplete;
  for (Stage stage : allStages()) {
    if (stage == Stage::deploy || statusOf(stage) == Status::done) continue;
    incomplete += (incomplete.empty() ? "" : ", ") + std::string(toString(stage));
  }
  if (!incomplete.empty())
    return stageEntry(Stage::deploy, Status::autoRun,
                 DomainText::fill(TW_L("upload a build via fastlane — note: %@ incomplete", "Ship to iOS stage detail"),
                                  {incomplete}));
  return stageEntry(Stage::deploy, Status::autoRun, TW_L("upload a build via fastlane", "Ship to iOS stage detail"));
}

}  // namespace

const std::vector<Stage>& allStages() {
  static const std::vector<Stage> stages = [] {
    std::vector<Stage> list;
    for (const StageRow& row : stageRows) list.push_back(row.stage);
    return list;
  }();
  return stages;
}

std::string_view toString(Stage stage) {
  for (const StageRow& row : stageRows)
    if (row.stage == stage) return row.name;
  return "scaffold";
}

std::optional<Stage> stageFromString(std::string_view raw) {
  for (const StageRow& row : stageRows)
    if (row.name == raw) return row.stage;
  return std::nullopt;
}

std::string_view toString(Status status) {
  switch (status) {
    case Status::done: return "done";
    case Status::autoRun: return "auto";
    case Status::skill: return "skill";
    case Status::needsUser: return "needsUser";
    case Status::blocked: return "blocked";
  }
  return "done";
}

std::string label(Stage stage) {
  switch (stage) {
    case Stage::scaffold: return TW_L("iOS scaffold", "Ship to iOS stage: add the iOS platform folder");
    case Stage::signing: return TW_L("Signing & fastlane", "Ship to iOS stage");
    case Stage::ascApp: return TW_L("App Store Connect app", "Ship to iOS stage: the app record on App Store Connect");
    case Stage::wiring: return TW_L("iOS wiring", "Ship to iOS stage: permissions, Firebase/AdMob iOS, plugins");
    case Stage::metadata: return TW_L("Listing text", "Ship to iOS stage: App Store name and description");
    case Stage::assets: return TW_L("Icon & screenshots", "Ship to iOS stage");
    case Stage::questionnaires: return TW_L("Questionnaires", "Ship to iOS stage");
    case Stage::privacy: return TW_L("Privacy policy", "Ship to iOS stage");
    case Stage::deploy: return TW_L("Build & upload", "Ship to iOS stage: build the IPA and upload it");
  }
  return {};
}

bool Readiness::isComplete() const {
  if (!canRun) return false;
  return std::all_of(stages.begin(), stages.end(), [](const StageState& state) { return state.status == Status::done; });
}

std::optional<StageState> Readiness::state(Stage stage) const {
  for (const StageState& entryState : stages)
    if (entryState.stage == stage) return entryState;
  return std::nullopt;
}

JSONValue Readiness::toJSON() const {
  JSONValue list = JSONValue::array();
  for (const StageState& entryState : stages)
    list.push(JSONValue::object({{"stage", toString(entryState.stage)},
                                 {"status", toString(entryState.status)},
                                 {"detail", entryState.detail},
                                 {"blockedBy", entryState.blockedBy ? JSONValue(toString(*entryState.blockedBy)) : JSONValue()}}));
  return JSONValue::object({{"appId", appId},
                            {"canRun", canRun},
                            {"bailReason", bailReason ? JSONValue(*bailReason) : JSONValue()},
                            {"stages", std::move(list)},
                            {"bundleId", bundleId ? JSONValue(*bundleId) : JSONValue()},
                            {"primaryIosLocale", primaryIosLocale},
                            {"auditedAt", ISODate::string(auditedAt)}});
}

const std::set<std::string>& uploadLanes() {
  static const std::set<std::string> lanes = {"ios_testflight", "ios_app_store"};
  return lanes;
}

Readiness audit(const std::string& appId, const fs::path& root, const Inputs& inputs, Instant now) {
  Readiness readiness;
  readiness.appId = appId;
  readiness.auditedAt = now;
  if (!auditPathExists(root / "pubspec.yaml")) {
    readiness.bailReason = TW_L("not a Flutter app (pubspec.yaml missing)", "Ship to iOS: the audit cannot run");
    return readiness;
  }
  if (!auditPathExists(root / "android")) {
    readiness.bailReason = TW_L("no android/ side — this pipeline ports an Android-shipping app to iOS",
                                "Ship to iOS: the audit cannot run");
    return readiness;
  }
  readiness.canRun = true;
  readiness.bundleId = ProjectReader::pbxprojBundleId(root);
  const std::optional<std::string> completeLocale = firstCompleteIosLocale(root);
  readiness.primaryIosLocale = primaryIosLocale(root, completeLocale);

  std::vector<StageState>& stages = readiness.stages;
  const bool scaffoldMissing = !auditPathExists(root / "ios") || !auditPathExists(root / "ios/Runner");
  stages.push_back(scaffoldMissing
                       ? stageEntry(Stage::scaffold, Status::autoRun,
                               TW_L("add the iOS platform — runs `flutter create --platforms ios`", "Ship to iOS stage detail"))
                       : stageEntry(Stage::scaffold, Status::done, TW_L("ios/ platform folder present", "Ship to iOS stage detail")));
  stages.push_back(scaffoldMissing ? stageEntry(Stage::signing, Status::blocked, waitingOnScaffold(), Stage::scaffold)
                                   : signingEntry(root, inputs, readiness.bundleId));
  stages.push_back(ascAppEntry(stages.back(), inputs));
  bool exportComplianceOpen = false;
  if (scaffoldMissing) {
    for (Stage stage : {Stage::wiring, Stage::metadata, Stage::assets, Stage::questionnaires})
      stages.push_back(stageEntry(stage, Status::blocked, waitingOnScaffold(), Stage::scaffold));
  } else {
    stages.push_back(wiringEntry(appId, root, now));
    stages.push_back(metadataEntry(completeLocale, readiness.primaryIosLocale));
    stages.push_back(assetsEntry(root));
    auto [questionnaires, complianceOpen] = questionnairesEntry(root);
    stages.push_back(std::move(questionnaires));
    exportComplianceOpen = complianceOpen;
  }
  stages.push_back(privacyEntry(root, inputs));
  stages.push_back(deployEntry(root, inputs, stages, exportComplianceOpen));
  return readiness;
}

std::optional<AgeRatingDeclaration> ageRatingAnswers(const OrderedJSON& answers) {
  const OrderedJSON* asc = AnswersIO::valueAtDottedKey(answers, "age_rating.asc");
  if (asc == nullptr || asc->objectPairs() == nullptr) return std::nullopt;
  AgeRatingDeclaration::Members members;
  for (const auto& [key, value] : *asc->objectPairs()) members.emplace_back(key, value.jsonValue());
  return AgeRatingDeclaration::readStored(std::optional(std::move(members)));
}

std::vector<std::string> ageRatingMismatches(const OrderedJSON& answers, const AgeRatingDeclaration& declaration) {
  std::vector<std::string> keys;
  const OrderedJSON* given = AnswersIO::valueAtDottedKey(answers, "age_rating");
  if (given == nullptr || given->objectPairs() == nullptr) return keys;
  const OrderedJSON converted = IosAnswersImporter::ageRatingSection(declaration, {});
  if (converted.objectPairs() == nullptr) return keys;
  for (const auto& [key, declared] : *converted.objectPairs()) {
    if (key == "asc" || key == "expected_rating" || key == "_source") continue;
    const OrderedJSON* answer = given->value(key);
    if (answer == nullptr) continue;
    const std::string* answerText = answer->stringValue();
    const std::string* declaredText = declared.stringValue();
    if (answerText && declaredText &&
        IosAnswersImporter::frequencyLevel(*answerText) == IosAnswersImporter::frequencyLevel(*declaredText))
      continue;
    const std::optional<bool> answerFlag = answer->boolValue();
    const std::optional<bool> declaredFlag = declared.boolValue();
    if (answerFlag && declaredFlag && *answerFlag == *declaredFlag) continue;
    keys.push_back(key);
  }
  return keys;
}

}  // namespace tw::IosShipAudit
