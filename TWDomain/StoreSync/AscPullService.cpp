#include "TWDomain/StoreSync/AscPullService.hpp"

#include "TWCore/JSONValue.hpp"
#include "TWCore/Regex.hpp"
#include "TWDomain/ProjectReader.hpp"
#include "TWIntegrations/AppStoreConnect/ASCClient.hpp"

namespace tw {
namespace fs = std::filesystem;

namespace {

JSONValue optionalText(const std::optional<std::string>& text) { return text ? JSONValue(*text) : JSONValue(); }

}  // namespace

JSONValue AscPullJob::toJSON() const {
  return JSONValue::object(
      {{"id", id}, {"spec", spec.toJSON()}, {"targetLabel", targetLabel}, {"enqueuedAtISO", enqueuedAtISO}});
}

JSONValue AscPullOptions::toJSON() const {
  return JSONValue::object({{"locales", PullServiceSupport::textList(locales)},
                            {"deviceClasses", PullServiceSupport::textList(deviceClasses)},
                            {"sourceOptions", PullServiceSupport::textList(sourceOptions)},
                            {"cachedAt", optionalText(cachedAt)},
                            {"rateLimitRemainingS", rateLimitRemainingS}});
}

bool AscPullService::isAscLocale(const std::string& code) {
  static const Regex pattern("^[a-zA-Z]{2,3}(-[A-Za-z0-9]{2,8})?$");
  return pattern.matches(code);
}

std::string AscPullService::bundleID(const fs::path& projectRoot) const {
  auto id = ProjectReader::pbxprojBundleId(projectRoot);
  if (!id || id->empty()) throw PullServiceError::fixed(PullServiceError::Case::noBundleID);
  return *id;
}

std::string AscPullService::targetLabel(const AscPullSpec& spec) {
  std::vector<std::string> parts;
  auto join = [](const std::vector<std::string>& list) {
    std::string out;
    for (const auto& item : list) out += (out.empty() ? "" : ",") + item;
    return out;
  };
  if (spec.fields && !spec.fields->empty()) parts.push_back("metadata:" + join(*spec.fields));
  if (spec.deviceClasses && !spec.deviceClasses->empty()) parts.push_back("ss:" + join(*spec.deviceClasses));
  if (spec.pullIcon) parts.push_back("icon");
  std::string label;
  for (const auto& part : parts) label += (label.empty() ? "" : "; ") + part;
  return label + " (" + spec.locales.label() + ")";
}

std::map<std::string, std::string> AscPullService::engineEnvironment(const std::string& bundleId) const {
  std::map<std::string, std::string> environment;
  if (auto key = parts_.ascKeyPath ? parts_.ascKeyPath() : std::nullopt; key && !key->empty())
    environment["ASC_API_KEY_PATH"] = *key;
  if (!bundleId.empty()) environment["ASC_APP_IDENTIFIER"] = bundleId;
  return environment;
}

AscPullResult AscPullService::pull(const std::string& appId, const fs::path& projectRoot, const AscPullSpec& spec,
                                   Instant now, const LaneRunner& laneRunner, std::stop_token stop) const {
  AscPullSpec::validate(spec);
  const std::string bundleId = bundleID(projectRoot);
  if (!parts_.ascKeyPath || !parts_.ascKeyPath()) throw PullServiceError::fixed(PullServiceError::Case::noAscKey);
  PullServiceSupport::checkNoDeploy(parts_.locks, appId, "ios");

  std::vector<std::string> storeLocales = parts_.client->cachedMetadataLocales(bundleId);
  if (storeLocales.empty()) {
    parts_.client->sync(bundleId, true);
    storeLocales = parts_.client->cachedMetadataLocales(bundleId);
  }
  if (spec.locales.kind == PlayPullLocales::Kind::list) {
    std::vector<std::string> rejected;
    for (const auto& code : spec.locales.codes)
      if (!isAscLocale(code)) rejected.push_back(code);
    if (!rejected.empty()) throw PullServiceError::invalidLocales(std::move(rejected));
  }

  const AscPullJob job{PullServiceSupport::newJobID(), spec, targetLabel(spec), ISODate::string(now)};
  const auto environment = engineEnvironment(bundleId);
  // The deploy lock is checked again right before the project is written: a deploy may have
  // started while the pull waited or downloaded.
  const LaneRunner guarded = [this, appId, laneRunner](const AscPull::ApplyStep& step) {
    auto checked = [&] {
      PullServiceSupport::checkNoDeploy(parts_.locks, appId, "ios");
      return step();
    };
    return laneRunner ? laneRunner(checked) : checked();
  };
  auto work = [&]() -> AscPullResult {
    try {
      return parts_.engine->run(projectRoot, parts_.runtimeDir, bundleId, spec, storeLocales, environment, guarded,
                                stop);
    } catch (const PullFailedError& error) {
      std::optional<std::string> logID;
      if (error.logPath) logID = error.logPath->stem().string();
      throw PullServiceError::pullFailed(error.message, logID);
    } catch (const AscPullCancelled&) {
      throw PullCancelledError();
    }
  };
  try {
    return parts_.queue->submit(appId, job, work, stop);
  } catch (const PullQueueFullError& error) {
    throw PullServiceError::queueFull(error.message);
  }
}

AscPullOptions AscPullService::options(const fs::path& projectRoot, Instant now) const {
  const std::string bundleId = bundleID(projectRoot);
  AscPullOptions options;
  options.locales = parts_.client->cachedMetadataLocales(bundleId);
  options.deviceClasses = parts_.client->cachedScreenshotDeviceClasses(bundleId);
  options.sourceOptions = AscPullVocab::sources();
  const auto cached = parts_.client->cachedState(bundleId);
  options.rateLimitRemainingS = PullServiceSupport::secondsUntil(parts_.client->nextSyncAt(bundleId), now);
  if (cached && cached->fetchedAt) options.cachedAt = ISODate::iso8601Fractional(*cached->fetchedAt);
  return options;
}

AscPullOptions AscPullService::refreshOptions(const fs::path& projectRoot) const {
  const std::string bundleId = bundleID(projectRoot);
  if (!parts_.ascKeyPath || !parts_.ascKeyPath()) throw PullServiceError::fixed(PullServiceError::Case::noAscKey);
  const IosStoreState state = parts_.client->sync(bundleId, true);
  if (state.rateLimited) throw PullServiceError::fixed(PullServiceError::Case::rateLimited);
  AscPullOptions options;
  options.locales = state.metadataLocales;
  options.deviceClasses = state.screenshotDeviceClasses;
  options.sourceOptions = AscPullVocab::sources();
  if (state.fetchedAt) options.cachedAt = ISODate::iso8601Fractional(*state.fetchedAt);
  return options;
}

std::string AscPullService::readLog(const std::string& logID) const {
  return PullServiceSupport::readLog(parts_.runtimeDir, logsFolder, logID);
}

PullRestoreResult AscPullService::restoreSnapshot(const std::string& appId, const fs::path& projectRoot,
                                                  const std::string& snapshotID) const {
  PullServiceSupport::checkNoDeploy(parts_.locks, appId, "ios");
  return PullServiceSupport::restoreSnapshot(parts_.runtimeDir, AscPull::backupsFolder, projectRoot, snapshotID);
}

}  // namespace tw
