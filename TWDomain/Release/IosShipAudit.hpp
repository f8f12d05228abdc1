#pragma once
// The read-only judge of the Ship-to-iOS pipeline: for one Android-shipping Flutter project it
// decides, stage by stage, whether the stage is done, can run unattended, needs a skill hand-off,
// needs the user, or waits for an earlier stage. It writes nothing and never fails.
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "TWCore/ISODate.hpp"
#include "TWCore/JSONValue.hpp"

namespace tw {

class OrderedJSON;
struct AgeRatingDeclaration;

namespace IosShipAudit {

enum class Stage { scaffold, signing, ascApp, wiring, metadata, assets, questionnaires, privacy, deploy };
enum class Status { done, autoRun, skill, needsUser, blocked };

// The nine stages in pipeline order.
const std::vector<Stage>& allStages();
std::string_view toString(Stage stage);
std::optional<Stage> stageFromString(std::string_view raw);
// "done", "auto", "skill", "needsUser", "blocked".
std::string_view toString(Status status);
// The stage's localised title.
std::string label(Stage stage);

struct StageState {
  Stage stage = Stage::scaffold;
  Status status = Status::done;
  std::string detail;
  std::optional<Stage> blockedBy;  // set on every blocked entry, on no other
  bool operator==(const StageState&) const = default;
};

// The facts the audit cannot read from the project folder.
struct Inputs {
  bool ascKeyAvailable = false;
  std::optional<bool> ascAppExists;
  std::optional<bool> testflightBuildExists;
  bool pagesRepoConfigured = false;
  std::optional<std::string> prefillTeamId;
  std::optional<std::string> prefillAppleId;
  bool operator==(const Inputs&) const = default;
};

struct Readiness {
  std::string appId;
  bool canRun = false;
  std::optional<std::string> bailReason;
  std::vector<StageState> stages;
  std::optional<std::string> bundleId;
  std::string primaryIosLocale = "en-US";
  Instant auditedAt{};
  bool operator==(const Readiness&) const = default;

  // Can run and every entry is done.
  bool isComplete() const;
  // The first entry of the stage.
  std::optional<StageState> state(Stage stage) const;
  // Field names as keys, stages and statuses by raw value, absent values as null.
  JSONValue toJSON() const;
};

// "ios_testflight" and "ios_app_store".
const std::set<std::string>& uploadLanes();

Readiness audit(const std::string& appId, const std::filesystem::path& projectRoot, const Inputs& inputs, Instant now);

// The App Store age-rating declaration stored under "age_rating.asc", or none.
std::optional<AgeRatingDeclaration> ageRatingAnswers(const OrderedJSON& answers);
// The answer keys under "age_rating" that disagree with the declaration, in the declaration's order.
std::vector<std::string> ageRatingMismatches(const OrderedJSON& answers, const AgeRatingDeclaration& declaration);

}  // namespace IosShipAudit
}  // namespace tw
