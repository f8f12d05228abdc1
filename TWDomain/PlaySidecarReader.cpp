#include "TWDomain/PlaySidecarReader.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>

#include "TWCore/Localization.hpp"
#include "TWDomain/DomainText.hpp"
#include "TWDomain/ProjectText.hpp"

namespace tw {

const std::vector<std::string>& PlaySidecarReader::liveStatuses() {
  static const std::vector<std::string> statuses = {"completed", "inProgress"};
  return statuses;
}

std::optional<PlayState> PlaySidecarReader::read(std::string_view applicationId, const std::filesystem::path& folder) {
  auto bytes = ProjectText::readBytes(folder / PlayState::sidecarFileName(applicationId), maxSidecarBytes);
  if (!bytes) return std::nullopt;
  try {
    PlayState state = PlayState::fromJSON(JSONValue::parse(*bytes));
    state.cachedFromDisk = true;
    return state;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<PlayReleaseSummary> PlaySidecarReader::summary(const std::optional<PlayState>& state) {
  if (!state || state->error || state->tracks.empty()) return std::nullopt;
  std::map<std::string, const TrackInfo*> byName;
  std::optional<std::int64_t> highest;
  for (const auto& track : state->tracks) {
    byName[track.track] = &track;
    for (const auto& release : track.releases)
      for (auto code : release.versionCodes)
        if (!highest || code > *highest) highest = code;
  }

  PlayReleaseSummary result;
  result.highestVersionCode = highest;
  result.fetchedAt = state->fetchedAt;
  const TrackInfo* chosen = nullptr;
  for (Track candidate : trackPriority) {
    auto found = byName.find(std::string(toString(candidate)));
    if (found != byName.end() && !found->second->releases.empty()) {
      chosen = found->second;
      result.track = candidate;
      break;
    }
  }
  if (!chosen) {
    result.track = Track::none;
    return result;
  }

  const auto& releases = chosen->releases;
  auto isLive = [](const ReleaseInfo& release) {
    const auto& live = liveStatuses();
    return std::find(live.begin(), live.end(), release.status.value_or("")) != live.end();
  };
  auto key = [](const ReleaseInfo& release) {
    return release.versionCodes.empty() ? std::int64_t{0}
                                        : *std::max_element(release.versionCodes.begin(), release.versionCodes.end());
  };
  const ReleaseInfo* latest = &releases.front();
  for (const auto& release : releases)
    if (key(release) > key(*latest)) latest = &release;

  for (const auto& release : releases) {
    result.versionCodes.insert(result.versionCodes.end(), release.versionCodes.begin(), release.versionCodes.end());
    if (isLive(release)) {
      result.live = true;
      result.liveVersionCodes.insert(result.liveVersionCodes.end(), release.versionCodes.begin(),
                                     release.versionCodes.end());
    }
  }
  std::sort(result.versionCodes.begin(), result.versionCodes.end());
  std::sort(result.liveVersionCodes.begin(), result.liveVersionCodes.end());
  result.latestStatus = latest->status;
  for (const auto& release : releases)
    if (release.status == "inProgress") {
      result.userFraction = release.userFraction;
      break;
    }
  return result;
}

std::string PlaySidecarReader::versionCodesText(const std::vector<std::int64_t>& codes) {
  std::string out;
  for (auto code : codes) {
    if (!out.empty()) out += ", ";
    out += 'v' + DomainText::decimal(code);
  }
  return out;
}

std::optional<std::string> PlaySidecarReader::trackAndDetail(Track track, TrackSource source,
                                                             const std::optional<PlayReleaseSummary>& summary) {
  switch (source) {
    case TrackSource::none:
      return std::nullopt;
    case TrackSource::deployNotes:
      return DomainText::fill(TW_L("%@ (last deploy, not synced with Play)", "Play track detail; the track comes first"),
                              {toString(track)});
    case TrackSource::play:
      break;
  }
  if (!summary || summary->track == Track::none)
    return TW_L("no release on any Play track", "Play track detail");

  std::string live = versionCodesText(summary->liveVersionCodes);
  std::string detail;
  if (summary->live) {
    std::optional<long long> percent;
    if (summary->latestStatus == "inProgress" && summary->userFraction) {
      double scaled = std::round(*summary->userFraction * 100.0);  // halves away from zero
      if (std::isfinite(scaled) && std::fabs(scaled) < 9.0e18) percent = static_cast<long long>(scaled);
    }
    if (percent) {
      detail = DomainText::fill(
          TW_L("rollout configured %@% %@; availability unverified", "Play track detail: percent, then version codes"),
          {DomainText::decimal(*percent), live});
    } else {
      detail = DomainText::fill(TW_L("rollout configured %@; availability unverified", "Play track detail: version codes"),
                                {live});
    }
    std::vector<std::int64_t> pending;
    for (auto code : summary->versionCodes)
      if (std::find(summary->liveVersionCodes.begin(), summary->liveVersionCodes.end(), code) ==
          summary->liveVersionCodes.end())
        pending.push_back(code);
    if (!pending.empty()) detail += "; " + versionCodesText(pending) + " " + summary->latestStatus.value_or("pending");
  } else {
    detail = DomainText::fill(TW_L("%@ %@, not live", "Play track detail: version codes, then the release status"),
                              {versionCodesText(summary->versionCodes), summary->latestStatus.value_or("unreleased")});
  }
  return std::string(toString(summary->track)) + " (" + detail + ")";
}

}  // namespace tw
