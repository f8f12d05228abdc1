#include "TWDomain/DeployChecks/ReleaseReadiness.hpp"

#include <algorithm>
#include <charconv>

#include "TWCore/Localization.hpp"
#include "TWIntegrations/AppStoreConnect/IosStoreState.hpp"
#include "TWIntegrations/GooglePlay/PlayState.hpp"

namespace tw {

namespace {

constexpr const char* playConsoleURL = "https://play.google.com/console/";

JSONValue issuesJSON(const std::vector<ASCBuildUpload::Issue>& issues) {
  JSONValue list = JSONValue::array();
  for (const auto& issue : issues) {
    JSONValue item = JSONValue::object({{"message", issue.message}});
    item.set("code", issue.code ? JSONValue(*issue.code) : JSONValue());
    list.push(std::move(item));
  }
  return list;
}

JSONValue textsJSON(const std::vector<std::string>& texts) {
  JSONValue list = JSONValue::array();
  for (const auto& text : texts) list.push(text);
  return list;
}

ReleaseReadiness initial(const std::string& platform, const std::string& version, const std::string& build,
                         std::optional<Instant> fetchedAt) {
  ReleaseReadiness readiness;
  readiness.platform = platform;
  readiness.version = version;
  readiness.buildNumber = build;
  readiness.fetchedAt = fetchedAt;
  if (platform == "android") readiness.browserHandoff = ReleaseReadiness::playConsoleSteps();
  return readiness;
}

bool isOneOf(const std::string& value, std::initializer_list<const char*> options) {
  return std::any_of(options.begin(), options.end(), [&](const char* option) { return value == option; });
}

// The App Store version row; true when it decided the readiness (return at once).
bool decideByVersionState(ReleaseReadiness& r, const std::string& state, std::optional<std::string>& rejectionNote) {
  const std::string& v = r.version;
  if (isOneOf(state, {"WAITING_FOR_REVIEW", "IN_REVIEW"})) {
    r.phase = "in_review";
    r.nextActions = {localized("Wait for App Review; refresh release_status for the verdict.")};
  } else if (state == "READY_FOR_REVIEW") {
    r.phase = "review_submission_pending";
    r.blockers = {localized("App Store version ") + v +
                  localized(" is READY_FOR_REVIEW: it sits in an unsubmitted review submission, which deliver cannot complete.")};
    r.nextActions = {localized("Submit the pending review submission in App Store Connect, or remove the version from it and rerun release_submit.")};
  } else if (state == "WAITING_FOR_EXPORT_COMPLIANCE") {
    r.phase = "export_compliance_required";
    r.blockers = {localized("Apple is holding version ") + v + localized(" for an export compliance answer.")};
    r.nextActions = {localized("Answer export compliance for the build in App Store Connect, or declare ITSAppUsesNonExemptEncryption and upload a new build.")};
  } else if (state == "PENDING_CONTRACT") {
    r.phase = "pending_contract";
    r.blockers = {localized("Apple is holding version ") + v + localized(" until an agreement is accepted.")};
    r.nextActions = {localized("Accept the pending agreement under Business → Agreements in App Store Connect.")};
  } else if (state == "PENDING_DEVELOPER_RELEASE") {
    r.phase = "approved_pending_release";
    r.nextActions = {localized("Release the approved version in ASC.")};
  } else if (isOneOf(state, {"ACCEPTED", "PENDING_APPLE_RELEASE", "PROCESSING_FOR_APP_STORE", "PROCESSING_FOR_DISTRIBUTION"})) {
    r.phase = "approved_releasing";
    r.nextActions = {localized("Apple approved this version and is releasing it; refresh release_status to confirm availability.")};
  } else if (isOneOf(state, {"READY_FOR_SALE", "READY_FOR_DISTRIBUTION"})) {
    r.phase = "live";
    r.publicAvailability = "live";
  } else if (state == "PREORDER_READY_FOR_SALE") {
    r.phase = "preorder";
    r.publicAvailability = "preorder";
  } else if (state == "REPLACED_WITH_NEW_VERSION") {
    r.phase = "superseded";
    r.blockers = {localized("App Store version ") + v + localized(" was replaced by a newer version; target the current one.")};
  } else if (isOneOf(state, {"REMOVED_FROM_SALE", "DEVELOPER_REMOVED_FROM_SALE"})) {
    r.phase = "removed";
    r.publicAvailability = "removed";
    r.blockers = {localized("App Store version ") + v + localized(" is ") + state + "."};
  } else {
    if (isOneOf(state, {"DEVELOPER_REJECTED", "REJECTED", "METADATA_REJECTED", "INVALID_BINARY"})) {
      rejectionNote = localized("App Store version ") + v + localized(" is ") + state +
                      localized("; submitting sends this exact build for review again — upload a new build first when the rejection needs code changes.");
    }
    return false;
  }
  return true;
}

}  // namespace

const std::vector<ReleaseReadiness::BrowserStep>& ReleaseReadiness::playConsoleSteps() {
  static const std::vector<BrowserStep> steps = [] {
    const std::string reason = localized("No supported publishing API for this Console step.");
    return std::vector<BrowserStep>{
        {"app_setup", playConsoleURL, localized("Select the app by package ID; create its Console record if absent."),
         localized("The selected package matches the requested app."), reason},
        {"declarations", playConsoleURL,
         localized("Open App content and complete outstanding declarations using saved questionnaire answers."),
         localized("Required declarations show completed; inspect the saved answers before attesting."), reason},
        {"countries", playConsoleURL, localized("Open the target track and verify intended countries and availability."),
         localized("The intended countries are enabled."), reason},
        {"submit", playConsoleURL,
         localized("Open Publishing overview, inspect the change list and send changes for review."),
         localized("Publishing overview confirms changes are in review."), reason},
    };
  }();
  return steps;
}

const std::set<std::string>& ReleaseReadiness::submittedPhases() {
  static const std::set<std::string> phases{"submission_sent_unverified", "in_review", "approved_pending_release",
                                            "approved_releasing", "live", "preorder"};
  return phases;
}

JSONValue ReleaseReadiness::toJSON() const {
  JSONValue steps = JSONValue::array();
  for (const BrowserStep& step : browserHandoff) {
    steps.push(JSONValue::object(
        {{"id", step.id}, {"url", step.url}, {"action", step.action}, {"verify", step.verify}, {"reason", step.reason}}));
  }
  JSONValue json = JSONValue::object({{"phase", phase},
                                      {"platform", platform},
                                      {"version", version},
                                      {"buildNumber", buildNumber},
                                      {"blockers", textsJSON(blockers)},
                                      {"nextActions", textsJSON(nextActions)},
                                      {"publicAvailability", publicAvailability},
                                      {"reviewStatus", reviewStatus},
                                      {"reviewStatusScope", reviewStatusScope},
                                      {"processingErrors", issuesJSON(processingErrors)},
                                      {"processingWarnings", issuesJSON(processingWarnings)},
                                      {"browserHandoff", std::move(steps)}});
  if (fetchedAt) json.set("fetchedAt", ISODate::plain(*fetchedAt));
  if (buildID) json.set("buildID", *buildID);
  if (track) json.set("track", *track);
  return json;
}

ReleaseReadiness ReleaseReadiness::forIos(const std::optional<IosStoreState>& state, const std::string& version,
                                          const std::string& build) {
  ReleaseReadiness r = initial("ios", version, build, state ? state->fetchedAt : std::nullopt);
  if (!state || state->error || !state->ascApiKeyAvailable || !state->fetchedAt) {
    r.blockers = {state && state->error ? *state->error
                                        : localized("Store state unavailable; refresh with valid ASC credentials.")};
    return r;
  }

  std::optional<std::string> rejectionNote;
  for (const AppStoreVersion& candidate : state->appStoreVersions) {
    if (candidate.versionString != version) continue;
    r.reviewStatus = candidate.appStoreState.value_or("unknown");
    if (decideByVersionState(r, r.reviewStatus, rejectionNote)) return r;
    break;
  }

  const ASCBuildUpload* upload = nullptr;
  if (state->buildUploads) {
    for (const ASCBuildUpload& record : *state->buildUploads) {
      if (record.version == version && record.buildNumber == build &&
          (!record.platform || *record.platform == "IOS") && record.state != "AWAITING_UPLOAD") {
        upload = &record;
        break;
      }
    }
  }
  if (upload) r.processingWarnings = upload->warnings;

  const TestFlightBuild* testflight = nullptr;
  for (const TestFlightBuild& candidate : state->testflightBuilds) {
    if (candidate.marketingVersion && candidate.buildNumber && *candidate.marketingVersion == version &&
        *candidate.buildNumber == build) {
      testflight = &candidate;
      break;
    }
  }

  if (testflight) {
    r.buildID = testflight->buildId;
    const std::string processing = testflight->processingState.value_or("");
    if (processing == "VALID") {
      r.phase = "valid";
      if (rejectionNote) r.nextActions.push_back(*rejectionNote);
      r.nextActions.push_back(localized("Submit this build for review; ASC may report remaining listing/declaration requirements."));
      return r;
    }
    if (processing == "FAILED" || processing == "INVALID") {
      r.phase = "processing_failed";
      r.blockers = {localized("Apple rejected processing for this build.")};
    } else {
      r.phase = "processing";
      r.nextActions = {localized("Wait for Apple processing and refresh release_status.")};
    }
  } else if (upload) {
    if (upload->hasFailed()) {
      r.phase = "processing_failed";
      r.blockers = {localized("Apple rejected the upload before it became a TestFlight build.")};
    } else {
      r.phase = "processing";
      r.nextActions = {localized("Wait for a VALID TestFlight build.")};
    }
  } else {
    r.phase = "upload_required";
    r.nextActions = {localized("Upload this version/build with deploy_start; then resume release_submit.")};
    const bool numberWithoutVersion =
        std::any_of(state->testflightBuilds.begin(), state->testflightBuilds.end(), [&](const TestFlightBuild& b) {
          return b.buildNumber == build && !b.marketingVersion;
        });
    if (!state->buildUploads) {
      r.phase = "unknown";
      r.blockers = {localized("Upload history unavailable: ") +
                    state->buildUploadsError.value_or(
                        localized("Refresh the legacy cache before deciding whether to upload again."))};
    } else if (numberWithoutVersion) {
      r.phase = "unknown";
      r.blockers = {localized("A build with this number exists, but its marketing version is unavailable. Refresh before uploading again.")};
    }
  }
  if (upload) r.processingErrors = upload->errors;
  return r;
}

ReleaseReadiness ReleaseReadiness::forAndroid(const std::optional<PlayState>& state, const std::string& version,
                                              const std::string& build, const std::string& track) {
  ReleaseReadiness r = initial("android", version, build, state ? state->fetchedAt : std::nullopt);
  if (!state || state->error || !state->serviceAccountAvailable || !state->fetchedAt) {
    r.blockers = {state && state->error ? *state->error
                                        : localized("Store state unavailable; refresh with valid Play credentials.")};
    return r;
  }

  std::int64_t code = 0;
  {
    std::string_view text = build;
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), code);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
      r.blockers = {localized("buildNumber must be the Play version code (an integer).")};
      return r;
    }
  }

  std::vector<std::string> order{track};
  for (const char* name : {"production", "beta", "alpha", "internal"})
    if (track != name) order.emplace_back(name);
  auto rank = [&](const std::string& name) {
    auto found = std::find(order.begin(), order.end(), name);
    return static_cast<std::size_t>(found - order.begin());
  };
  std::vector<TrackInfo> tracks = state->tracks;
  std::stable_sort(tracks.begin(), tracks.end(),
                   [&](const TrackInfo& a, const TrackInfo& b) { return rank(a.track) < rank(b.track); });

  for (const TrackInfo& candidate : tracks) {
    for (const ReleaseInfo& release : candidate.releases) {
      if (std::find(release.versionCodes.begin(), release.versionCodes.end(), code) == release.versionCodes.end())
        continue;
      r.track = candidate.track;
      if (candidate.track == track) {
        const std::string status = release.status.value_or("");
        if (status == "draft") r.phase = "uploaded_draft";
        else if (status == "completed" || status == "inProgress") r.phase = "rollout_configured";
        else if (status == "halted") {
          r.phase = "halted";
          r.blockers = {localized("The requested rollout is halted.")};
        }
        r.nextActions = {localized("Verify declarations and review/publication state in Play Console. Track status does not prove public availability.")};
      } else {
        r.phase = "uploaded_other_track";
        r.nextActions = {localized("Version code ") + std::to_string(code) + localized(" is on the ") + candidate.track +
                         localized(" track (") + release.status.value_or(localized("unknown status")) +
                         localized("), not on ") + track + localized(". Promote it in Play Console or deploy_start the ") +
                         track + localized(" lane.")};
      }
      return r;
    }
  }
  r.phase = "upload_required";
  r.nextActions = {localized("Use deploy_plan/deploy_start to upload this build to ") + track + "."};
  return r;
}

}  // namespace tw
