#include "TWDomain/Deploy/DeployReceipt.hpp"

#include "TWDomain/Deploy/DeployLane.hpp"

namespace tw::DeployReceipt {

namespace {

bool summaryFlag(const std::optional<JSONValue>& summary, const char* key) {
  const JSONValue* value = (*summary)[key];
  return value && value->boolValue() == std::optional<bool>(true);
}

bool flagSetToOne(const std::map<std::string, std::string>& flags, const char* name) {
  const auto found = flags.find(name);
  return found != flags.end() && found->second == "1";
}

JSONValue::Array completedCategories(const std::string& laneId, const std::optional<UploadSelection>& selection,
                                     const std::optional<JSONValue>& summary,
                                     const std::map<std::string, std::string>& flags) {
  JSONValue::Array categories;
  const std::optional<DeployLane> lane = DeployLane::lane(laneId);
  if (!lane) return categories;
  const bool ios = laneId.starts_with("ios_");
  if (lane->aabAvailable && (ios || !selection || selection->aab)) categories.push_back("binary");
  if (!lane->takesSelection()) return categories;
  if (ios) {
    if (!summary) return categories;
    if (summaryFlag(summary, "iosMetadata")) categories.push_back("metadata");
    if (summaryFlag(summary, "iosScreenshots")) categories.push_back("screenshots");
  } else {
    if (!flagSetToOne(flags, "TOVRIK_SKIP_UPLOAD_METADATA")) categories.push_back("metadata");
    if (!flagSetToOne(flags, "TOVRIK_SKIP_UPLOAD_SCREENSHOTS")) categories.push_back("screenshots");
  }
  return categories;
}

}  // namespace

JSONValue uploadReceipt(const std::string& lane, bool succeeded, const std::optional<UploadSelection>& selection,
                        const std::optional<JSONValue>& stagingSummary,
                        const std::map<std::string, std::string>& stagingFlags) {
  JSONValue::Array categories = completedCategories(lane, selection, stagingSummary, stagingFlags);
  return JSONValue::object(
      {{"requested", selection ? selection->toJSON() : JSONValue()},
       {"staged", stagingSummary ? *stagingSummary : JSONValue()},
       {"uploadedFileCounts", JSONValue()},
       {"remoteContentsVerified", false},
       {"completedCategories", succeeded ? JSONValue(std::move(categories)) : JSONValue()},
       {"verification", succeeded ? "fastlane_exit_success; remote contents not verified" : "unknown; upload may be partial"},
       {"submissionOnly", lane == "ios_promote_to_production"}});
}

std::string status(const std::string& lane, bool succeeded, const std::optional<std::string>& releaseStatus) {
  if (!succeeded) return "failed";
  if (lane == "ios_promote_to_production") return "submission_sent_unverified";
  if (lane == "ios_testflight" || lane == "ios_app_store") return "uploaded_processing_unverified";
  if (lane == "ios_metadata_only" || lane == "metadata_only") return "listing_uploaded";
  if (releaseStatus == "draft") return "uploaded_draft";
  return "uploaded_rollout_unverified";
}

}  // namespace tw::DeployReceipt
