// The store questions a lane run asks before fastlane starts: which Play track a metadata upload
// names, which version code its changelogs attach to, whether Play still treats the app as a
// draft, which App Store version deliver edits, and whether a pinned submission is still ready.
#include "TWCore/Brand.hpp"
#include "TWCore/TWLog.hpp"
#include "TWDomain/Deploy/IosVersionAdvice.hpp"
#include "TWDomain/DeployChecks/ReleaseReadiness.hpp"
#include "TWDomain/FastlaneRunner/DeployCtx.hpp"
#include "TWDomain/FastlaneRunner/FastlaneRunner.hpp"
#include "TWDomain/ProjectReader.hpp"
#include "TWExecution/JobManager.hpp"
#include "TWIntegrations/AppStoreConnect/IosStoreState.hpp"
#include "TWIntegrations/GooglePlay/PlayState.hpp"

#include <spdlog/spdlog.h>

namespace tw {

namespace {

std::string storeNote(const std::string& text) { return std::string(Brand::shortTag) + ": " + text; }

std::optional<std::int64_t> highestCodeOnTrack(const PlayState& state, const std::string& track) {
  std::optional<std::int64_t> highest;
  for (const TrackInfo& info : state.tracks) {
    if (info.track != track) continue;
    for (const ReleaseInfo& release : info.releases)
      for (std::int64_t code : release.versionCodes) highest = std::max(highest.value_or(code), code);
  }
  return highest;
}

std::string joinedBlockers(const std::vector<std::string>& blockers) {
  std::string text;
  for (const std::string& blocker : blockers) text += (text.empty() ? "" : "; ") + blocker;
  return text;
}

}  // namespace

std::optional<PlayState> FastlaneRunner::playState(const std::string& packageName, std::string& error) {
  if (!deps_.playSync) return std::nullopt;
  try {
    PlayState state = deps_.playSync(packageName);
    if (state.error && state.tracks.empty()) {
      error = *state.error;
      return std::nullopt;
    }
    return state;
  } catch (const std::exception& failure) {
    error = failure.what();
    return std::nullopt;
  }
}

std::optional<std::string> FastlaneRunner::storePreflights(DeployCtx& ctx, const LaneRun& run,
                                                           Environment& laneVariables) {
  const bool android = run.platform == "android";
  const bool knownPackage = run.pkg && !run.pkg->empty();

  if (android && run.lane == "metadata_only" && knownPackage && deps_.playSync) {
    std::string error;
    if (const std::optional<PlayState> state = playState(*run.pkg, error)) {
      const std::optional<std::string> track = state->metadataOnlyTrack();
      if (!track)
        return "metadata_only can't run for " + *run.pkg +
               " \u2014 no track on Play has any releases yet. Upload a first build in Play Console (or run `bundle exec "
               "fastlane first_release` in the app's android/ folder) before pushing metadata.";
      laneVariables["TOVRIK_TRACK"] = *track;
      note(run.jobId, storeNote("auto-selected `" + *track +
                             "` track for metadata_only (scanned Play for tracks with releases; production preferred when "
                             "available \u2014 avoids fastlane#30029 supply crash on empty tracks)"));
      if (!laneVariables.count("TOVRIK_SKIP_UPLOAD_CHANGELOGS")) {
        std::optional<std::int64_t> code = highestCodeOnTrack(*state, *track);
        if (code) {
          note(run.jobId, storeNote("attaching changelog to version code " + std::to_string(*code) + " on `" + *track +
                                 "` (metadata_only ships no binary to supply one)"));
        } else if ((code = ProjectReader::highestPlayVersionCode(state))) {
          note(run.jobId, storeNote("attaching changelog to version code " + std::to_string(*code) +
                                 " (highest live release across tracks)"));
        }
        if (code) laneVariables["TOVRIK_VERSION_CODE"] = std::to_string(*code);
      }
    } else {
      note(run.jobId, storeNote("couldn't auto-pick track (" + error +
                             "); falling back to Fastfile default. If this app has no release on Play yet, upload a "
                             "first build in Play Console (or run `bundle exec fastlane first_release` in its android/ "
                             "folder) and retry."));
    }
    if (!laneVariables.count("TOVRIK_SKIP_UPLOAD_CHANGELOGS") && !laneVariables.count("TOVRIK_VERSION_CODE")) {
      laneVariables["TOVRIK_SKIP_UPLOAD_CHANGELOGS"] = "1";
      logLine(ctx, run.jobId,
              storeNote("no live version code to attach release notes to \u2014 skipping changelog upload (listing "
                     "text/images still upload). Changelogs ride along with the next binary deploy."));
    }
  }

  if (!android && (run.lane == "ios_metadata_only" || run.lane == "ios_promote_to_production") && deps_.ascSync) {
    if (const std::optional<std::string> bundleId = ProjectReader::iosBundleId(run.projectRoot)) {
      IosDeliverVersionPlan plan;
      try {
        const IosStoreState state = deps_.ascSync(*bundleId);
        if (!state.error) {
          std::optional<std::string> own = ProjectReader::iosVersion(run.projectRoot).first;
          if (own && (own->rfind("$(", 0) == 0 || own->rfind("${", 0) == 0)) own.reset();
          if (!own) {
            const std::string name = ProjectReader::pubspecVersion(run.projectRoot).versionName;
            if (!name.empty()) own = name;
          }
          plan = IosAppStoreVersionGate::plan(state.appStoreVersions, own);
        } else {
          note(run.jobId, storeNote("couldn't ask App Store Connect which version to edit (" + *state.error +
                                 ") \u2014 continuing without the version pre-flight."));
        }
      } catch (const std::exception& error) {
        note(run.jobId, storeNote(std::string("couldn't ask App Store Connect which version to edit (") + error.what() +
                               ") \u2014 continuing."));
      }
      const bool promote = run.lane == "ios_promote_to_production";
      using Kind = IosDeliverVersionPlan::Kind;
      if (plan.kind == Kind::useExisting && promote) laneVariables["DELIVER_APP_VERSION"] = plan.versionString;
      if (plan.kind == Kind::create) {
        if (promote)
          return "Nothing to submit for " + *bundleId +
                 " \u2014 every App Store version is already released, so there is no draft for Apple to review. Ship a "
                 "build first (iOS \u2014 App Store), then submit.";
        laneVariables["DELIVER_APP_VERSION"] = plan.versionString;
      }
      if (plan.kind == Kind::blocked) {
        if (promote)
          return *bundleId + " can't be submitted \u2014 App Store version " + plan.versionString + " is already " +
                 plan.state + ". Nothing to do; track it in App Store Connect.";
        return "iOS metadata upload can't run for " + *bundleId + " \u2014 App Store version " + plan.versionString +
               " is " + plan.state +
               ", which Apple locks against edits, and a second version can't be created next to it. Wait for " +
               plan.versionString +
               " to finish (or, in App Store Connect, remove it from review / reject it) and retry. Screenshots and "
               "listing text are unchanged.";
      }
    }
  }

  if (android && (run.lane == "production" || run.lane == "promote_to_production") && knownPackage && deps_.playSync) {
    std::string error;
    if (const std::optional<PlayState> state = playState(*run.pkg, error)) {
      if (state->isDraftApp()) {
        laneVariables["TOVRIK_RELEASE_STATUS"] = "draft";
        ctx.parsedReleaseStatus = "draft";
        ctx.parsedTrack = "production";
        note(run.jobId,
             storeNote("Play Console reports this app as draft (no completed production release yet) \u2014 forcing "
                    "TOVRIK_RELEASE_STATUS=draft so Google doesn't reject with 'Only releases with status draft may be "
                    "created on draft app.' Next step after the upload succeeds: Play Console \u2192 Production \u2192 open "
                    "the draft release \u2192 Review release \u2192 Start rollout. First-time review takes 1\u20137 days."));
      }
    } else {
      TWLog::logger("fastlane")->error("draft-app preflight failed for {}: {}", *run.pkg, error);
    }
  }

  if (!android && run.iosBuildName && run.iosBuildNumber) {
    laneVariables["TOVRIK_IOS_BUILD_NAME"] = *run.iosBuildName;
    laneVariables["TOVRIK_IOS_BUILD_NUMBER"] = std::to_string(*run.iosBuildNumber);
    logLine(ctx, run.jobId,
            "iOS build identity: " + *run.iosBuildName + " (" + std::to_string(*run.iosBuildNumber) +
                ") via TOVRIK_IOS_BUILD_NAME/NUMBER \u2014 pubspec.yaml left as is");
  }

  if (run.submitVersion && run.submitBuildNumber) {
    const std::optional<std::string> bundleId = ProjectReader::iosBundleId(run.projectRoot);
    if (!bundleId) return std::string("Cannot pin submission: iOS bundle ID is unavailable.");
    std::optional<IosStoreState> state;
    try {
      if (deps_.ascSync) state = deps_.ascSync(*bundleId);
    } catch (const std::exception&) {
    }
    const ReleaseReadiness readiness = ReleaseReadiness::forIos(state, *run.submitVersion, *run.submitBuildNumber);
    if (readiness.phase != "valid" || !readiness.blockers.empty())
      return "Submission no longer ready: " + readiness.phase + "; " + joinedBlockers(readiness.blockers);
    laneVariables["DELIVER_APP_VERSION"] = *run.submitVersion;
    laneVariables["DELIVER_BUILD_NUMBER"] = *run.submitBuildNumber;
  }
  return std::nullopt;
}

}  // namespace tw
