#include "TWDomain/Deploy/DeployService.hpp"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <mutex>

#include "TWCore/Regex.hpp"
#include "TWCore/SmallFileReader.hpp"
#include "TWCore/TextTrim.hpp"
#include "TWDomain/Deploy/DeployPlanner.hpp"
#include "TWDomain/Deploy/VersionBumper.hpp"
#include "TWDomain/DeployChecks/ExportCompliance.hpp"
#include "TWDomain/FastlaneRunner/FastlaneRunner.hpp"
#include "TWDomain/ProjectReader.hpp"
#include "TWExecution/JobManager.hpp"
#include "TWExecution/LockManager.hpp"
#include "TWIntegrations/AppStoreConnect/IosStoreState.hpp"
#include "TWIntegrations/GooglePlay/PlayState.hpp"

namespace tw {

namespace fs = std::filesystem;

namespace {

const Regex& customVersionPattern() {
  static const Regex pattern(R"(^\d+\.\d+\.\d+(\+\d+)?$)");
  return pattern;
}

const Regex& buildNamePattern() {
  static const Regex pattern(R"(^\d+\.\d+\.\d+$)");
  return pattern;
}

bool wholeMatch(const Regex& pattern, const std::string& text) {
  try {
    auto match = pattern.search(text);
    return match && match->start() == 0 && match->end() == text.size();
  } catch (const RegexLimitError&) {
    return false;
  }
}

DeployStartError overrideRefusal(const char* what) { return DeployStartError::iosBuildOverrideInvalid(what); }

// Lets the job's canceller exist before the job id is known.
struct DeployCancelBox {
  std::mutex lock;
  std::function<bool()> action;

