#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TWDomain/AppSummary.hpp"
#include "TWIntegrations/GooglePlay/PlayState.hpp"

namespace tw {

// Reads the Play client's cached state of an app back and condenses it into the summary and the
// detail text shown beside the app's Play track. Never talks to Google Play.
struct PlaySidecarReader {
  PlaySidecarReader() = delete;

  static constexpr std::array<Track, 4> trackPriority = {Track::production, Track::beta, Track::alpha,
                                                         Track::internal};
  static const std::vector<std::string>& liveStatuses();

  // The stored state of the application id in the folder, marked cachedFromDisk; nothing when the
  // file is missing, unreadable or does not decode.
  static std::optional<PlayState> read(std::string_view applicationId, const std::filesystem::path& folder);
  static std::optional<PlayReleaseSummary> summary(const std::optional<PlayState>& state);
  static std::optional<std::string> trackAndDetail(Track track, TrackSource source,
                                                   const std::optional<PlayReleaseSummary>& summary);
  // "v12, v13"
  static std::string versionCodesText(const std::vector<std::int64_t>& codes);

  // The largest file read back.
  static constexpr std::size_t maxSidecarBytes = 16 * 1024 * 1024;
};

}  // namespace tw
