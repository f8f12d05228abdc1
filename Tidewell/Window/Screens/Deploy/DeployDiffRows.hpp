#pragma once
// What a deploy about to start changes, one row per effect: the pubspec version, the iOS build
// identity, the rebuilt artefact, the Play track and version code, the listing and the App Store
// Connect upload. A pure function of the plan and the sheet's choices, rebuilt on every change.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "TWDomain/Deploy/DeployLane.hpp"
#include "TWDomain/Deploy/DeployPlanner.hpp"

namespace tw {

struct DeployDiffRow {
  // The Play version code's placeholder stands where its row will be while the context loads.
  enum class Kind { row, playVersionCodePlaceholder };
  Kind kind = Kind::row;
  std::string mark;     // "+" added, "~" changed, "=" left as it is
  std::string subject;
  std::string detail;
  bool loading = false;          // the detail waits for the planner context
  bool monospacedSubject = false;  // a path
  bool operator==(const DeployDiffRow&) const = default;
};

struct DeployDiffInput {
  Platform platform = Platform::android;
  std::string laneId;
  bool laneBuilds = false;  // the lane builds an AAB or IPA
  bool bump = false;
  // The plan of the sheet's choices: absent until the planner context has loaded.
  const DeployPlanner::Plan* plan = nullptr;
  std::optional<std::int64_t> playLiveVersionCode;
  // The fine-grained selection's summary; absent when none was made.
  std::optional<std::string> selectionSummary;
  bool uploadMetadata = true;
  bool uploadScreenshots = true;
};

std::vector<DeployDiffRow> deployDiffRows(const DeployDiffInput& input);
// What an iOS lane sends to App Store Connect; empty for a lane that sends nothing named.
std::string iosUploadSummary(const std::string& laneId, bool uploadMetadata, bool uploadScreenshots);

}  // namespace tw
