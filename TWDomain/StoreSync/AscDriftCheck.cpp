#include "TWDomain/StoreSync/AscDriftCheck.hpp"

#include <exception>
#include <utility>

#include "TWCore/BlockingIO.hpp"
#include "TWCore/Localization.hpp"
#include "TWCore/TWLog.hpp"
#include "TWDomain/StoreSync/AscDrift.hpp"
#include "TWDomain/StoreSync/ReleaseHistory.hpp"

namespace tw {

namespace {

TWLog::Logger& logger() {
  static TWLog::Logger channel = TWLog::logger("asc-drift");
  return channel;
}

}  // namespace

bool AscDriftCheck::operator()(const std::string& appId, const std::string& appName,
                               const IosStoreState& state) const {
  if (!state.bundleId || state.rateLimited || state.error) return false;

  std::optional<Instant> lastDeploy;
  if (lastIosDeploy) {
    try {
      lastDeploy = lastIosDeploy(appId);
    } catch (const std::exception& error) {
      logger()->warn("deploy records of {} unreadable: {}", appId, error.what());
    } catch (...) {
      logger()->warn("deploy records of {} unreadable", appId);
    }
  }

  const bool outside = AscDrift::hasOutsideChanges(state, state.twSeenStateHash, lastDeploy);
  if (outside && toast) {
    try {
      toast(TW_L("Changes made outside Tidewell — ", "toast title; the app name follows") + appName,
            TW_L("App Store Connect has builds or versions newer than the last deploy from here. "
                 "Overview → Sync from ASC… brings the app back in line.",
                 "toast detail after outside App Store Connect changes"));
    } catch (const std::exception& error) {
      logger()->warn("drift toast failed: {}", error.what());
    } catch (...) {
      logger()->warn("drift toast failed");
    }
  }

  // Remembered after the toast, so the same builds and versions never raise it twice.
  const std::string hash = AscDrift::stateHash(state);
  if (state.twSeenStateHash != hash && updateStoredState) {
    try {
      updateStoredState(*state.bundleId, [hash](IosStoreState& stored) { stored.twSeenStateHash = hash; });
    } catch (const std::exception& error) {
      logger()->warn("seen state hash of {} not stored: {}", *state.bundleId, error.what());
    } catch (...) {
      logger()->warn("seen state hash of {} not stored", *state.bundleId);
    }
  }
  return outside;
}

std::optional<Instant> AscDriftCheck::lastSuccessfulIosDeploy(const std::filesystem::path& jobsFolder,
                                                              const std::string& appId) {
  for (const auto& record : ReleaseHistory::recordsForApps(jobsFolder, appId, deployRecordLimit)) {
    if (record.platform == "ios" && record.status == "succeeded") return record.finishedAt;
  }
  return std::nullopt;
}

AscDriftCheck::LastIosDeploy AscDriftCheck::jobsFolderLookup(std::filesystem::path jobsFolder) {
  return [jobsFolder = std::move(jobsFolder)](const std::string& appId) {
    return BlockingIO::run([&] { return lastSuccessfulIosDeploy(jobsFolder, appId); });
  };
}

}  // namespace tw