  bool invoke() {
    std::function<bool()> current;
    {
      std::lock_guard guard(lock);
      current = action;
    }
    return current ? current() : false;
  }
};

std::string errorText(const std::exception& error) { return error.what(); }

}  // namespace

DeployService::DeployService(std::shared_ptr<JobManager> jobs, std::shared_ptr<LockManager> locks,
                             std::shared_ptr<FastlaneRunner> runner, Collaborators collaborators)
    : jobs_(std::move(jobs)), locks_(std::move(locks)), runner_(std::move(runner)), collaborators_(std::move(collaborators)) {}

std::optional<std::string> DeployService::androidPackage(const fs::path& projectRoot) {
  return ProjectReader::androidApplicationId(projectRoot);
}

void DeployService::checkRequest(const DeployRequest& request, std::optional<std::string>& customVersion) const {
  if (request.submitVersion || request.submitBuildNumber) {
    const bool pair = request.submitVersion && request.submitBuildNumber;
    if (request.lane != "ios_promote_to_production" || request.bumpVersion || !pair ||
        !DeployPlanner::PubspecVersion::parse(*request.submitVersion + "+" + *request.submitBuildNumber))
      throw overrideRefusal("submission requires a version/build pair on the promotion lane without a bump");
  }
  if (request.waitForProcessingSeconds < 0 || request.waitForProcessingSeconds > processingWaitBound)
    throw overrideRefusal("processing wait must be between 0 and 3600 seconds");
  if (request.customVersion) {
    const std::string trimmed = trimmingWhitespace(*request.customVersion);
    if (!trimmed.empty()) {
      if (!wholeMatch(customVersionPattern(), trimmed)) throw DeployStartError(DeployStartError::Kind::customVersionFormat);
      customVersion = trimmed;
    }
  }
  if (request.rollout && !(*request.rollout > 0 && *request.rollout <= 1.0))
    throw DeployStartError(DeployStartError::Kind::rolloutOutOfRange);
  if (request.iosBuildName || request.iosBuildNumber) {
    if (request.platform != "ios") throw overrideRefusal("only iOS lanes take one");
    if (!request.iosBuildName || !request.iosBuildNumber)
      throw overrideRefusal("both iosBuildName and iosBuildNumber are required");
    if (!wholeMatch(buildNamePattern(), *request.iosBuildName)) throw overrideRefusal("iosBuildName must be X.Y.Z");
    if (*request.iosBuildNumber <= 0) throw overrideRefusal("iosBuildNumber must be positive");
    if (request.bumpVersion) throw overrideRefusal("mutually exclusive with a pubspec bump");
    if (request.lane != "ios_testflight" && request.lane != "ios_app_store")
      throw overrideRefusal("only a binary lane (ios_testflight / ios_app_store) takes one");
  }
}

std::optional<std::int64_t> DeployService::buildFloor(const DeployRequest& request, const fs::path& projectRoot,
                                                      const std::optional<std::string>& pkg) const {
  if (request.platform == "ios") {
    const std::optional<std::string> bundleId = ProjectReader::iosBundleId(projectRoot);
    if (!bundleId || !collaborators_.ascCached) return std::nullopt;
    const std::optional<IosStoreState> state = collaborators_.ascCached(*bundleId);
    if (!state) return std::nullopt;
    std::optional<std::int64_t> highest;
    for (const auto& build : state->testflightBuilds) {
      if (!build.buildNumber) continue;
      try {
        std::size_t used = 0;
        const long long value = std::stoll(*build.buildNumber, &used);
        if (used == build.buildNumber->size()) highest = std::max(highest.value_or(value), static_cast<std::int64_t>(value));
      } catch (const std::exception&) {
      }
    }
    return highest ? std::optional(*highest + 1) : std::nullopt;
  }
  if (!pkg || pkg->empty() || !collaborators_.playCached) return std::nullopt;
  const std::optional<std::int64_t> highest = ProjectReader::highestPlayVersionCode(collaborators_.playCached(*pkg));
  return highest ? std::optional(*highest + 1) : std::nullopt;
}

DeployService::Started DeployService::start(const std::string& appId, const fs::path& projectRoot,
                                            const DeployRequest& request) {
  std::optional<std::string> customVersion;
  checkRequest(request, customVersion);

  const bool android = request.platform == "android";
  const std::vector<std::string> lanes =
      android ? ProjectReader::androidLanes(projectRoot) : ProjectReader::iosLanes(projectRoot);
  if (lanes.empty()) throw DeployStartError::noLanes(request.platform);
  if (std::find(lanes.begin(), lanes.end(), request.lane) == lanes.end())
    throw DeployStartError::unknownLane(request.platform, request.lane, lanes);
  if (request.lane != "build_aab" &&
      !(collaborators_.storeKeyAvailable && collaborators_.storeKeyAvailable(request.platform, projectRoot)))
    throw DeployStartError::storeKeyMissing(request.platform);
  if (request.platform == "ios" && request.rollout) throw DeployStartError(DeployStartError::Kind::rolloutNotSupportedOnIos);
  if (android && request.lane == "production" && !request.rollout)
    throw DeployStartError(DeployStartError::Kind::rolloutRequired);
  const std::optional<std::string> pkg = androidPackage(projectRoot);

  if (std::optional<LockManager::LockInfo> holder = locks_->holder(appId, request.platform))
    throw DeployStartError::lockHeld(request.platform, holder);
  if (collaborators_.legacyLockProbe)
    if (auto legacy = collaborators_.legacyLockProbe(appId, request.platform))
      throw DeployStartError::tovrikLockHeld(request.platform, *legacy);
  if (collaborators_.projectBusyProbe)
    if (auto busy = collaborators_.projectBusyProbe(appId)) throw DeployStartError::projectBusy(busy->first, busy->second);
  // The window and the agents start under one rule: a passing preflight, or an explicit skip.
  if (!request.skipPreflight && collaborators_.preflightPasses &&
      !collaborators_.preflightPasses(appId, request.platform, projectRoot))
    throw DeployStartError::preflightFailing(request.platform);

  if (request.selection) {
    if (android) {
      if (!ProjectReader::androidFastfileVersion(projectRoot))
        throw DeployStartError(DeployStartError::Kind::fastfileContractMissing);
    } else {
      const bool perLocale = request.selection->iosText.has_value() || request.selection->iosImages.has_value();
      const std::optional<std::int64_t> stamp = ProjectReader::iosFastfileVersion(projectRoot);
      if (perLocale && (!stamp || *stamp < 5))
        throw DeployStartError(DeployStartError::Kind::iosContractTooOldFineGrained);
      if (!perLocale && !(request.selection->iosMetadata && request.selection->iosScreenshots) && (!stamp || *stamp < 4))
        throw DeployStartError(DeployStartError::Kind::iosContractTooOldCategory);
    }
  }

  bool declared = false;
  if (request.platform == "ios") {
    const ExportCompliance::SubmitComplianceState state = ExportCompliance::submitState(projectRoot);
    if (std::holds_alternative<ExportCompliance::AutoDeclarable>(state)) {
      ExportCompliance::apply(projectRoot);
      declared = true;
    } else if (const auto* review = std::get_if<ExportCompliance::NeedsHumanReview>(&state)) {
      if (ProjectReader::iosLaneSubmitsForReview(projectRoot, request.lane)) {
        std::vector<std::string> names;
        for (const auto& signal : review->signals) names.push_back(signal.name);
        throw DeployStartError::iosExportComplianceUnresolved(names);
      }
    }
  }

  auto box = std::make_shared<DeployCancelBox>();
  const std::string jobId =
      jobs_->create(jobKind, {{"appId", appId}, {"lane", request.lane}, {"platform", request.platform}},
                    [box] { return box->invoke(); })
          .id;
  // Known to the runner before anything else can happen, so an early cancel is kept and honoured.
  runner_->reserve(jobId);
  {
    std::lock_guard guard(box->lock);
    box->action = [runner = runner_, dsymCancel = collaborators_.dsymCancel, jobId] {
      if (runner->cancel(jobId)) return true;
      if (dsymCancel && dsymCancel(jobId)) return true;
      return runner->hasCancelRequest(jobId);
    };
  }
  if (declared)
    jobs_->append(jobId, JobEvent::log(JobEvent::Stream::meta,
                                       "export compliance: set ITSAppUsesNonExemptEncryption=false in "
                                       "ios/Runner/Info.plist (only Apple-exempt transport TLS detected)"));

  try {
    locks_->acquire(appId, request.platform, jobId, request.lane, static_cast<std::int32_t>(::getpid()));
  } catch (const std::exception& error) {
    jobs_->append(jobId, JobEvent::error("deploy lock: " + errorText(error)));
    runner_->forget(jobId);
    throw DeployStartError::lockAcquireFailed(errorText(error));
  }

  LaneRun run;
  run.jobId = jobId;
  run.projectRoot = projectRoot;
  run.appId = appId;
  run.platform = request.platform;
  run.pkg = pkg;
  run.lane = request.lane;
  run.rollout = request.rollout;
  run.bumpVersion = request.bumpVersion;
  run.selection = request.selection;
  run.iosBuildName = request.iosBuildName;
  run.iosBuildNumber = request.iosBuildNumber;
  run.submitVersion = request.submitVersion;
  run.submitBuildNumber = request.submitBuildNumber;
  run.waitForProcessingSeconds = request.waitForProcessingSeconds;
  if (request.iosBuildName && request.iosBuildNumber) {
    const std::string name = ProjectReader::pubspecVersion(projectRoot).versionName;
    if (!name.empty()) run.versionBefore = name;
    run.versionAfter = *request.iosBuildName + "+" + std::to_string(*request.iosBuildNumber);
  }
  if (request.bumpVersion) {
    try {
      const VersionBumpResult bumped =
          VersionBumper::bump(projectRoot, buildFloor(request, projectRoot, pkg), customVersion, request.platform == "ios");
      run.versionBefore = bumped.before;
      run.versionAfter = bumped.after;
    } catch (const std::exception& error) {
      try {
        locks_->release(appId, request.platform, jobId);
      } catch (const std::exception&) {
      }
      jobs_->append(jobId, JobEvent::error("version bump: " + errorText(error)));
      runner_->forget(jobId);
      throw;
    }
  }
  runner_->start(std::move(run));
  return {jobId, request.lane, appId, request.platform};
}

}  // namespace tw
