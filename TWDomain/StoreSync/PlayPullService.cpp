#include "TWDomain/StoreSync/PlayPullService.hpp"

#include <algorithm>
#include <system_error>

#include "TWCore/JSONValue.hpp"
#include "TWCore/Regex.hpp"
#include "TWDomain/ProjectReader.hpp"
#include "TWIntegrations/GooglePlay/PlayClient.hpp"

namespace tw {
namespace fs = std::filesystem;

JSONValue PlayPullJob::toJSON() const {
  return JSONValue::object(
      {{"id", id}, {"spec", spec.toJSON()}, {"targetLabel", targetLabel}, {"enqueuedAtISO", enqueuedAtISO}});
}

JSONValue PlayPullOptions::toJSON() const {
  return JSONValue::object({{"locales", PullServiceSupport::textList(locales)},
                            {"imageSlots", PullServiceSupport::textList(imageSlots)},
                            {"fields", PullServiceSupport::textList(fields)},
                            {"cachedAt", cachedAt ? JSONValue(*cachedAt) : JSONValue()},
                            {"rateLimitRemainingS", rateLimitRemainingS}});
}

bool PlayPullService::isPlayLocale(const std::string& code) {
  static const Regex pattern("^[a-zA-Z]{2,3}(-[A-Za-z0-9]{2,8})*$");
  return pattern.matches(code);
}

std::string PlayPullService::applicationID(const fs::path& projectRoot) const {
  auto id = ProjectReader::androidApplicationId(projectRoot);
  if (!id || id->empty()) throw PullServiceError::fixed(PullServiceError::Case::noApplicationID);
  return *id;
}

std::string PlayPullService::targetLabel(const PlayPullSpec& spec) {
  auto join = [](const std::vector<std::string>& list) {
    std::string out;
    for (const auto& item : list) out += (out.empty() ? "" : ",") + item;
    return out;
  };
  std::vector<std::string> parts;
  if (spec.fields && !spec.fields->empty()) parts.push_back("metadata:" + join(*spec.fields));
  if (spec.imageSlots && !spec.imageSlots->empty()) parts.push_back("images:" + join(*spec.imageSlots));
  std::string label;
  for (const auto& part : parts) label += (label.empty() ? "" : "; ") + part;
  return label + " (" + spec.locales.label() + ")";
}

std::string PlayPullService::pullTrack(const std::string& packageName) const {
  const auto cached = parts_.client->cachedState(packageName);
  if (!cached) return "internal";
  for (const char* track : {"internal", "alpha", "beta", "production"}) {
    for (const auto& info : cached->tracks)
      if (info.track == track) return track;
  }
  return "internal";
}

PlayPullResult PlayPullService::pull(const std::string& appId, const fs::path& projectRoot, const PlayPullSpec& spec,
                                     const std::optional<std::string>& keyPath, Instant now,
                                     const LaneRunner& laneRunner, std::stop_token stop) const {
  PlayPullSpec::validate(spec.locales, spec.fields, spec.imageSlots);
  const std::string packageName = applicationID(projectRoot);
  PullServiceSupport::checkNoDeploy(parts_.locks, appId, "android");

  std::vector<std::string> storeLocales;
  if (auto cached = parts_.client->cachedState(packageName)) storeLocales = cached->listingLocales;
  if (storeLocales.empty()) storeLocales = parts_.client->sync(packageName, true).listingLocales;

  if (spec.locales.kind == PlayPullLocales::Kind::list) {
    std::vector<std::string> rejected;
    for (const auto& code : spec.locales.codes)
      if (!isPlayLocale(code)) rejected.push_back(code);
    if (!rejected.empty()) throw PullServiceError::invalidLocales(std::move(rejected));
  }
  if (spec.fields && !spec.fields->empty()) {
    std::error_code ec;
    if (!keyPath || !fs::is_regular_file(*keyPath, ec))
      throw PullServiceError::fixed(PullServiceError::Case::noServiceAccount);
  }
  const std::string track = pullTrack(packageName);
  const PlayPullJob job{PullServiceSupport::newJobID(), spec, targetLabel(spec), ISODate::string(now)};

  // The deploy lock is checked again right before the project is written.
  const LaneRunner guarded = [this, appId, laneRunner](const PlayPull::ApplyStep& step) {
    auto checked = [&] {
      PullServiceSupport::checkNoDeploy(parts_.locks, appId, "android");
      return step();
    };
    return laneRunner ? laneRunner(checked) : checked();
  };
  auto work = [&]() -> PlayPullResult {
    try {
      return parts_.engine->run(projectRoot, parts_.runtimeDir, packageName, spec, storeLocales, keyPath, track,
                                guarded, stop);
    } catch (const PullFailedError& error) {
      std::optional<std::string> logID;
      if (error.logPath) logID = error.logPath->stem().string();
      throw PullServiceError::pullFailed(error.message, logID);
    }
  };
  try {
    return parts_.queue->submit(appId, job, work, stop);
  } catch (const PullQueueFullError& error) {
    throw PullServiceError::queueFull(error.message);
  }
}

PlayPullOptions PlayPullService::options(const fs::path& projectRoot, Instant now) const {
  const std::string packageName = applicationID(projectRoot);
  PlayPullOptions options;
  const auto cached = parts_.client->cachedState(packageName);
  if (cached) options.locales = cached->listingLocales;
  options.imageSlots = PlayPullVocab::imageSlots();
  options.fields = PlayPullVocab::fields();
  options.rateLimitRemainingS = PullServiceSupport::secondsUntil(parts_.client->nextSyncAt(packageName), now);
  if (cached && cached->fetchedAt) options.cachedAt = ISODate::iso8601Fractional(*cached->fetchedAt);
  return options;
}

PlayPullOptions PlayPullService::refreshOptions(const fs::path& projectRoot) const {
  const std::string packageName = applicationID(projectRoot);
  const PlayState state = parts_.client->sync(packageName, true);
  if (state.rateLimited) throw PullServiceError::fixed(PullServiceError::Case::rateLimited);
  PlayPullOptions options;
  options.locales = state.listingLocales;
  options.imageSlots = PlayPullVocab::imageSlots();
  options.fields = PlayPullVocab::fields();
  if (state.fetchedAt) options.cachedAt = ISODate::iso8601Fractional(*state.fetchedAt);
  return options;
}

std::string PlayPullService::readLog(const std::string& logID) const {
  return PullServiceSupport::readLog(parts_.runtimeDir, logsFolder, logID);
}

PullRestoreResult PlayPullService::restoreSnapshot(const std::string& appId, const fs::path& projectRoot,
                                                   const std::string& snapshotID) const {
  PullServiceSupport::checkNoDeploy(parts_.locks, appId, "android");
  return PullServiceSupport::restoreSnapshot(parts_.runtimeDir, PlayPull::backupsFolder, projectRoot, snapshotID);
}

}  // namespace tw
