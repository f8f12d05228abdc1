#pragma once
// What a Flutter app that ships on Android still lacks on iOS before it can go to the App Store:
// each gap with its category, severity and one remedy (a fix skill or a manual edit).
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tw {

class JSONValue;

namespace IosBootstrapAudit {

enum class Category {
  project, firebase, admob, signing, permissions, plugins, icons, push, deepLinks, questionnaires, metadata,
  screenshots, privacy, review, misc
};
enum class Severity { blocker, important, polish };

std::string_view toString(Category category);
std::optional<Category> categoryFromString(std::string_view raw);
std::string_view toString(Severity severity);

struct Finding {
  Category category = Category::misc;
  Severity severity = Severity::polish;
  std::string title;
  std::string evidence;
  std::optional<std::string> fixSkill;
  std::optional<std::string> fixManual;
  bool operator==(const Finding&) const = default;
};

struct Result {
  std::string appId;
  std::optional<std::string> appName;
  std::optional<std::string> bundleId;
  bool canRun = false;
  std::optional<std::string> bailReason;
  std::vector<Finding> findings;
  std::vector<std::string> recommendedSkills;
  std::vector<std::string> manualEdits;
  bool fullyWired = false;
  std::chrono::system_clock::time_point auditedAt{};
  bool operator==(const Result&) const = default;
  JSONValue toJSON() const;
};

using Findings = std::vector<Finding>;
using Path = std::filesystem::path;

Result run(const std::string& appId, const Path& project, std::chrono::system_clock::time_point now);
std::optional<JSONValue> readPubspec(const Path& project);
std::vector<std::string> collectRecommendedSkills(const Findings& findings, const std::set<std::string>& dependencies,
                                                  const Path& project);
std::vector<std::string> collectManualEdits(const Findings& findings);
std::string editTarget(const std::string& evidence);

Findings checkProject(const Path& project, const std::optional<std::string>& bundleId);
Findings checkFirebase(const Path& project, const std::optional<std::string>& bundleId);
Findings checkAdmob(const Path& project);
Findings checkSigning(const Path& project, const std::optional<std::string>& bundleId);
std::set<std::string> detectAdFormats(const Path& folder);
Findings checkPermissions(const Path& project);
Findings checkPlugins(const Path& project, const std::set<std::string>& dependencies);
Findings checkIcons(const Path& project, const std::optional<JSONValue>& pubspec);
Findings checkPush(const Path& project);
Findings checkDeepLinks(const Path& project);
Findings checkQuestionnaires(const Path& project);
Findings checkMetadata(const Path& project);
Findings checkScreenshots(const Path& project);
Findings checkPrivacy(const Path& project);
Findings checkReview(const Path& project);

}  // namespace IosBootstrapAudit

namespace IosBootstrapSkillMap {
const std::vector<std::string>& skillOrder();
const std::map<std::string, std::string>& toolBySkill();
}  // namespace IosBootstrapSkillMap

}  // namespace tw
