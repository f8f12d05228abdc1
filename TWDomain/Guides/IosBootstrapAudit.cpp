#include "TWDomain/Guides/IosBootstrapAudit.hpp"

#include <algorithm>

#include "TWCore/BoundedFileRead.hpp"
#include "TWCore/ISODate.hpp"
#include "TWCore/JSONValue.hpp"
#include "TWCore/Localization.hpp"
#include "TWDomain/Guides/IosAuditSupport.hpp"
#include "TWDomain/ProjectReader.hpp"
#include "TWDomain/ProjectText.hpp"
#include "TWDomain/YAMLDecoder.hpp"

namespace tw {

namespace IosBootstrapSkillMap {

const std::vector<std::string>& skillOrder() {
  static const std::vector<std::string> order{
      "/kel-flutter-ios-signing",        "/kel-firebase-analytics",    "/kel-flutter-admob-ios",
      "/kel-ios-appstore-questionnaires", "/kel-flutter-privacy-policy", "/kel-app-store-description",
      "/kel-app-store-assets"};
  return order;
}

const std::map<std::string, std::string>& toolBySkill() {
  static const std::map<std::string, std::string> tools{
      {"/kel-flutter-ios-signing", "setup_ios_signing"},
      {"/kel-firebase-analytics", "setup_firebase"},
      {"/kel-flutter-admob-ios", "setup_admob_ios"},
      {"/kel-ios-appstore-questionnaires", "fill_all_questionnaires_ios"},
      {"/kel-flutter-privacy-policy", "privacy_policy"},
      {"/kel-app-store-description", "ios_metadata_all"}};
  return tools;
}

}  // namespace IosBootstrapSkillMap

namespace IosBootstrapAudit {

namespace {

constexpr std::pair<Category, std::string_view> kCategoryNames[] = {
    {Category::project, "project"},         {Category::firebase, "firebase"},   {Category::admob, "admob"},
    {Category::signing, "signing"},         {Category::permissions, "permissions"}, {Category::plugins, "plugins"},
    {Category::icons, "icons"},             {Category::push, "push"},           {Category::deepLinks, "deep_links"},
    {Category::questionnaires, "questionnaires"}, {Category::metadata, "metadata"}, {Category::screenshots, "screenshots"},
    {Category::privacy, "privacy"},         {Category::review, "review"},       {Category::misc, "misc"}};

Result bailed(const std::string& appId, const char* reason, std::chrono::system_clock::time_point now) {
  Result result;
  result.appId = appId;
  result.bailReason = localized(reason);
  result.auditedAt = now;
  return result;
}

bool counts(const Finding& finding) { return finding.severity != Severity::polish; }

JSONValue optionalJSON(const std::optional<std::string>& text) { return text ? JSONValue(*text) : JSONValue(); }

}  // namespace

std::string_view toString(Category category) {
  for (const auto& [known, name] : kCategoryNames)
    if (known == category) return name;
  return "misc";
}

std::optional<Category> categoryFromString(std::string_view raw) {
  for (const auto& [known, name] : kCategoryNames)
    if (name == raw) return known;
  return std::nullopt;
}

std::string_view toString(Severity severity) {
  switch (severity) {
    case Severity::blocker: return "blocker";
    case Severity::important: return "important";
    case Severity::polish: return "polish";
  }
  return "polish";
}

std::optional<JSONValue> readPubspec(const Path& project) {
  const std::optional<std::string> text = ProjectText::readText(project / "pubspec.yaml");
  if (!text) return std::nullopt;
  try {
    std::optional<JSONValue> document = YAMLDecoder::decode(*text);
    if (!document || !document->objectValue()) return std::nullopt;
    return document;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

Result run(const std::string& appId, const Path& project, std::chrono::system_clock::time_point now) {
  std::error_code error;
  if (!fs::exists(project / "pubspec.yaml", error) || fs::is_directory(project / "pubspec.yaml", error))
    return bailed(appId, "Not a Flutter project root \u2014 pubspec.yaml is missing.", now);
  if (!fs::is_directory(project / "android", error))
    return bailed(appId,
                  "No Android side to compare against. This audit is for Flutter projects already shipping on "
                  "Android. For greenfield setup, use /kel-flutter-init.",
                  now);
  if (!fs::is_directory(project / "ios", error))
    return bailed(appId,
                  "iOS folder is missing. Run `flutter create --platforms=ios .` at the project root, then re-run "
                  "this audit.",
                  now);

  const std::optional<JSONValue> pubspec = readPubspec(project);
  std::set<std::string> dependencies;
  if (const JSONValue* deps = pubspec ? (*pubspec)["dependencies"] : nullptr; deps && deps->objectValue())
    for (const auto& [name, value] : *deps->objectValue()) dependencies.insert(name);
  Result result;
  result.appId = appId;
  if (const JSONValue* name = pubspec ? (*pubspec)["name"] : nullptr; name && name->stringPointer() && !name->stringPointer()->empty())
    result.appName = *name->stringPointer();
  result.bundleId = ProjectReader::pbxprojBundleId(project);
  result.canRun = true;
  result.auditedAt = now;

  const auto add = [&result](Findings more) {
    result.findings.insert(result.findings.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
  };
  const auto depends = [&dependencies](const char* name) { return dependencies.count(name) > 0; };
  add(checkProject(project, result.bundleId));
  const std::set<std::string>& firebase = ProjectReader::firebasePackages();
  if (std::any_of(firebase.begin(), firebase.end(), [&](const std::string& plugin) { return dependencies.count(plugin); }))
    add(checkFirebase(project, result.bundleId));
  if (depends("google_mobile_ads")) add(checkAdmob(project));
  add(checkSigning(project, result.bundleId));
  add(checkPermissions(project));
  add(checkPlugins(project, dependencies));
  add(checkIcons(project, pubspec));
  if (depends("firebase_messaging")) add(checkPush(project));
  add(checkDeepLinks(project));
  add(checkQuestionnaires(project));
  add(checkMetadata(project));
  add(checkScreenshots(project));
  add(checkPrivacy(project));
  if (depends("in_app_review")) add(checkReview(project));

  result.recommendedSkills = collectRecommendedSkills(result.findings, dependencies, project);
  result.manualEdits = collectManualEdits(result.findings);
  result.fullyWired = std::none_of(result.findings.begin(), result.findings.end(), counts);
  return result;
}

std::vector<std::string> collectRecommendedSkills(const Findings& findings, const std::set<std::string>& dependencies,
                                                  const Path& project) {
  std::set<std::string> kept;
  for (const Finding& finding : findings)
    if (counts(finding) && finding.fixSkill) kept.insert(*finding.fixSkill);
  std::vector<std::string> skills;
  for (const std::string& skill : IosBootstrapSkillMap::skillOrder())
    if (kept.count(skill)) skills.push_back(skill);
  auto admob = std::find(skills.begin(), skills.end(), "/kel-flutter-admob-ios");
  if (admob != skills.end() && dependencies.count("google_mobile_ads")) {
    const std::set<std::string> formats = detectAdFormats(project / "lib");  // a set: ascending
    if (!formats.empty()) {
      std::string needs;
      for (const std::string& format : formats) needs += (needs.empty() ? "" : ", ") + format + " 1";
      *admob = "/kel-flutter-admob-ios \u2014 " + localized("needs: ") + needs;
    }
  }
  return skills;
}

std::string editTarget(const std::string& evidence) {
  const std::string first = evidence.substr(0, evidence.find(':'));
  const std::size_t start = first.find_first_not_of(" \t");
  if (start == std::string::npos) return evidence;
  return first.substr(start, first.find_last_not_of(" \t") - start + 1);
}

std::vector<std::string> collectManualEdits(const Findings& findings) {
  std::vector<std::string> lines;
  for (const Finding& finding : findings) {
    if (!counts(finding) || finding.fixSkill || !finding.fixManual) continue;
    std::string line = editTarget(finding.evidence) + ": " + finding.title;
    if (std::find(lines.begin(), lines.end(), line) == lines.end()) lines.push_back(std::move(line));
  }
  return lines;
}

JSONValue Result::toJSON() const {
  JSONValue list = JSONValue::array();
  for (const Finding& finding : findings)
    list.push(JSONValue::object({{"category", std::string(toString(finding.category))},
                                 {"severity", std::string(toString(finding.severity))},
                                 {"title", finding.title},
                                 {"evidence", finding.evidence},
                                 {"fixSkill", optionalJSON(finding.fixSkill)},
                                 {"fixManual", optionalJSON(finding.fixManual)}}));
  JSONValue skills = JSONValue::array();
  for (const std::string& skill : recommendedSkills) skills.push(skill);
  JSONValue edits = JSONValue::array();
  for (const std::string& edit : manualEdits) edits.push(edit);
  return JSONValue::object({{"appId", appId},
                            {"appName", optionalJSON(appName)},
                            {"bundleId", optionalJSON(bundleId)},
                            {"canRun", canRun},
                            {"bailReason", optionalJSON(bailReason)},
                            {"findings", std::move(list)},
                            {"recommendedSkills", std::move(skills)},
                            {"manualEdits", std::move(edits)},
                            {"fullyWired", fullyWired},
                            {"auditedAt", ISODate::string(auditedAt)}});
}

}  // namespace IosBootstrapAudit

}  // namespace tw
