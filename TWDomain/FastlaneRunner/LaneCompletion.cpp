// The end of every lane run: status, the app's notes, the job record, the clean-up of the staged
// upload, the release of the deploy lock, the failure hints, the notification and `done`.
#include <charconv>
#include <thread>

#include "TWCore/AtomicFile.hpp"
#include "TWCore/Brand.hpp"
#include "TWCore/ISODate.hpp"
#include "TWCore/TWLog.hpp"
#include "TWDomain/Deploy/DeployLane.hpp"
#include "TWDomain/Deploy/DeployReceipt.hpp"
#include "TWDomain/FastlaneRunner/DeployCtx.hpp"
#include "TWDomain/FastlaneRunner/FastlaneRunner.hpp"
#include "TWDomain/FastlaneRunner/LaneEnvironment.hpp"
#include "TWDomain/ProjectReader.hpp"
#include "TWExecution/JobManager.hpp"
#include "TWExecution/LockManager.hpp"
#include "TWCore/TextTrim.hpp"

#include <spdlog/spdlog.h>

namespace tw {

namespace fs = std::filesystem;

namespace {

template <class T>
JSONValue orNull(const std::optional<T>& value) {
  return value ? JSONValue(*value) : JSONValue();
}

JSONValue::Object& objectAt(JSONValue::Object& parent, const std::string& key) {
  JSONValue& value = parent[key];
  if (!value.objectValue()) value = JSONValue::object();
  return *value.mutableObject();
}

std::string firstCharacters(const std::string& text, std::size_t count) {
  return std::string(leadingCodePoints(text, count));
}

std::string pkgOrThisApp(const std::optional<std::string>& pkg) { return pkg ? *pkg : std::string("this app"); }

}  // namespace

void FastlaneRunner::complete(DeployCtx& ctx, const LaneRun& run, std::chrono::system_clock::time_point startedAt) {
  if (!ctx.cancelled && !ctx.errorMessage && ctx.exitCode == 0) waitForIosProcessing(ctx, run);
  forget(run.jobId);
  ctx.closeLog();
  const auto finishedAt = std::chrono::system_clock::now();
  const std::string status = ctx.cancelled ? "cancelled"
                             : !ctx.exitCode ? "failed"
                             : *ctx.exitCode == 0 ? "succeeded"
                                                  : "failed";
  if (status == "succeeded") {
    writeNotes(ctx, run);
    if (run.platform == "android" && run.pkg && !run.pkg->empty() && deps_.postDeployPlayRefresh)
      std::thread(deps_.postDeployPlayRefresh, *run.pkg).detach();
    if (run.platform != "android" && deps_.postDeployAscRefresh &&
        (run.lane == "ios_testflight" || run.lane == "ios_app_store" || run.lane == "ios_promote_to_production"))
      if (auto bundleId = ProjectReader::iosBundleId(run.projectRoot))
        std::thread(deps_.postDeployAscRefresh, *bundleId).detach();
  }
  writeRecord(ctx, run, startedAt, finishedAt, status);
  if (ctx.staging && ctx.staging->cleanup) ctx.staging->cleanup();
  try {
    locks_->release(run.appId, run.platform, run.jobId);
  } catch (const std::exception& error) {
    TWLog::logger("fastlane")->error("deploy lock release failed: {}", error.what());
  }
  if (ctx.cancelled || ctx.errorMessage) return;
  for (const std::string& line : diagnosticLines(ctx, run, status)) note(run.jobId, line);
  if (deps_.notify) deps_.notify(run.appId, run.lane, run.platform, status);
  jobs_->append(run.jobId, JobEvent::done(ctx.exitCode.value_or(-1)));
}

void FastlaneRunner::writeNotes(const DeployCtx& ctx, const LaneRun& run) {
  try {
    const bool android = run.platform == "android";
    std::optional<std::string> bundleId = android ? std::nullopt : ProjectReader::pbxprojBundleId(run.projectRoot);
    std::optional<std::string> versionName;
    std::optional<std::int64_t> buildNumber;
    if (run.versionAfter) {
      const std::size_t plus = run.versionAfter->find('+');
      versionName = run.versionAfter->substr(0, plus);
      if (plus != std::string::npos) {
        const std::string build = run.versionAfter->substr(plus + 1);
        std::int64_t value = 0;
        auto [end, error] = std::from_chars(build.data(), build.data() + build.size(), value);
        if (!build.empty() && error == std::errc() && end == build.data() + build.size()) buildNumber = value;
      }
    }
    const std::string now = ISODate::string(std::chrono::system_clock::now());
    ProjectReader::updateProjectState(run.projectRoot, [&](ProjectReader::Dictionary& state) {
      JSONValue::Object& notes = objectAt(objectAt(state, android ? "android" : "ios"), "notes");
      if (android) {
        if (ctx.parsedVersionCode) notes["aab_version_code"] = JSONValue(*ctx.parsedVersionCode);
        if (ctx.parsedVersionName) notes["aab_version_name"] = JSONValue(*ctx.parsedVersionName);
        if (ctx.parsedTrack) notes["track"] = JSONValue(*ctx.parsedTrack);
        if (ctx.parsedReleaseStatus) notes["release_status"] = JSONValue(*ctx.parsedReleaseStatus);
      } else {
        if (bundleId) notes["bundle_id"] = JSONValue(*bundleId);
        if (versionName) notes["ipa_version_name"] = JSONValue(*versionName);
        if (buildNumber) notes["ipa_build_number"] = JSONValue(*buildNumber);
        notes["last_lane"] = JSONValue(run.lane);
      }
      notes["last_deploy"] = JSONValue(now);
    });
  } catch (const std::exception& error) {
    TWLog::logger("fastlane")->error("state sidecar update failed: {}", error.what());
  }
}

void FastlaneRunner::writeRecord(const DeployCtx& ctx, const LaneRun& run,
                                 std::chrono::system_clock::time_point startedAt,
                                 std::chrono::system_clock::time_point finishedAt, const std::string& status) {
  if (!isSafeJobId(run.jobId)) {
    TWLog::logger("fastlane")->error("job record not written: the job id is not a plain name");
    return;
  }
  const bool succeeded = status == "succeeded";
  const std::map<std::string, std::string> noFlags;
  const auto& flags = ctx.staging ? ctx.staging->envFlags : noFlags;
  std::optional<JSONValue> stagedSummary;
  if (ctx.staging) stagedSummary = ctx.staging->selectionSummary;

  JSONValue record = JSONValue::object();
  record.set("id", JSONValue(run.jobId));
  record.set("appId", JSONValue(run.appId));
  record.set("pkg", orNull(run.pkg));
  record.set("lane", JSONValue(run.lane));
  record.set("platform", JSONValue(run.platform));
  record.set("startedAt", JSONValue(ISODate::string(startedAt)));
  record.set("finishedAt", JSONValue(ISODate::string(finishedAt)));
  record.set("exitCode", ctx.exitCode ? JSONValue(static_cast<long long>(*ctx.exitCode)) : JSONValue());
  record.set("status", JSONValue(status));
  record.set("bumpVersion", JSONValue(run.bumpVersion));
  record.set("rollout", orNull(run.rollout));
  record.set("versionBefore", orNull(run.versionBefore));
  record.set("versionAfter", orNull(run.versionAfter));
  record.set("aabVersionCode", ctx.parsedVersionCode ? JSONValue(static_cast<long long>(*ctx.parsedVersionCode)) : JSONValue());
  record.set("aabVersionName", orNull(ctx.parsedVersionName));
  record.set("track", orNull(ctx.parsedTrack));
  record.set("releaseStatus", orNull(ctx.parsedReleaseStatus));
  record.set("summary", ctx.lastMeaningful.empty() ? JSONValue() : JSONValue(firstCharacters(ctx.lastMeaningful, summaryLimit)));
  record.set("selection", ctx.staging ? ctx.staging->selectionSummary : JSONValue());
  record.set("selectionSummary", ctx.staging ? JSONValue(ctx.staging->summary) : JSONValue());
  record.set("uploadReceipt", DeployReceipt::uploadReceipt(run.lane, succeeded, run.selection, stagedSummary, flags));
  const bool readinessSays = ctx.releaseReadiness && ctx.releaseReadiness->phase != "unknown";
  record.set("releaseOutcome", JSONValue(readinessSays ? ctx.releaseReadiness->phase
                                                       : DeployReceipt::status(run.lane, succeeded, ctx.parsedReleaseStatus)));
  record.set("publicAvailability",
             JSONValue(ctx.releaseReadiness ? ctx.releaseReadiness->publicAvailability : std::string("unknown")));
  record.set("releaseReadiness", ctx.releaseReadiness ? ctx.releaseReadiness->toJSON() : JSONValue());
  JSONValue nextActions = JSONValue::array();
  if (ctx.releaseReadiness) {
    for (const std::string& action : ctx.releaseReadiness->nextActions) nextActions.push(JSONValue(action));
  } else {
    nextActions.push(JSONValue("Use release_status with refresh:true to verify processing, review and public availability."));
  }
  record.set("nextActions", std::move(nextActions));

  try {
    std::string bytes = AtomicFile::encodeJSON(record);
    // The record's form escapes the forward slash, as its readers have always seen it.
    std::string escaped;
    escaped.reserve(bytes.size());
    for (char c : bytes) escaped += c == '/' ? std::string("\\/") : std::string(1, c);
    fs::create_directories(jobsDir_);
    AtomicFile::write(escaped, jobsDir_ / (run.jobId + ".json"));
  } catch (const std::exception& error) {
    TWLog::logger("fastlane")->error("job record write failed: {}", error.what());
  }
}

std::vector<std::string> FastlaneRunner::diagnosticLines(const DeployCtx& ctx, const LaneRun& run,
                                                         const std::string& status) const {
  std::vector<std::string> lines;
  const std::string tag(Brand::shortTag);
  if (status == "failed") {
    if (ctx.lastBangLine) lines.push_back("error: " + *ctx.lastBangLine);
    if (ctx.editExpiredSeen)
      lines.push_back("hint: Google Play edit expired. Retry failed too. Check Play Console for a stuck draft release, a "
                      "review in progress, or managed publishing. Wait a few minutes and try again.");
    if (ctx.noReleaseOnTrackSeen)
      lines.push_back(
          "hint: fastlane crashed because the target track has no releases yet. This is a fastlane bug in versions before "
          "2.234.0 (fixed in fastlane#21506 / #30029). Fix: `cd " +
          LaneEnvironment::shellQuote((run.projectRoot / "android").string()) +
          " && bundle update fastlane` and retry. Workaround: upload a first build in Play Console (or run `bundle exec "
          "fastlane first_release` in android/), then retry.");
    if (ctx.rolloutWithDraftSeen)
      lines.push_back(
          "hint: supply rejected the upload because the lane passed both `rollout` and `release_status: \"draft\"` "
          "(mutually exclusive \u2014 a draft release isn't rolling out). " +
          tag +
          "'s auto-patcher normally adds an `opts.delete(:rollout) if opts[:release_status] == \"draft\"` line to "
          "tovrik_upload_opts; if you see this, the Fastfile was hand-edited or the patcher couldn't recognize its "
          "shape. Fix: regenerate the Fastfile with Overview \u2192 Google Play \u2192 Signing + fastlane \u2192 Wire\u2026 "
          "(Force overwrite all), or manually add that one line to tovrik_upload_opts.");
    if (ctx.draftAppRequiredSeen)
      lines.push_back(
          "hint: Google rejected this upload because Play Console still considers the app to be in 'draft' status (no "
          "production release has been approved yet). The only release_status it will accept for " +
          pkgOrThisApp(run.pkg) + " is 'draft'. Two ways forward: (1) re-run this deploy \u2014 " + tag +
          " now auto-detects draft state and forces TOVRIK_RELEASE_STATUS=draft; the pre-flight Play sync likely failed "
          "this time. (2) Upload the build to Internal testing in Play Console by hand (or run `bundle exec fastlane "
          "first_release` in android/). Either way, after the upload completes you must open Play Console \u2192 "
          "Production \u2192 the draft release \u2192 Review release \u2192 Start rollout. First-time review takes 1\u20137 "
          "days.");
    if (ctx.noEditableVersionSeen)
      lines.push_back(
          "hint: App Store Connect has no version in Prepare for Submission, so deliver had nothing to write the listing "
          "into \u2014 screenshots and description live on a version, not on the app. " +
          tag +
          " normally resolves this by passing DELIVER_APP_VERSION so deliver creates the next version; that pre-flight "
          "needs a working App Store Connect API key, so check the meta lines above for why it was skipped. Manual fix: "
          "App Store Connect \u2192 " +
          pkgOrThisApp(run.pkg) + " \u2192 the `+` next to iOS App \u2192 add the next version, then retry this deploy.");
  }
  if (ctx.screenshotSetFullSeen)
    lines.push_back(
        "warning: App Store Connect capped a device's screenshot set at 10 and deliver DROPPED the rest \u2014 the listing "
        "does not match ios/fastlane/screenshots. Usually this means the set still held images from the previous version "
        "(a new App Store version inherits them). Check the screenshots on the version in App Store Connect; delete the "
        "set there and re-run this deploy to get a clean upload.");
  if (ctx.screenshotRetrySeen)
    lines.push_back(
        "warning: deliver's post-upload check thought some screenshots were missing and re-ran the upload. When that "
        "check is only racing Apple's async processing, the retry re-uploads images that were already there and the "
        "listing ends up with DUPLICATES. Open the version in App Store Connect and confirm each device shows exactly "
        "the ios/fastlane/screenshots files, once each, in order.");
  return lines;
}

}  // namespace tw
